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

// What a file was when it was looked at (links followed); any difference is a change.
struct FileStamp {
  bool exists = false;
  unsigned type = 0;  // st_mode's file type
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modifiedNs = 0, changedNs = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::filesystem::path& path);

// While one lives, every file ReadRegularFile reads on this thread is noted (in it and in the
// logs it lives inside), so that a writer can refuse to replace any of them and a watch can
// follow them.
class InputLog {
 public:
  // A file asked for, as it was then; one that could not be opened has a stamp that says so.
  struct Read {
    std::filesystem::path path;
    FileStamp stamp;
  };

  InputLog();
  ~InputLog();
  InputLog(const InputLog&) = delete;
  InputLog& operator=(const InputLog&) = delete;
  // Whether `path` (links followed) is a file that was read.
  bool Holds(const std::filesystem::path& path) const;
  void Note(const std::filesystem::path& path, const FileStamp& stamp);
  // A folder whose list of files was used, as it was then.
  void NoteFolder(const std::filesystem::path& path, const FileStamp& stamp);
  const std::vector<Read>& Reads() const { return reads_; }
  const std::vector<Read>& Folders() const { return folders_; }
  InputLog* Outer() const { return outer_; }  // the log this one lives inside

 private:
  std::vector<Read> reads_, folders_;
  InputLog* outer_;
};

// Notes in the logs of this thread that `path` was asked for without being read (it was
// missing, say), so that a watch sees it come.
void NoteFileAsked(const std::filesystem::path& path);
// Notes in the logs of this thread that the files of `folder` were listed.
void NoteFolderListed(const std::filesystem::path& folder);

// Whether `path` lies inside `folder` once ".." and links are resolved (both relative to the
// current folder, or absolute).
bool ResolvesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace util
