// Putting the outputs in place: checked against the inputs and each other first, each folder
// written whole beside itself and swapped in.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <stdexcept>

#include "authoring/codepage852.h"
#include "export/export.h"
#include "util/atomic_file.h"
#include "util/folder_swap.h"
#include "util/text.h"

namespace export_ {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void Refuse(const std::string& why) {
  throw std::runtime_error(why + "; refused, nothing written");
}

void CheckText(std::string_view text, const std::string& what) {
  const std::u32string chars = authoring::DecodeUtf8(text, what);
  for (size_t i = 0; i < chars.size(); ++i) {
    const char32_t c = chars[i];
    const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
    if (!control && !(c >= 0xD800 && c < 0xE000) && c != 0xFFFE && c != 0xFFFF) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    Refuse(what + ": character " + std::to_string(i + 1) + " is " + code +
           (control ? ", a control character" : ", which XML cannot hold"));
  }
}

// Where an output goes: its folder with links resolved, and its own name (a link there is
// replaced, not followed).
std::string Where(const fs::path& path) {
  fs::path at = fs::absolute(path).lexically_normal();
  if (at.filename().empty()) at = at.parent_path();
  std::error_code ec;
  fs::path folder = fs::weakly_canonical(at.parent_path(), ec);
  if (ec) folder = at.parent_path();
  return (folder / at.filename()).string();
}

// Writes `files` into the folder `dir` (made if missing) all at once: staged beside it, with
// the folder's other files carried along (as links to the same files where that can be), and
// swapped in by one rename. The folder this process is in stays (the user's shell may be in
// it): there the files move in one by one.
void WriteFolder(const fs::path& dir, const std::vector<OutputFile>& files) {
  std::error_code ec;
  const bool exists = fs::is_directory(dir, ec);
  ec.clear();
  const fs::path target = util::FolderToReplace(dir, exists);

  util::StagingFolder staging(target);
  std::set<std::string> written;
  for (const OutputFile& f : files) {
    try {
      util::WriteFileAtomic(staging.path() / f.name, f.bytes);
    } catch (const std::runtime_error& e) {
      // Said of where the file was to go, not of the hidden folder it is made in.
      const std::string what = e.what(), made = (staging.path() / f.name).string();
      if (!what.starts_with(made)) throw;
      throw std::runtime_error((dir / f.name).string() + what.substr(made.size()));
    }
    written.insert(f.name);
  }
  if (exists && util::HoldsCurrentFolder(target)) {
    for (const OutputFile& f : files) fs::rename(staging.path() / f.name, target / f.name);
    return;
  }
  if (exists) {
    for (const fs::directory_entry& e : fs::directory_iterator(target)) {
      const std::string name = e.path().filename().string();
      if (written.count(name) || util::IsTemporaryName(name)) continue;
      const auto options = fs::copy_options::recursive | fs::copy_options::copy_symlinks;
      fs::copy(e.path(), staging.path() / name, options | fs::copy_options::create_hard_links, ec);
      if (ec) {
        fs::remove_all(staging.path() / name, ec);
        fs::copy(e.path(), staging.path() / name, options);
      }
    }
  }
  mode_t mask = umask(0);
  umask(mask);
  fs::permissions(staging.path(),
                  exists ? fs::status(target).permissions() : static_cast<fs::perms>(0777 & ~mask));

  util::SwapFolderIntoPlace(staging, target, exists, dir.string());
}

}  // namespace

void CheckMeta(const IssueMeta& meta) {
  CheckText(meta.title, "the title");
  for (size_t i = 0; i < meta.sectionNames.size(); ++i)
    CheckText(meta.sectionNames[i], "the name of section " + std::to_string(i + 1) + " " +
                                        util::QuotedName(meta.sectionNames[i]));
  CheckText(meta.number, "the number");
  for (const std::string& e : meta.editors) CheckText(e, "the editor " + util::QuotedName(e));
  // The book's metadata takes a calendar date and a language tag, nothing looser.
  static const std::regex date("[0-9]{4}(-[0-9]{2}(-[0-9]{2})?)?");
  static const std::regex language("[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*");
  if (!meta.date.empty() && !std::regex_match(meta.date, date))
    throw std::runtime_error("the date " + util::QuotedName(meta.date) +
                             " is no date of the form 2027-01-04 (or 2027-01, 2027)");
  if (!meta.language.empty() && !std::regex_match(meta.language, language))
    throw std::runtime_error("the language " + util::QuotedName(meta.language) +
                             " is no language tag such as \"pl\" or \"en-GB\"");
}

std::vector<std::string> WriteExport(const IssueModel& m, const ExportTargets& targets,
                                     const util::InputLog& inputs) {
  struct Output {
    fs::path path;
    const char* option;
    bool folder;
  };
  std::vector<Output> outputs;
  std::vector<std::pair<fs::path, std::vector<OutputFile>>> folders;
  auto folder = [&](const fs::path& dir, const char* option, std::vector<OutputFile> files) {
    if (dir.empty()) return;
    std::error_code ec;
    const fs::file_status status = fs::status(dir, ec);
    if (fs::exists(status) && !fs::is_directory(status))
      Refuse(dir.string() + " (" + option + ") is not a folder");
    if (fs::is_directory(status)) {
      if (!targets.force && fs::exists(fs::symlink_status(dir / "issue.toml", ec)))
        Refuse(dir.string() + " holds an issue's sources (issue.toml), which " + option +
               " would write over; give --force to write into it all the same");
      if (std::optional<fs::path> mount = util::OtherFileSystemIn(dir))
        Refuse(mount->string() + " is another file system mounted inside " + dir.string() + "; " +
               option + " replaces the folder by a copy and cannot carry a mount along");
    }
    outputs.push_back({dir, option, true});
    for (const OutputFile& f : files) outputs.push_back({dir / f.name, option, false});
    folders.emplace_back(dir, std::move(files));
  };
  folder(targets.html, "--html", HtmlFiles(m));
  folder(targets.text, "--text", TextFiles(m));
  std::vector<std::string> notWritten;
  std::optional<std::vector<uint8_t>> book;
  if (!targets.epub.empty()) {
    book = EpubBook(m);
    if (book)
      outputs.push_back({targets.epub, "--epub", false});
    else
      notWritten.push_back("the EPUB book " + util::QuotedName(targets.epub.string()) +
                           ": the issue has no article, and a book needs a chapter; none written");
  }

  std::map<std::string, const Output*> seen;
  for (const Output& o : outputs) {
    if (!o.folder) {
      util::CheckOutputTarget(o.path);
      if (inputs.Holds(o.path)) Refuse(o.path.string() + ": a file the export reads");
    }
    auto [at, fresh] = seen.emplace(Where(o.path), &o);
    if (!fresh && !(o.folder && at->second->folder))
      Refuse(o.path.string() + ": written by both " + at->second->option + " and " + o.option);
  }

  for (const auto& [dir, files] : folders) WriteFolder(dir, files);
  if (book) {
    // Its folder is made when missing, as the folders of the others are.
    std::error_code ec;
    const fs::path folder = targets.epub.parent_path();
    if (!folder.empty() && !fs::is_directory(folder, ec)) fs::create_directories(folder);
    util::WriteFileAtomic(targets.epub, *book);
  }
  return notWritten;
}

}  // namespace export_
