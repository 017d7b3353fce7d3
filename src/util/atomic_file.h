#pragma once
#include <cstdint>
#include <filesystem>
#include <span>

namespace util {

// Writes `bytes` to `path` so that the file appears complete or not at all: through a temporary
// file beside it ("<name>.tmp") and a rename. Throws std::runtime_error naming the file.
void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes);

}  // namespace util
