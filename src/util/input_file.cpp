/*
 * Reads whole files under a size limit and remembers what was looked at. ReadRegularFile opens,
 * checks and reads through one descriptor, and notes a stamp in the InputLog chain of its thread,
 * which starts at `activeLog` and runs outwards through Outer. NoteFileAsked and NoteFolderListed
 * feed the same chain for paths that are not read here.
 */
#include "util/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace util {
namespace fs = std::filesystem;
namespace {

thread_local InputLog* activeLog = nullptr;

// Picks the largest unit that divides the limit exactly: 1572864 gives "1536 KiB"; 2147483647 is
// raised by one and gives "2 GiB".
std::string Limit(uint64_t bytes) {
  constexpr uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  // The largest signed 32-bit offset counts as its round figure.
  if ((bytes + 1) % kGiB == 0) ++bytes;
  if (bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  if (bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
  return std::to_string(bytes) + " bytes";
}

FileStamp StampOf(const struct stat& s) {
  return {true,
          static_cast<unsigned>(s.st_mode & S_IFMT),
          static_cast<uint64_t>(s.st_dev),
          static_cast<uint64_t>(s.st_ino),
          static_cast<uint64_t>(s.st_size),
          int64_t{s.st_mtim.tv_sec} * 1'000'000'000 + s.st_mtim.tv_nsec,
          int64_t{s.st_ctim.tv_sec} * 1'000'000'000 + s.st_ctim.tv_nsec};
}

}  // namespace

const char* FileKind(unsigned mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISLNK(mode)) return "a link";
  return "a regular file";
}

std::vector<uint8_t> ReadRegularFile(const fs::path& path, uint64_t limit,
                                     std::string_view format) {
  auto fail = [&](const std::string& why) -> std::runtime_error {
    return std::runtime_error(path.string() + ": " + why);
  };
  auto tooLarge = [&](uint64_t size) {
    return fail(std::to_string(size) + " bytes, over the limit of " + Limit(limit) + " for " +
                std::string(format));
  };
  // Not blocking: opening a FIFO would wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Kept because StampOf calls stat, which may overwrite errno.
    const int error = errno;
    for (InputLog* log = activeLog; log; log = log->Outer()) log->Note(path, StampOf(path));
    throw fail(std::string("cannot read: ") + std::strerror(error));
  }
  struct Close {
    int fd;
    ~Close() { close(fd); }
  } closer{fd};
  struct stat s {};
  // Asked of the open descriptor, so the file checked is the one read even if the path is replaced
  // meanwhile.
  if (fstat(fd, &s) != 0) throw fail(std::string("cannot read: ") + std::strerror(errno));
  // Noted before the bytes are read, so that a write during the read can show as a difference
  // later.
  for (InputLog* log = activeLog; log; log = log->Outer()) log->Note(path, StampOf(s));
  if (!S_ISREG(s.st_mode))
    throw fail(std::string("not a regular file (") + FileKind(s.st_mode) + ")");
  if (static_cast<uint64_t>(s.st_size) > limit) throw tooLarge(static_cast<uint64_t>(s.st_size));

  std::vector<uint8_t> bytes(static_cast<size_t>(s.st_size));
  size_t done = 0;
  for (;;) {
    // A full buffer does not show the end of the file; only a read of 0 does. With 100 bytes and a
    // limit of 1000, the buffer grows to 1001, the next read gives 0 and the result is cut back to
    // 100. The one byte beyond the limit is what reveals a file too large.
    if (done == bytes.size()) {
      // The file may have grown since fstat: read on, up to the limit.
      if (done > limit) throw tooLarge(done);
      bytes.resize(std::min<uint64_t>(limit + 1, done + std::max<size_t>(done, 65536)));
      if (done == bytes.size()) throw tooLarge(done + 1);
    }
    ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fail(std::string("cannot read: ") + std::strerror(errno));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  if (done > limit) throw tooLarge(done);
  bytes.resize(done);
  return bytes;
}

// Logs nest like a stack: each must be destroyed on its own thread before the one outside it, or
// `activeLog` would point to a dead log.
InputLog::InputLog() : outer_(activeLog) { activeLog = this; }
InputLog::~InputLog() { activeLog = outer_; }

void InputLog::Note(const fs::path& path, const FileStamp& stamp) {
  reads_.push_back({path, stamp});
}

void InputLog::NoteFolder(const fs::path& path, const FileStamp& stamp) {
  folders_.push_back({path, stamp});
}

bool InputLog::Holds(const fs::path& path) const {
  const FileStamp s = StampOf(path);
  if (!s.exists) return false;
  // Size and times are left out, so a file changed since it was read, or reached by another name,
  // is still found.
  return std::any_of(reads_.begin(), reads_.end(), [&](const Read& r) {
    return r.stamp.exists && S_ISREG(r.stamp.type) && r.stamp.device == s.device &&
           r.stamp.inode == s.inode;
  });
}

FileStamp StampOf(const fs::path& path) {
  struct stat s {};
  if (stat(path.c_str(), &s) != 0) return {};
  return StampOf(s);
}

void NoteFileAsked(const fs::path& path) {
  if (!activeLog) return;
  const FileStamp stamp = StampOf(path);
  for (InputLog* log = activeLog; log; log = log->Outer()) log->Note(path, stamp);
}

void NoteFolderListed(const fs::path& folder) {
  if (!activeLog) return;
  const FileStamp stamp = StampOf(folder);
  for (InputLog* log = activeLog; log; log = log->Outer()) log->NoteFolder(folder, stamp);
}

bool ResolvesInside(const fs::path& folder, const fs::path& path) {
  std::error_code ec;
  fs::path root = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) return false;
  // Whole parts are compared, so "/a/bc" is not inside "/a/b", while the folder itself counts as
  // inside.
  auto r = root.begin(), p = resolved.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == resolved.end() || *r != *p) return false;
  }
  return true;
}

}  // namespace util
