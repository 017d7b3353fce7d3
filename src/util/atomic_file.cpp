#include "util/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace util {

void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes) {
  namespace fs = std::filesystem;
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string hidden = ".";
  hidden += path.filename().string();
  hidden += ".XXXXXX";
  std::string temp = (folder / hidden).string();
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(path.string() + ": " + what + ": " + std::strerror(errno));
  };

  int fd = mkstemp(temp.data());
  if (fd < 0) fail("cannot create");
  auto abandon = [&](const std::string& what) {
    int saved = errno;
    close(fd);
    unlink(temp.c_str());
    errno = saved;
    fail(what);
  };
  // mkstemp makes the file private; an issue file is an ordinary readable file.
  struct stat existing {};
  mode_t mode = stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  if (fchmod(fd, mode) != 0) abandon("cannot write");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      abandon("cannot write");
    }
    done += static_cast<size_t>(n);
  }
  if (fsync(fd) != 0) abandon("cannot write");
  if (close(fd) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    fail("cannot write");
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    fail("cannot rename into place");
  }
}

}  // namespace util
