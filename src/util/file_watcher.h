#pragma once
// Waiting for a few files to change, at no cost while none does, however many files lie beside
// them: inotify on the folders that hold them (editors save by writing, renaming or replacing,
// all of which the folder sees), and a look once a second at only those files that inotify
// cannot watch (no inotify, no watch left, a folder that does not exist yet).
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "util/input_file.h"

namespace util {

class FileWatcher {
 public:
  // `useInotify` false: every file is looked at once a second instead.
  explicit FileWatcher(bool useInotify = true);
  ~FileWatcher();
  FileWatcher(const FileWatcher&) = delete;
  FileWatcher& operator=(const FileWatcher&) = delete;

  // The file `path` (links followed): written, replaced, made or removed. A `seen` stamp that
  // differs from the file already counts as a change (it changed before the watch began).
  void Watch(const std::filesystem::path& path);
  void Watch(const std::filesystem::path& path, const FileStamp& seen);
  // A file directly in `folder` named `name` in any ASCII case.
  void WatchName(const std::filesystem::path& folder, const std::string& name);
  // Files made, removed or renamed directly in `folder` (whose list was read), as of `seen`.
  void WatchFolder(const std::filesystem::path& folder, const FileStamp& seen);
  // Forgets every watch and any change not yet reported.
  void Clear();

  // Whether a watched file changed since the last time this or Wait said so; does not wait.
  bool Changed();
  // Waits until a watched file changes (true) or `timeoutMs` passes (-1: no limit).
  bool Wait(int timeoutMs = -1);
  // How many watches are looked at by polling.
  size_t Polled() const;

 private:
  struct Entry {
    std::filesystem::path folder;
    std::string name;  // empty: any file of the folder
    bool anyCase = false;
    bool polled = false;
    std::filesystem::path stamped;  // what the poll looks at
    FileStamp stamp;
    // Polled by name in any case, or the whole folder: the files that answer, listed again
    // when the folder changes.
    std::vector<std::pair<std::string, FileStamp>> listing;
    int folderWatch = -1, fileWatch = -1;
    bool Listed() const { return name.empty() || anyCase; }
  };
  std::vector<std::pair<std::string, FileStamp>> List(const Entry& e) const;
  void Add(Entry e, bool checkNow);
  bool ReadEvents();  // whether one concerned a watched file
  bool PollChanged();
  bool Matches(const Entry& e, int watch, const char* name) const;

  int fd_ = -1;
  std::vector<Entry> entries_;
  bool pending_ = false;
};

}  // namespace util
