#pragma once
// Replacing a whole folder at once: the new one is made in a StagingFolder beside it and then
// swapped into its place, so that an interruption leaves either the old folder or the new one.
#include <filesystem>
#include <string>
#include <vector>

#include "util/atomic_file.h"

namespace util {

// Puts the folder made in `staging` at `target` (absolute, its last part no link; `exists`:
// a folder is there now). The old folder takes the staging folder's place and goes with it.
// The folder this process is in (or one holding it) is not swapped, since the user's shell is
// likely in it too: there the entries `oneByOne` (names in `staging`) move in one by one, in
// their order. Throws std::runtime_error naming `shown`.
void SwapFolderIntoPlace(StagingFolder& staging, const std::filesystem::path& target, bool exists,
                         const std::vector<std::string>& oneByOne, const std::string& shown);

}  // namespace util
