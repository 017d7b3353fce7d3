#include "util/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

namespace util {

void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  auto fail = [&](const std::string& what, int err) {
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(err));
  };
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) fail("cannot create", errno);
  size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
  int writeErr = errno;
  bool ok = written == bytes.size();
  if (std::fclose(f) != 0 && ok) {
    ok = false;
    writeErr = errno;
  }
  if (!ok) fail("cannot write", writeErr);
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) fail("cannot rename into place", ec.value());
}

}  // namespace util
