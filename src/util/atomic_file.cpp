#include "util/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#ifndef __EMSCRIPTEN__
#include <sys/xattr.h>
#endif
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "util/input_file.h"

namespace util {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMark = ".lumo-";
constexpr size_t kNameKept = 200;
// Set on every temporary and staging folder made here, so that a sweep removes only those and
// never a user's file that merely has such a name.
constexpr const char* kMarkAttribute =
    "user.lumo.temporary";  // of the target's name, so the temporary's stays short enough

// --- temporaries removed on SIGINT and SIGTERM ------------------------------------------------
// The handler may run at any moment, so the table is fixed, lock-free, and read there with
// system calls only.

struct Slot {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 a file, 3 a folder
  char path[4096];
};
constexpr int kSlots = 64;
Slot slots[kSlots];

// Removes the folder `name` in `at` and everything below it, with system calls only.
bool RemoveTree(int at, const char* name, int depth) {
  int fd = openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  alignas(8) char buffer[4096];
  for (bool removed = true; removed;) {
    removed = false;
    lseek(fd, 0, SEEK_SET);
    for (;;) {
#ifndef __EMSCRIPTEN__
      long n = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
#else
      long n = 0;  // the browser has no such call, and no signals to clean up after
#endif
      if (n <= 0) break;
      for (long at2 = 0; at2 < n;) {
        struct Entry {
          uint64_t ino;
          int64_t off;
          unsigned short reclen;
          unsigned char type;
          char name[1];
        };
        auto* e = reinterpret_cast<Entry*>(buffer + at2);
        at2 += e->reclen;
        if (std::strcmp(e->name, ".") == 0 || std::strcmp(e->name, "..") == 0) continue;
        // Each pass starts over, as long as the one before removed something.
        if (unlinkat(fd, e->name, 0) == 0 || (depth < 8 && RemoveTree(fd, e->name, depth + 1)))
          removed = true;
      }
    }
  }
  close(fd);
  return unlinkat(at, name, AT_REMOVEDIR) == 0;
}

void OnSignal(int sig) {
  for (Slot& s : slots) {
    int state = s.state.load();
    if (state == 2) unlink(s.path);
    if (state == 3) RemoveTree(AT_FDCWD, s.path, 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

// Catches SIGINT and SIGTERM, unless the program handles them itself.
void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int sig : {SIGINT, SIGTERM}) {
      struct sigaction old {};
      if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
      struct sigaction action {};
      action.sa_handler = OnSignal;
      sigemptyset(&action.sa_mask);
      sigaction(sig, &action, nullptr);
    }
  });
}

int Register(const fs::path& path, bool folder) {
  std::string absolute = fs::absolute(path).string();
  if (absolute.size() >= sizeof(Slot::path)) return -1;
  InstallHandlers();
  for (int i = 0; i < kSlots; ++i) {
    int free = 0;
    if (!slots[i].state.compare_exchange_strong(free, 1)) continue;
    std::memcpy(slots[i].path, absolute.c_str(), absolute.size() + 1);
    slots[i].state.store(folder ? 3 : 2);
    return i;
  }
  return -1;  // a full table only means no removal on a signal
}

void Unregister(int& slot) {
  if (slot >= 0) slots[slot].state.store(0);
  slot = -1;
}

// "<folder>/.<name>.lumo-<pid>-XXXXXX", for mkstemp and mkdtemp.
std::string TemporaryPattern(const fs::path& target) {
  fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  std::string name = target.filename().string().substr(0, kNameKept);
  return (folder / ("." + name + std::string(kMark) + std::to_string(getpid()) + "-XXXXXX"))
      .string();
}

[[noreturn]] void Fail(const fs::path& target, const std::string& what, int error) {
  throw std::runtime_error(target.string() + ": " + what + ": " + std::strerror(error));
}

}  // namespace

void CheckOutputTarget(const fs::path& target) {
  struct stat s {};
  if (lstat(target.c_str(), &s) != 0) {
    if (errno == ENOENT) return;
    Fail(target, "cannot write", errno);
  }
  if (S_ISREG(s.st_mode)) return;
  std::string kind = FileKind(s.st_mode);
  if (S_ISLNK(s.st_mode)) {
    struct stat to {};
    if (stat(target.c_str(), &to) != 0 || S_ISREG(to.st_mode)) return;
    kind = std::string("a link to ") + FileKind(to.st_mode);
  }
  throw std::runtime_error(target.string() + ": not a regular file (" + kind +
                           "); nothing written");
}

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  CheckOutputTarget(target_);
  std::string temp = TemporaryPattern(target_);
  int fd = mkstemp(temp.data());
  if (fd < 0) Fail(target_, "cannot create", errno);
  temp_ = temp;
  slot_ = Register(temp_, false);
#ifndef __EMSCRIPTEN__
  fsetxattr(fd, kMarkAttribute, "1", 1, 0);  // where the file system has none, it is never swept
