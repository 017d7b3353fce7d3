/*
 * Each watch becomes an Entry, and Add settles how it is followed: either inotify reports on its
 * folder, or `polled` is set and stamps are compared. Changed gathers both sources, ReadEvents
 * draining the inotify queue and PollChanged refreshing the stored stamps, and adds `pending_`,
 * which Add sets when a file already differs from its `seen` stamp. Wait loops over Changed and
 * sleeps in poll between looks. Reporting a change consumes it, so a caller that ignores a true
 * result is not told again.
 */
#include "util/file_watcher.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "util/atomic_file.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/inotify.h>
#define LUMO_HAVE_INOTIFY 1
#endif

namespace util {
namespace fs = std::filesystem;
namespace {

#ifdef LUMO_HAVE_INOTIFY
// What a folder sees of its files being saved, and the folder itself going away.
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                   IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF |
                                   IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// A link's target elsewhere, whose writes its folder would not see.
constexpr uint32_t kFileEvents =
    IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_MASK_ADD;
#endif

constexpr int kPollMs = 1000;

// Only A to Z are folded, so other bytes, those of UTF-8 letters included, must be equal:
// "Map.PNG" answers to "map.png".
bool SameName(const std::string& a, const char* b, bool anyCase) {
  if (!anyCase) return a == b;
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  // Both must end together, or "map" would answer to "map.png".
  return i == a.size() && !b[i];
}

}  // namespace

FileWatcher::FileWatcher(bool useInotify) {
#ifdef LUMO_HAVE_INOTIFY
  // A failure leaves -1, which makes Add poll every entry. IN_NONBLOCK lets ReadEvents stop at an
  // empty queue instead of hanging.
  if (useInotify) fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#else
  (void)useInotify;
#endif
}

FileWatcher::~FileWatcher() {
  if (fd_ >= 0) close(fd_);
}

void FileWatcher::Clear() {
  entries_.clear();
  pending_ = false;
  // A watcher without a descriptor goes on polling.
  if (fd_ < 0) return;
  // A fresh instance drops every watch and every event queued for them at once.
  close(fd_);
#ifdef LUMO_HAVE_INOTIFY
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
#else
  fd_ = -1;
#endif
}

void FileWatcher::Add(Entry e, bool checkNow) {
#ifdef LUMO_HAVE_INOTIFY
  if (fd_ >= 0) {
    // Entries that share a folder get the same watch descriptor back; IN_MASK_ADD joins the events
    // asked for instead of replacing the earlier ones. A missing folder gives -1.
    e.folderWatch = inotify_add_watch(fd_, e.folder.c_str(), kFolderEvents);
    struct stat s {};
    if (!e.Listed() && lstat(e.stamped.c_str(), &s) == 0 && S_ISLNK(s.st_mode))
      e.fileWatch = inotify_add_watch(fd_, e.stamped.c_str(), kFileEvents);
    // A link whose target cannot be watched, one that dangles for instance, is polled even though
    // its folder is watched. For a listed entry `s` is still zero, so the link test is false.
    e.polled = e.folderWatch < 0 || (S_ISLNK(s.st_mode) && e.fileWatch < 0);
  } else {
    e.polled = true;
  }
#else
  e.polled = true;
#endif
  // Watched only from now on: a change since `seen` is one already.
  if (checkNow) {
    const FileStamp now = StampOf(e.stamped);
    if (now != e.stamp) pending_ = true;
    // Replaces `seen`, so that the poll does not report the same change again.
    e.stamp = now;
  }
  if (e.polled && e.Listed()) e.listing = List(e);
  entries_.push_back(std::move(e));
}

void FileWatcher::Watch(const fs::path& path) { Watch(path, StampOf(path)); }

void FileWatcher::Watch(const fs::path& path, const FileStamp& seen) {
  Entry e;
  e.folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  e.name = path.filename().string();
  e.stamped = path;
  e.stamp = seen;
  Add(std::move(e), true);
}

void FileWatcher::WatchName(const fs::path& folder, const std::string& name) {
  Entry e;
  e.folder = folder;
  e.name = name;
  e.anyCase = true;
  e.stamped = folder;  // polled: the folder, then the names that answer in it
  e.stamp = StampOf(folder);
  Add(std::move(e), false);
}

void FileWatcher::WatchFolder(const fs::path& folder, const FileStamp& seen) {
  Entry e;
  e.folder = folder;
  e.stamped = folder;
  e.stamp = seen;
  Add(std::move(e), true);
}

size_t FileWatcher::Polled() const {
  return static_cast<size_t>(
      std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return e.polled; }));
}

