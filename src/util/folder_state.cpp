/*
 * Walks a folder and records the size and modification time of its regular files by relative path,
 * so that two snapshots compared with == tell whether something changed.
 */
#include "util/folder_state.h"

#include <sys/stat.h>

#include "util/atomic_file.h"

namespace util {
namespace fs = std::filesystem;

FolderState ReadFolderState(const fs::path& folder, bool recursive,
                            const std::vector<fs::path>& leaveOut) {
  std::vector<fs::path> skip;
  std::error_code ec;
  // Resolved once here, so that a name given relatively or through a link still matches; the file
  // need not exist yet.
  for (const fs::path& p : leaveOut) skip.push_back(fs::weakly_canonical(p, ec));
  FolderState state;
  auto note = [&](const fs::directory_entry& e) {
    if (IsTemporaryName(e.path().filename().string())) return;
    struct stat s {};
    if (stat(e.path().c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return;
    std::error_code same;
    for (const fs::path& p : skip)
      if (fs::weakly_canonical(e.path(), same) == p) return;
    state.files[fs::relative(e.path(), folder, same).generic_string()] = {
        static_cast<uintmax_t>(s.st_size),
        int64_t{s.st_mtim.tv_sec} * 1'000'000'000 + s.st_mtim.tv_nsec};
  };
  // An error ends this walk through `ec` rather than an exception, keeping what was noted so far.
  if (recursive) {
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec))
      note(*it);
  } else {
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) note(e);
  }
  return state;
}

}  // namespace util
