#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace authoring {

// One named entry of an issue file.
struct IssueEntry {
  std::string name;  // 8.3 name; stored upper-cased
  std::vector<uint8_t> data;
  // The 12 name bytes of the directory record as stored, including the leftover bytes after
  // the name, so that an existing file can be reproduced byte for byte.
  std::optional<std::array<uint8_t, 12>> nameBytes;
};

struct IssueLayout {
  std::vector<uint8_t> stub;            // MZ executable; empty: our own minimal stub
  std::optional<uint32_t> directoryAt;  // place the directory at this D (tests); the stub is padded
  bool checkNames = true;               // refuse names that are not 8.3 of A-Z 0-9 _ - .
};

// The bytes of a program file: stub, LastIndex, directory, entry data in directory order.
// Throws std::runtime_error with a clear message on a bad name or layout.
std::vector<uint8_t> BuildIssue(const std::vector<IssueEntry>& entries,
                                const IssueLayout& layout = {});

// Writes bytes to `path` through a temporary file in the same folder and a rename, so that an
// interrupted write never leaves a half-written file. Throws std::runtime_error on failure.
void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace authoring
