#pragma once
// Outputs that appear complete or not at all. Each is written under a fresh hidden name in the
// target's folder (".<name>.lumo-<pid>-XXXXXX") and renamed over the target at the end. A
// temporary is removed when its writer is dropped unfinished and when the process is ended by
// SIGINT or SIGTERM; one left behind by a killed process keeps its name and is ignored, or
// removed by RemoveStaleTemporaries (which knows it by a mark, an extended attribute: where the
// file system keeps none, such a leftover stays).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace util {

// Throws std::runtime_error naming `target` unless it is a regular file, a link (which is
// replaced, not followed) to a regular file or to nothing, or nothing at all.
void CheckOutputTarget(const std::filesystem::path& target);

class AtomicFile {
 public:
  // Checks the target and makes the temporary. Throws std::runtime_error naming the target.
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();  // without Commit, removes the temporary
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // The temporary, open for writing (and seeking).
  std::FILE* File() { return file_; }
  // Its name, for writers that open files by name themselves.
  const std::filesystem::path& TempPath() const { return temp_; }
  const std::filesystem::path& Target() const { return target_; }

  void Write(std::span<const uint8_t> bytes);
  // Flushes, closes and renames the temporary over the target; `durable`: on the disk first
  // (fsync), so that it survives the system going down, else in the place of the old target
  // once that is removed. Throws std::runtime_error naming the target (the temporary is
  // removed then).
  void Commit(bool durable = true);

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  std::FILE* file_ = nullptr;
  int slot_ = -1;
  bool failed_ = false;
};

// Writes `bytes` to `path` through an AtomicFile.
void WriteFileAtomic(const std::filesystem::path& path, std::span<const uint8_t> bytes,
                     bool durable = true);

// A fresh hidden folder beside `target`, of the same naming, removed on SIGINT and SIGTERM
// while the returned guard lives. Throws std::runtime_error naming the target.
class StagingFolder {
 public:
  explicit StagingFolder(const std::filesystem::path& target);
  ~StagingFolder();  // removes the folder and what it holds, unless Keep was called
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void Keep();  // the folder has been renamed into place

 private:
  std::filesystem::path path_;
  int slot_ = -1;
};

// Whether `name` is one of the temporary names above (of any process).
bool IsTemporaryName(std::string_view name);
// Marks `path` (a regular file or folder, not followed when a link) as one of ours, as every
// temporary and staging folder is marked when made; false where the file system cannot.
bool MarkAsTemporary(const std::filesystem::path& path);
// Takes the mark away, from a staging folder about to become an output.
void ClearTemporaryMark(const std::filesystem::path& path);
// Whether `path` is a regular file or folder (links are not followed) so marked.
bool IsMarkedTemporary(const std::filesystem::path& path);
// Removes the temporaries in `folder` left by processes that no longer run: only what has a
// temporary's name and the mark, so a user's file of such a name stays.
void RemoveStaleTemporaries(const std::filesystem::path& folder);
// The first file or folder below `folder` on another file system than `folder` itself (a mount
// point), links not followed; nothing when there is none. A folder about to be replaced by a
// copy must hold none: what a mount holds would be copied and then removed with the old folder.
std::optional<std::filesystem::path> OtherFileSystemIn(const std::filesystem::path& folder);
// The same in the folder of the output `target`.
void RemoveStaleTemporariesBeside(const std::filesystem::path& target);

}  // namespace util
