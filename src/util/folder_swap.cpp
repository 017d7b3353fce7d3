/*
 * Makes ready the place a new folder goes to and moves it there by rename. FolderToReplace comes
 * first and gives the resolved path; SwapFolderIntoPlace ends the work, leaving the removal of the
 * old folder to a StagingFolder's destructor.
 */
#include "util/folder_swap.h"

#include <fcntl.h>
#include <stdio.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace util {
namespace fs = std::filesystem;

fs::path FolderToReplace(const fs::path& dir, bool exists) {
  std::error_code ec;
  fs::path target = exists ? fs::canonical(dir, ec) : fs::absolute(dir).lexically_normal();
  if (ec) throw std::runtime_error(dir.string() + ": cannot look into it: " + ec.message());
  // A trailing slash leaves an empty last part: "/a/out/" becomes "/a/out".
  if (target.filename().empty()) target = target.parent_path();
  if (!exists) {
    fs::create_directories(target.parent_path(), ec);
    if (ec) throw std::runtime_error(dir.string() + ": cannot make the folder: " + ec.message());
  }
  RemoveStaleTemporaries(target.parent_path());
  return target;
}

bool HoldsCurrentFolder(const fs::path& target) {
  std::error_code ec;
  const fs::path here = fs::current_path(ec);
  if (ec) return false;
  // Compared part by part: "/a/b" holds "/a/b/c" but not "/a/bc".
  auto [t, h] = std::mismatch(target.begin(), target.end(), here.begin(), here.end());
  return t == target.end();
}

void SwapFolderIntoPlace(StagingFolder& staging, const fs::path& target, bool exists,
                         const std::string& shown) {
  ClearTemporaryMark(staging.path());
  if (!exists) {
    if (rename(staging.path().c_str(), target.c_str()) != 0)
      throw std::runtime_error(shown + ": cannot make the folder: " + std::strerror(errno));
    staging.Keep();
    return;
  }
  MarkAsTemporary(target);
  // After the exchange the staging path holds the old folder, so Keep is not called and the guard
  // removes it.
  if (renameat2(AT_FDCWD, staging.path().c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0)
    return;
  // A file system that cannot swap: move the old folder aside first.
  StagingFolder old(target);
  if (rename(target.c_str(), old.path().c_str()) != 0 ||
      rename(staging.path().c_str(), target.c_str()) != 0) {
    // Saved before the calls that undo the move can overwrite errno.
    int error = errno;
    rename(old.path().c_str(), target.c_str());
    ClearTemporaryMark(target);
    throw std::runtime_error(shown + ": cannot replace the folder: " + std::strerror(error));
  }
  staging.Keep();
}

}  // namespace util
