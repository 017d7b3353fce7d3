/*
 * Finds the folder for session logs and claims one log name in it per window. The claim is an
 * flock held through an open descriptor, so the system releases it even if the program dies.
 * Failure shows as an empty path, which LogClaim also accepts as its folder.
 */
#include "session/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace session {

std::filesystem::path SessionsFolder() {
  std::filesystem::path base;
  // An unset, empty or relative value falls through to HOME.
  if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/') {
    base = state;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".local" / "state";
  } else {
    return {};
  }
  const std::filesystem::path dir = base / "lumo" / "sessions";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return {};
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  return dir;
}

LogClaim::LogClaim(const std::filesystem::path& folder, const std::filesystem::path& issueDir) {
  if (folder.empty()) return;
  std::error_code ec;
  // Resolved first, so that links and relative spellings of one folder give the same hash.
  const std::string full = std::filesystem::weakly_canonical(issueDir, ec).string();
  uint64_t h = 0xCBF29CE484222325ull;  // FNV-1a: a name, not a secret
  for (unsigned char c : full) h = (h ^ c) * 0x100000001B3ull;
  for (int window = 1; window <= 16; ++window) {
    char name[40];
    std::snprintf(name, sizeof name, "%016llx-%d", static_cast<unsigned long long>(h), window);
    const std::filesystem::path lock = folder / (std::string(name) + ".lock");
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return;
    // A lock held elsewhere moves on to the next number; after 16 the path stays empty.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      lock_ = fd;
      path_ = folder / (std::string(name) + ".log");
      return;
    }
    ::close(fd);
  }
}

LogClaim::~LogClaim() {
  if (lock_ >= 0) ::close(lock_);
}

}  // namespace session
