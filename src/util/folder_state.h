#pragma once
// Noticing that a folder's files changed, for the tools that rebuild or reread when an editor
// saves: a state is the names, sizes and modification times of the regular files, compared by
// polling (a handful of stat calls; editors save by writing, renaming or replacing).
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace util {

struct FolderState {
  // Path relative to the folder -> size, modification time (ns).
  std::map<std::string, std::pair<uintmax_t, int64_t>> files;
  bool operator==(const FolderState&) const = default;
};

// The regular files of `folder` (and of its subfolders when `recursive`), leaving out those in
// `leaveOut` and the temporaries of atomic writes. Unreadable parts count as empty.
FolderState ReadFolderState(const std::filesystem::path& folder, bool recursive,
                            const std::vector<std::filesystem::path>& leaveOut = {});

}  // namespace util
