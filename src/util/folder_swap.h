#pragma once
// Replacing a whole folder at once: the new one is made in a StagingFolder beside it and then
// swapped into its place, so that an interruption leaves either the old folder or the new one.
#include <filesystem>
#include <string>

#include "util/atomic_file.h"

namespace util {

// The folder `dir` names, absolute (itself when `dir` is a link to it), to be made or replaced
// whole: the folder it goes into is made when missing, and what killed runs left there is
// swept. Throws std::runtime_error naming `dir`.
std::filesystem::path FolderToReplace(const std::filesystem::path& dir, bool exists);

// True when `target` (absolute) is the folder this process is in, or holds it. Such a folder is
// not swapped, since the user's shell is likely in it too: its files are replaced one by one.
bool HoldsCurrentFolder(const std::filesystem::path& target);

// Puts the folder made in `staging` at `target` (absolute, its last part no link; `exists`:
// a folder is there now) with one rename. The old folder takes the staging folder's place,
// marked as a temporary, and goes with it; the new one is an output, no longer a temporary.
// Throws std::runtime_error naming `shown`.
void SwapFolderIntoPlace(StagingFolder& staging, const std::filesystem::path& target, bool exists,
                         const std::string& shown);

}  // namespace util
