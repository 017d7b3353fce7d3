// lumo-issue export: the issue as a web site, plain text and an EPUB book.
#include "export/export.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/verify.h"
#include "commands.h"
#include "util/input_file.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;

// Reads at most 1 MiB (1 << 20 = 1048576 bytes) and hands the bytes on as they are, without
// checking that they are UTF-8.
std::string Utf8File(const fs::path& path) {
  const std::vector<uint8_t> bytes =
      authoring::ReadFileBytes(path, uint64_t{1} << 20, "an article's text");
  return std::string(bytes.begin(), bytes.end());
}

// Every article's source the manifest names: those of the contents (with their menu lines) and
// text entries of their own.
std::vector<export_::ArticleSource> Sources(const authoring::Manifest& m,
                                            std::optional<authoring::Contents>& contents) {
  // Text entries come first, with no title or author, then the articles of the contents in their
  // order. contents is set only when an index entry is found, and otherwise keeps what the caller
  // passed.
  std::vector<export_::ArticleSource> out;
  for (const authoring::ManifestEntry& e : m.entries)
    if (e.convert == "text") {
      const fs::path path = m.baseDir / e.source;
      out.push_back({e.name, "", "", Utf8File(path), path.string()});
    }
  for (const authoring::ManifestEntry& e : m.entries) {
    if (e.convert != "index") continue;
    const fs::path path = m.baseDir / e.source;
    contents = authoring::ReadContents(path);
    for (const authoring::ContentsSection& s : contents->sections)
      for (const authoring::ContentsArticle& a : s.articles) {
        // An article without a source is still added with empty text, so that its title and author
        // reach the export.
        export_::ArticleSource source{a.entry, a.title, a.author, "", ""};
        if (!a.source.empty()) {
          // Relative to the folder of the contents file, which need not be the manifest's baseDir.
          const fs::path text = path.parent_path() / a.source;
          source.text = Utf8File(text);
          source.name = text.string();
        }
        out.push_back(std::move(source));
      }
    // Only the first index entry counts; a later one would replace the contents already taken.
    break;
  }
  return out;
}

// A folder counts as a manifest whatever it holds; ManifestIn then refuses one without a manifest
// in it.
bool IsManifest(const std::string& file) {
  std::error_code ec;
  return fs::is_directory(file, ec) || fs::path(file).extension() == ".toml";
}

}  // namespace

// Brings both kinds of input to the same pair, the issue's bytes and an optional manifest. A
// manifest is built in memory, and an issue file is read and may borrow a manifest through
// --sources. From there one path gathers the title and section names, makes the model, adds the
// sources' text and writes the targets.
int Export(const std::string& file, const ExportTargets& targets, std::string title,
           const std::string& contents, const std::string& sources) {
  if (targets.html.empty() && targets.text.empty() && targets.epub.empty()) {
    Say("export: give at least one of --html, --text, --epub");
    return kUsage;
  }
  // Created before the first read and handed to WriteExport, which can then tell the files that
  // were read from those it is to write.
  util::InputLog inputs;
  std::optional<authoring::Manifest> manifest;
  std::vector<uint8_t> bytes;
  if (IsManifest(file)) {
    if (!sources.empty()) {
      Say("export: --sources goes with an issue file; a manifest brings its own sources");
      return kUsage;
    }
    manifest = authoring::ReadManifest(ManifestIn(file));
    std::vector<std::string> warnings;  // the build's to say, not the export's
    bytes = authoring::BuildFromManifest(*manifest, &warnings);
  } else {
    bytes = ReadIssueFile(file);
    if (!sources.empty()) manifest = authoring::ReadManifest(ManifestIn(sources));
  }
  std::vector<export_::ArticleSource> articleSources;
  std::optional<authoring::Contents> manifestContents;
  if (manifest) articleSources = Sources(*manifest, manifestContents);

  export_::IssueMeta meta;
  const authoring::IssueAbout about = manifest ? manifest->about : authoring::IssueAbout{};
  // The title given on the command line wins, then the manifest's, then the file's name without
  // its extension: "may/lumo12.prg" gives "lumo12".
  meta.title = !title.empty()         ? title
               : !about.title.empty() ? about.title
                                      : std::filesystem::path(file).stem().string();
  // Called only for its exception; the decoded text is dropped.
  authoring::DecodeUtf8(meta.title, "the title");  // refuses what is not UTF-8
  meta.number = about.number;
  meta.date = about.date;
  meta.editors = about.editors;
  meta.language = about.language;
  // Replaces the manifest's contents for the section names alone, as articleSources was filled
  // before this.
  if (!contents.empty()) manifestContents = authoring::ReadContents(contents);
  if (manifestContents)
    for (const authoring::ContentsSection& s : manifestContents->sections)
      meta.sectionNames.push_back(s.name);
  export_::CheckMeta(meta);
  export_::IssueModel m;
  try {
    m = export_::ReadIssueModel(bytes, meta);
  } catch (const std::runtime_error& e) {
    // The model's faults do not name the file, so it is put in front here.
    throw std::runtime_error(file + ": " + e.what());
  }
  export_::RestoreTypography(m);
  export_::TakeSources(m, articleSources);
  // What the writer had to leave out joins what the model skipped, so both are listed and counted
  // below.
  for (const std::string& s : export_::WriteExport(m, targets, inputs)) m.skipped.push_back(s);
  // Problems in the issue do not stop an export, whose files are written by now; they are listed
  // and make the status kProblem, as skipped things do.
  const authoring::IssueCheck check = authoring::CheckIssue(bytes);
  for (const std::string& s : m.skipped)
    std::printf("skipped: %s\n", util::EscapeControlBytes(s).c_str());
  for (const std::string& p : check.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  std::printf("%s: %zu articles exported", util::EscapeControlBytes(file).c_str(),
              m.articles.size());
  if (m.skipped.empty() && check.Sound()) {
    std::printf("\n");
    return kOk;
  }
  // With two things skipped and one problem the line ends "; 2 things skipped, 1 problem the
  // reader would stop on or show wrong".
  std::printf("; %zu thing%s skipped, %zu problem%s the reader would stop on or show wrong\n",
              m.skipped.size(), m.skipped.size() == 1 ? "" : "s", check.problems.size(),
              check.problems.size() == 1 ? "" : "s");
  return kProblem;
}
