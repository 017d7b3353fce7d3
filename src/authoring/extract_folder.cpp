// Extracting into a folder: the sources are staged beside it and the whole swapped into place,
// over an earlier extraction too (its own files that this issue lacks go, the editor's stay).
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/extract.h"
#include "authoring/extract_plan.h"
#include "util/atomic_file.h"
#include "util/folder_swap.h"
#include "util/text.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The files the manifest in `folder` names (its stub, its entries' files and sources), as plain
// paths inside the folder; none when it has no manifest that reads.
std::vector<fs::path> NamedByManifest(const fs::path& folder) {
  std::vector<fs::path> named;
  auto add = [&](const fs::path& p) {
    const fs::path n = p.lexically_normal();
    if (n.empty() || n.is_absolute()) return;
    for (const fs::path& part : n)
      if (part == ".." || part == "." || part.empty()) return;
    named.push_back(n);
  };
  try {
    const Manifest m = ReadManifest(folder / kManifestName);
    add(m.stub);
    for (const ManifestEntry& e : m.entries) {
      add(e.file);
      add(e.source);
    }
  } catch (const std::exception&) {
  }
  return named;
}

// Removes `rel` from `root` when it is a file or a link reached through real folders only (so
// nothing outside `root` goes), and the folders on its way that it leaves empty. Whether it did.
bool RemoveInside(const fs::path& root, const fs::path& rel) {
  fs::path at = root;
  struct stat s {};
  for (auto part = rel.begin(); part != rel.end(); ++part) {
    at /= *part;
    if (lstat(at.c_str(), &s) != 0) return false;
    const bool last = std::next(part) == rel.end();
    if (!last && !S_ISDIR(s.st_mode)) return false;
    if (last && !S_ISREG(s.st_mode) && !S_ISLNK(s.st_mode)) return false;
  }
  if (unlink(at.c_str()) != 0) return false;
  for (fs::path up = rel.parent_path(); !up.empty(); up = up.parent_path())
    if (rmdir((root / up).c_str()) != 0) break;
  return true;
}

// What the manifest of an extraction says while the folder is being filled.
std::vector<uint8_t> IncompleteManifest() {
  return Bytes(
      std::string("# An extraction into this folder did not finish: its sources may be of two "
                  "issues.\n") +
      kIncompleteKey +
      " = \"an extraction into this folder did not finish, so its sources may be of two issues; "
      "extract the issue again (lumo-issue extract FILE DIR --force)\"\n");
}

}  // namespace

ExtractPlan ExtractIssue(const std::vector<uint8_t>& file, const fs::path& dir, bool force,
                         const fs::path& source) {
  ExtractPlan plan = PlanExtract(file);  // refuses before anything is made

  std::error_code ec;
  fs::file_status status = fs::status(dir, ec);
  const bool exists = fs::exists(status);
  if (exists && !fs::is_directory(status))
    throw ExtractTargetError(dir.string() + " is not a folder");
  // The folder itself, also when `dir` is a link to it: the new one is staged beside it.
  ec.clear();
  const fs::path target = util::FolderToReplace(dir, exists);

  // What is there already, temporaries of ours (another extraction's, or a killed one's) aside.
  std::vector<std::string> present;
  if (exists) {
    for (const fs::directory_entry& e : fs::directory_iterator(target, ec)) {
      std::string name = e.path().filename().string();
      if (!util::IsTemporaryName(name)) present.push_back(name);
    }
    if (ec) throw std::runtime_error(dir.string() + ": cannot look into it: " + ec.message());
    if (!force && !present.empty())
      throw ExtractTargetError(dir.string() +
                               " is not empty; give --force to write into it (files of the same "
                               "names are replaced, others are left alone)");
    // The folder is replaced by a copy, and what a mount holds would go with the old folder.
    if (std::optional<fs::path> mount = util::OtherFileSystemIn(target))
      throw ExtractTargetError(mount->string() + " is another file system mounted inside " +
                               dir.string() +
                               "; extract cannot carry a mount into the new folder: unmount it "
                               "or extract elsewhere; nothing was written");
  }
  // An earlier extraction's own files that this issue lacks go; files no manifest names stay.
  const std::vector<fs::path> named = exists ? NamedByManifest(target) : std::vector<fs::path>();

  util::StagingFolder staging(target);
  std::set<uint32_t> differ = WriteAndBuildAgain(plan, file, staging.path());
  if (!differ.empty()) {
    for (const fs::directory_entry& e : fs::directory_iterator(staging.path())) fs::remove_all(e);
    plan = PlanWithRaw(file, differ);
    if (!WriteAndBuildAgain(plan, file, staging.path()).empty())
      throw std::runtime_error("internal error: raw entries do not build the same file");
  }
  // Nothing may be replaced by a file that cannot be: look before moving anything.
  std::set<std::string> written{kManifestName};
  for (const ExtractedFile& f : plan.files) written.insert(f.name);
  for (const std::string& name : written) {
    const fs::path at = target / name;
    if (fs::is_directory(fs::symlink_status(at, ec)))
      throw ExtractTargetError(at.string() + " is a folder; nothing was written");
    try {
      util::CheckOutputTarget(at);
    } catch (const std::runtime_error& e) {
      throw ExtractTargetError(e.what());
    }
    std::error_code same;
    if (!source.empty() && fs::equivalent(at, source, same))
      throw ExtractTargetError(at.string() +
                               " is the issue file being extracted; nothing was written");
  }
  auto dropNamed = [&](const fs::path& root) {
    for (const fs::path& rel : named)
      if (!written.count(rel.generic_string()) && RemoveInside(root, rel))
        plan.removed.push_back(rel.generic_string());
    for (const std::string& name : present) {
      std::error_code gone;
      if (!written.count(name) && fs::exists(fs::symlink_status(root / name, gone)))
        plan.kept.push_back(name);
    }
  };
  const bool inPlace = exists && util::HoldsCurrentFolder(target);
  // The other files of the folder come along, as links to the same files where that can be.
  for (const std::string& name : present) {
    if (inPlace) break;
    if (written.count(name)) continue;
    const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
    fs::copy(target / name, staging.path() / name, options | fs::copy_options::create_hard_links,
             ec);
    if (ec) {
      fs::remove_all(staging.path() / name, ec);
      fs::copy(target / name, staging.path() / name, options);
    }
  }
  if (!inPlace) dropNamed(staging.path());
  mode_t mask = umask(0);
  umask(mask);
  fs::permissions(staging.path(),
                  exists ? fs::status(target).permissions() : static_cast<fs::perms>(0777 & ~mask));

  // One rename puts the whole new folder in place, so that an interruption leaves either the
  // old folder or the new one; the old one is then removed with the staging folder. The folder
  // this process (and so, likely, the user's shell) is in stays: there the files move in one by
  // one, and first a manifest that says the folder is incomplete takes the old one's place,
  // until the new one comes last.
  if (inPlace) {
    util::WriteFileAtomic(target / kManifestName, IncompleteManifest());
    dropNamed(target);
    for (const ExtractedFile& f : plan.files) fs::rename(staging.path() / f.name, target / f.name);
    fs::rename(staging.path() / kManifestName, target / kManifestName);
    return plan;
  }
  util::SwapFolderIntoPlace(staging, target, exists, dir.string());
  return plan;
}

}  // namespace authoring
