#pragma once
// Files read whole from outside: only regular files, each up to a limit set by what its format
// can hold, so that a device, a FIFO or a huge file gives a message at once instead of an
// endless read.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace util {

// "a folder", "a device", "a FIFO", "a socket", for a file type of stat's st_mode.
const char* FileKind(unsigned mode);

// Reads the regular file `path` whole. Throws std::runtime_error beginning with the path when it
// cannot be opened, is not a regular file, or holds more than `limit` bytes, the limit of
// `format` ("a manifest"), which the message names.
std::vector<uint8_t> ReadRegularFile(const std::filesystem::path& path, uint64_t limit,
                                     std::string_view format);

// While one lives, every file ReadRegularFile reads on this thread is noted, so that a writer
// can refuse to replace any of them.
class InputLog {
 public:
  InputLog();
  ~InputLog();
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;
  // Whether `path` (links followed) is a file that was read.
  bool Holds(const std::filesystem::path& path) const;
  void Note(uint64_t device, uint64_t inode);

 private:
  std::vector<std::pair<uint64_t, uint64_t>> files_;
  InputLog* outer_;
};

// Whether `path` lies inside `folder` once ".." and links are resolved (both relative to the
// current folder, or absolute).
bool ResolvesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace util