#endif
  // mkstemp makes the file private; outputs are ordinary readable files.
  struct stat existing {};
  mode_t mode = stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                    ? (existing.st_mode & 07777)
                    : 0644;
  file_ = fchmod(fd, mode) == 0 ? fdopen(fd, "w+b") : nullptr;
  if (!file_) {
    int error = errno;
    close(fd);
    unlink(temp_.c_str());
    Unregister(slot_);
    Fail(target_, "cannot write", error);
  }
}

AtomicFile::~AtomicFile() {
  if (file_) {
    std::fclose(file_);
    unlink(temp_.c_str());
  }
  Unregister(slot_);
}

void AtomicFile::Write(std::span<const uint8_t> bytes) {
  if (file_ && !bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    failed_ = true;
}

void AtomicFile::Commit(bool durable) {
  if (!file_) throw std::runtime_error(target_.string() + ": written already");
  bool ok = !failed_ && std::fflush(file_) == 0 && !std::ferror(file_) &&
            (!durable || fsync(fileno(file_)) == 0);
  int error = errno;
  ok = std::fclose(file_) == 0 && ok;
  if (ok) error = 0;
  file_ = nullptr;
  // The target may have become something else while it was written.
  try {
    if (ok) CheckOutputTarget(target_);
  } catch (...) {
    unlink(temp_.c_str());
    Unregister(slot_);
    throw;
  }
  // A file renamed over another is written out at once by some filesystems (ext4 does, so that
  // a replaced file is not lost to a crash), which costs a file not meant to wait for the disk
  // about what waiting would: that one takes the old one's place once it is gone. (Meanwhile
  // there is none of that name, which such a file can afford.)
  if (ok) ClearTemporaryMark(temp_);  // the output is an ordinary file
  if (ok && !durable) unlink(target_.c_str());
  if (ok && rename(temp_.c_str(), target_.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) unlink(temp_.c_str());
  Unregister(slot_);
  if (!ok) Fail(target_, "cannot write", error ? error : EIO);
}

void WriteFileAtomic(const fs::path& path, std::span<const uint8_t> bytes, bool durable) {
  AtomicFile file(path);
  file.Write(bytes);
  file.Commit(durable);
}

StagingFolder::StagingFolder(const fs::path& target) {
  std::string pattern = TemporaryPattern(target);
  if (!mkdtemp(pattern.data())) Fail(target, "cannot make a folder beside it", errno);
  path_ = pattern;
  slot_ = Register(path_, true);
  MarkAsTemporary(path_);
}

StagingFolder::~StagingFolder() {
  if (!path_.empty()) {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  Unregister(slot_);
}

void StagingFolder::Keep() {
  Unregister(slot_);
  path_.clear();
}

bool IsTemporaryName(std::string_view name) {
  // ".<name>.lumo-<pid>-XXXXXX"
  if (name.size() < 1 + 1 + kMark.size() + 1 + 7 || name[0] != '.') return false;
  size_t dash = name.size() - 7;
  if (name[dash] != '-') return false;
  size_t digits = dash;
  while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
  if (digits == dash || digits < 1 + 1 + kMark.size()) return false;
  return name.substr(digits - kMark.size(), kMark.size()) == kMark;
}

bool MarkAsTemporary(const fs::path& path) {
#ifndef __EMSCRIPTEN__
  return lsetxattr(path.c_str(), kMarkAttribute, "1", 1, 0) == 0;
#else
  (void)path;
  return false;
#endif
}

void ClearTemporaryMark(const fs::path& path) {
#ifndef __EMSCRIPTEN__
  lremovexattr(path.c_str(), kMarkAttribute);
#else
  (void)path;
#endif
}

bool IsMarkedTemporary(const fs::path& path) {
#ifndef __EMSCRIPTEN__
  struct stat s {};
  if (lstat(path.c_str(), &s) != 0 || !(S_ISREG(s.st_mode) || S_ISDIR(s.st_mode))) return false;
  char value[4];
  return lgetxattr(path.c_str(), kMarkAttribute, value, sizeof value) == 1 && value[0] == '1';
#else
  (void)path;
  return false;
#endif
}

void RemoveStaleTemporaries(const fs::path& folder) {
  std::error_code ec;
  for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    if (!IsTemporaryName(name)) continue;
    size_t dash = name.size() - 7;
    size_t digits = name.rfind('-', dash - 1) + 1;
    pid_t pid = static_cast<pid_t>(std::strtol(name.c_str() + digits, nullptr, 10));
    if (pid == getpid() || kill(pid, 0) == 0 || errno != ESRCH) continue;
    if (!IsMarkedTemporary(e.path())) continue;  // a file of that name that is not ours
    std::error_code ignored;
    fs::remove_all(e.path(), ignored);
  }
}

std::optional<fs::path> OtherFileSystemIn(const fs::path& folder) {
  struct stat top {};
  if (lstat(folder.c_str(), &top) != 0) return std::nullopt;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    struct stat s {};
    if (lstat(it->path().c_str(), &s) == 0 && s.st_dev != top.st_dev) return it->path();
  }
  return std::nullopt;
}

void RemoveStaleTemporariesBeside(const fs::path& target) {
  RemoveStaleTemporaries(target.parent_path().empty() ? fs::path(".") : target.parent_path());
}

}  // namespace util