bool FileWatcher::Matches(const Entry& e, int watch, const char* name) const {
  // An unset `fileWatch` is -1, which no real descriptor is; the overflow event, which does carry
  // -1, is dealt with in ReadEvents before it could get here.
  if (watch == e.fileWatch) return true;
  if (watch != e.folderWatch) return false;
  if (!name || !*name) return false;  // the folder's own attributes
  if (e.name.empty()) return !IsTemporaryName(name);
  return SameName(e.name, name, e.anyCase);
}

bool FileWatcher::ReadEvents() {
  bool changed = false;
#ifdef LUMO_HAVE_INOTIFY
  if (fd_ < 0) return false;
  alignas(inotify_event) char buffer[16384];
  for (;;) {
    // Gives whole events, as many as fit; the loop goes on until the queue is empty, so that old
    // events do not wake the next poll.
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    for (ssize_t at = 0; at < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      // Events were lost, or a watched folder went away: whatever it held may have changed.
      if (ev->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
        changed = true;
        continue;
      }
      const char* name = ev->len > 0 ? ev->name : nullptr;
      for (const Entry& e : entries_)
        if (Matches(e, ev->wd, name)) changed = true;
    }
  }
#endif
  return changed;
}

std::vector<std::pair<std::string, FileStamp>> FileWatcher::List(const Entry& e) const {
  std::vector<std::pair<std::string, FileStamp>> found;
  std::error_code ec;
  for (const fs::directory_entry& f : fs::directory_iterator(e.folder, ec)) {
    const std::string name = f.path().filename().string();
    if (e.name.empty() ? !IsTemporaryName(name) : SameName(e.name, name.c_str(), true))
      found.emplace_back(name, StampOf(f.path()));
  }
  // Directory order is not fixed; sorted, two listings of unchanged files compare equal.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  return found;
}

bool FileWatcher::PollChanged() {
  bool changed = false;
  for (Entry& e : entries_) {
    if (!e.polled) continue;
    if (!e.Listed()) {
      const FileStamp now = StampOf(e.stamped);
      if (now == e.stamp) continue;
      e.stamp = now;
      changed = true;
      continue;
    }
    // The folder's list is read again only when the folder itself changed.
    const FileStamp folder = StampOf(e.folder);
    bool again = folder != e.stamp;
    // Writing a file in place leaves the folder's own times alone, so the listed files are stamped
    // too.
    for (const auto& [name, stamp] : e.listing)
      if (!again && StampOf(e.folder / name) != stamp) again = true;
    // This stamp was taken before the listing below, so a file made in between shows as a folder
    // change at the next look.
    e.stamp = folder;
    if (!again) continue;
    auto listing = List(e);
    // A temporary coming or going alters the folder but not the list, and is not reported.
    if (listing == e.listing) continue;
    e.listing = std::move(listing);
    changed = true;
  }
  return changed;
}

bool FileWatcher::Changed() {
  bool changed = ReadEvents();
  // PollChanged stands first so that || cannot skip it: its stamps must be brought up to date even
  // when inotify has already reported a change.
  changed = PollChanged() || changed || pending_;
  pending_ = false;
  return changed;
}

bool FileWatcher::Wait(int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Events of unwatched neighbours wake poll too; they are read here and the wait resumes with
    // the time that is left.
    if (Changed()) return true;
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return false;
      wait = static_cast<int>(left.count());
    }
    // Without inotify there is nothing to wait on but the clock.
    if (Polled() > 0 || fd_ < 0) wait = wait < 0 ? kPollMs : std::min(wait, kPollMs);
    // With 2500 ms and a polled entry the sleeps are 1000, 1000 and about 500 ms. Without a
    // descriptor poll gets a count of 0 and only sleeps; a signal (EINTR) merely leads to another
    // look.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, fd_ >= 0 ? 1 : 0, wait) < 0 && errno != EINTR) return false;
  }
}

}  // namespace util
