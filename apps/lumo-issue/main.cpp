// lumo-issue: builds and inspects issue files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <functional>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/convert.h"
#include "authoring/extract.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "authoring/new_issue.h"
#include "authoring/verify.h"
#include "export/export.h"
#include "preview.h"
#include "watch.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

namespace {

namespace fs = std::filesystem;
constexpr int kOk = 0, kProblem = 1, kUsage = 2;

// A name as it is stored, with bytes outside printable ASCII escaped.
std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string Marks(const authoring::RecordView& r) {
  std::string m;
  auto add = [&](bool on, const char* what) {
    if (on) m += (m.empty() ? "" : ", ") + std::string(what);
  };
  add(r.recordCut, "record cut by end of file");
  add(r.dataOutside, "data outside the file");
  add(r.cutWhenReadWhole, "over 65535 bytes, a whole read is cut");
  add(r.nameTooLong, "name length over 12");
  add(r.lowerCase, "lower-case name, never found");
  add(r.duplicate, "duplicate name, never found");
  return m;
}

// An issue file's bytes. Its offsets are signed 32-bit, so a larger file is no issue file, and
// is not read into memory.
std::vector<uint8_t> ReadIssueFile(const std::string& file) {
  return authoring::ReadFileBytes(file, authoring::kIssueFileLimit, "an issue file");
}

int List(const std::string& file) {
  authoring::DirectoryView d = authoring::ReadDirectory(ReadIssueFile(file));
  std::printf("%s: %llu bytes\n", util::EscapeControlBytes(file).c_str(),
              static_cast<unsigned long long>(d.fileSize));
  std::printf("directory at %lld (last page %u bytes, %u pages)%s\n",
              static_cast<long long>(d.directoryAt), d.lastPageBytes, d.pageCount,
              d.headerWhole ? "" : "  ! header cut by end of file");
  std::printf("last index %u%s\n", d.lastIndex,
              d.lastIndexWhole ? "" : "  ! not in the file, read as 0");
  std::printf("%5s  %-14s %10s %10s  %s\n", "index", "name", "offset", "size", "problems");
  for (const authoring::RecordView& r : d.records) {
    std::string name = Printable(r.Name());
    if (r.nameTooLong) name += " (" + std::to_string(r.nameLength) + ")";
    std::string marks = Marks(r);
    std::printf("%5u  %-14s %10d %10d  %s\n", r.index, name.c_str(), r.offset, r.size,
                marks.empty() ? "" : ("! " + marks).c_str());
  }
  if (d.missingRecords)
    std::printf("! records %u to %u lie beyond the end of the file\n",
                d.lastIndex + 1 - d.missingRecords, d.lastIndex);

  uint32_t records = d.lastIndex + 1u;
  uint32_t bad = d.MarkedRecords() + d.missingRecords;
  if (d.Sound()) {
    std::printf("%u records, all readable\n", records);
    return kOk;
  }
  std::printf("%u records, %u the reader cannot read in full%s\n", records, bad,
              d.headerWhole && d.lastIndexWhole ? "" : "; the directory itself is damaged");
  return kProblem;
}

// Refuses to replace a file the build or conversion has just read (its manifest, a source).
void CheckNotAnInput(const util::InputLog& inputs, const std::string& output) {
  if (inputs.Holds(output))
    throw std::runtime_error(output + ": a file the build reads; refused, nothing written");
}

// Whatever an output replaces must be a regular file, and what a killed run left beside it goes.
void PrepareOutput(const std::string& output) {
  util::CheckOutputTarget(output);
  util::RemoveStaleTemporariesBeside(output);
}

// The output's folder, made when it is missing (just before the output is written, so that a
// failed run leaves nothing).
void MakeOutputFolder(const std::string& output) {
  const fs::path folder = fs::path(output).parent_path();
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec)
    throw std::runtime_error(output + ": cannot make its folder " + folder.string() + ": " +
                             ec.message() + "; nothing written");
}

// A manifest argument: the file, or a folder holding issue.toml.
std::string ManifestIn(const std::string& given) {
  std::error_code ec;
  if (!fs::is_directory(given, ec)) return given;
  const fs::path manifest = fs::path(given) / authoring::kManifestName;
  if (!fs::exists(manifest, ec))
    throw std::runtime_error(given + " is a folder without " + authoring::kManifestName +
                             "; give the manifest itself, or make one with: lumo-issue new " +
                             given);
  return manifest.string();
}

int Build(const std::string& manifestPath, const std::string& output, bool allowBroken,
          bool allowOutside) {
  PrepareOutput(output);
  util::InputLog inputs;
  authoring::Manifest m = authoring::ReadManifest(ManifestIn(manifestPath));
  m.allowOutside = allowOutside;
  std::vector<std::string> warnings;
  std::vector<uint8_t> bytes = authoring::BuildFromManifest(m, &warnings);
  for (const std::string& w : warnings)
    std::fprintf(stderr, "lumo-issue: warning: %s\n", util::EscapeControlBytes(w).c_str());
  CheckNotAnInput(inputs, output);
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  if (!check.Sound()) {
    std::fprintf(stderr, "lumo-issue: %s: %zu problem%s the reader would stop on or show wrong:\n",
                 util::EscapeControlBytes(output).c_str(), check.problems.size(),
                 check.problems.size() == 1 ? "" : "s");
    for (const std::string& p : check.problems)
      std::fprintf(stderr, "  ! %s\n", util::EscapeControlBytes(p).c_str());
    for (const std::string& a : check.missingArticles)
      std::fprintf(stderr,
                   "  hint: add an entry for %s to the manifest ([[entry]] name = %s, source = "
                   "its text, convert = \"text\"), or give its contents row a source and the "
                   "index entry options = { articles = true }\n",
                   util::QuotedName(a).c_str(), util::QuotedName(a).c_str());
    if (!allowBroken) {
      std::fprintf(stderr,
                   "lumo-issue: refused, nothing written (--allow-broken writes it "
                   "anyway)\n");
      return kProblem;
    }
  }
  MakeOutputFolder(output);
  authoring::WriteFileAtomically(output, bytes);
  authoring::DirectoryView d = authoring::ReadDirectory(bytes);
  std::printf("%s: %zu records, %zu bytes, directory at %lld%s\n",
              util::EscapeControlBytes(output).c_str(), d.records.size(), bytes.size(),
              static_cast<long long>(d.directoryAt), check.Sound() ? "" : " (broken, as asked)");
  return kOk;
}

int Verify(const std::string& file) {
  const std::vector<uint8_t> bytes = ReadIssueFile(file);
  if (std::optional<std::string> why = authoring::NotAnIssueFile(bytes)) {
    std::printf("! %s\n%s: no issue file\n", why->c_str(), util::EscapeControlBytes(file).c_str());
    return kProblem;
  }
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  for (const std::string& p : check.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  for (const std::string& n : check.notes)
    std::printf("note: %s\n", util::EscapeControlBytes(n).c_str());
  if (!check.Sound()) {
    std::printf("%s: %zu problem%s the reader would stop on or show wrong\n",
                util::EscapeControlBytes(file).c_str(), check.problems.size(),
                check.problems.size() == 1 ? "" : "s");
    return kProblem;
  }
  std::printf(
      "%s: no damage found: %u records, the %zu entries the reader opens by name and %u "
      "articles of the index, all as the reader reads them\n",
      util::EscapeControlBytes(file).c_str(), check.records, authoring::RequiredEntries().size(),
      check.articles);
  return kOk;
}

int Extract(const std::string& file, const std::string& dir, bool force) {
  authoring::ExtractPlan plan;
  try {
    plan = authoring::ExtractIssue(ReadIssueFile(file), dir, force, file);
  } catch (const authoring::ExtractTargetError& e) {
    std::cerr << "lumo-issue: " << util::EscapeControlBytes(e.what()) << "\n";
    return kUsage;
  } catch (const authoring::ExtractRefused& e) {
    std::cerr << "lumo-issue: " << util::EscapeControlBytes(file) << ": "
              << util::EscapeControlBytes(e.what()) << "\n";
    return kProblem;
  }
  std::printf("%5s  %-12s  %-18s %s\n", "index", "entry", "file", "made by");
  for (const std::string& line : plan.lines) std::printf("%s\n", line.c_str());
  std::printf(
      "%s: %zu entries extracted into %s; build it again with\n"
      "  lumo-issue build %s -o lumo.prg\n",
      util::EscapeControlBytes(file).c_str(), plan.manifest.entries.size(),
      util::EscapeControlBytes(dir).c_str(),
      util::EscapeControlBytes((std::filesystem::path(dir) / authoring::kManifestName).string())
          .c_str());
  return kOk;
}

int New(const std::string& dir) {
  try {
    authoring::WriteNewIssue(dir);
  } catch (const authoring::ExtractTargetError& e) {
    std::cerr << "lumo-issue: " << util::EscapeControlBytes(e.what()) << "\n";
    return kUsage;
  }
  const std::string shown = util::EscapeControlBytes(dir);
  std::printf(
      "%s: a new issue (issue.toml, contents.toml, texts/, art/, font/, music/). Build and read "
      "it:\n"
      "  lumo-issue build %s -o %s/reader/lumo.prg\n"
      "  lumo-issue convert module %s/music/tune.score -o %s/reader/happy.mod\n"
      "  lumo-setup %s/reader --music on\n"
      "  lumo %s/reader\n",
      shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(),
      shown.c_str());
  return kOk;
}

// One converter on one source, for a file that goes beside the issue rather than into it (the
// module the music player loads).
int Convert(const std::string& kind, const std::string& source, const std::string& output,
            const std::vector<std::string>& given) {
  std::string kinds;
  bool known = false;
  for (const authoring::Converter& c : authoring::Converters()) {
    known = known || c.kind == kind;
    kinds += (kinds.empty() ? "" : ", ") + c.kind;
  }
  if (!known) {
    std::cerr << "lumo-issue: convert: no converter of kind " << util::QuotedName(kind)
              << " (known kinds: " << kinds << ")\n";
    return kUsage;
  }
  authoring::ConvertOptions options;
  options.baseDir = std::filesystem::path(source).parent_path();
  options.entryName = std::filesystem::path(output).filename().string();
  // Options as the manifest gives them, and files they name relative to the current folder.
  for (const std::string& o : given) {
    const size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) {
      std::cerr << "lumo-issue: convert: --option " << util::QuotedName(o)
                << " is not NAME=VALUE\n";
      return kUsage;
    }
    options.values[o.substr(0, eq)] = authoring::OptionFromText(o.substr(eq + 1));
  }
  if (options.Has("palette")) {
    const auto* p = std::get_if<std::string>(&options.values["palette"]);
    if (p) options.values["palette"] = fs::absolute(*p).string();
  }
  PrepareOutput(output);
  util::InputLog inputs;
  std::vector<uint8_t> bytes = authoring::ConvertSource(kind, source, options);
  CheckNotAnInput(inputs, output);
  MakeOutputFolder(output);
  authoring::WriteFileAtomically(output, bytes);
  std::printf("%s: %zu bytes\n", util::EscapeControlBytes(output).c_str(), bytes.size());
  return kOk;
}

struct ExportTargets {
  std::string html, text, epub;
};

int Export(const std::string& file, const ExportTargets& targets, std::string title,
           const std::string& contents) {
  if (targets.html.empty() && targets.text.empty() && targets.epub.empty()) {
    std::cerr << "lumo-issue: export: give at least one of --html, --text, --epub\n";
    return kUsage;
  }
  util::InputLog inputs;
  std::vector<uint8_t> bytes = ReadIssueFile(file);
  lumo_export::IssueMeta meta;
  meta.title = title.empty() ? std::filesystem::path(file).stem().string() : title;
  authoring::DecodeUtf8(meta.title, "the title");  // refuses what is not UTF-8
  if (!contents.empty())
    for (const authoring::ContentsSection& s : authoring::ReadContents(contents).sections)
      meta.sectionNames.push_back(s.name);
  if (!targets.epub.empty() && inputs.Holds(targets.epub))
    throw std::runtime_error(targets.epub + ": a file the export reads; refused, nothing written");
  lumo_export::IssueModel m;
  try {
    m = lumo_export::ReadIssueModel(bytes, meta);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  if (!targets.html.empty()) lumo_export::WriteHtml(m, targets.html);
  if (!targets.text.empty()) lumo_export::WriteText(m, targets.text);
  if (!targets.epub.empty()) lumo_export::WriteEpub(m, targets.epub);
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
  std::printf("; %zu thing%s skipped, %zu problem%s the reader would stop on or show wrong\n",
              m.skipped.size(), m.skipped.size() == 1 ? "" : "s", check.problems.size(),
              check.problems.size() == 1 ? "" : "s");
  return kProblem;
}

// Runs a command; its faults said as messages, its exit status returned.
int Reported(const std::function<int()>& command) {
  try {
    return command();
  } catch (const authoring::ConvertErrors& e) {
    std::fflush(stdout);
    for (const std::string& m : e.messages())
      std::cerr << "lumo-issue: " << util::EscapeControlBytes(m) << "\n";
    std::cerr << "lumo-issue: nothing written\n";
    return kProblem;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << "lumo-issue: " << util::EscapeControlBytes(e.what()) << "\n";
    return kProblem;
  }
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds and inspects lumo issue files."};
  app.set_version_flag("--version", "lumo-issue " LUMO_VERSION);
  app.footer("Exit codes: 0 ok, 1 a problem found in the file (or a failed build), 2 bad usage.");
  app.require_subcommand(1);

  std::string listFile;
  CLI::App* list = app.add_subcommand(
      "list", "Shows the directory; marks every entry the reader cannot read in full.");
  list->add_option("FILE", listFile, "issue file (lumo.prg)")->required()->check(CLI::ExistingFile);

  std::string manifest, output;
  CLI::App* build = app.add_subcommand("build", "Builds an issue file from a TOML manifest.");
  build->add_option("MANIFEST", manifest, "manifest (.toml), or a folder holding issue.toml")
      ->required()
      ->check(CLI::ExistingPath);
  build->add_option("-o,--output", output, "issue file to write (its folder is made if missing)")
      ->required();
  build->footer("\n" + authoring::ManifestHelp() +
                "A build reports every fault it finds, up to " +
                std::to_string(authoring::kMostErrors) + ", and then writes nothing.");
  bool allowBroken = false, allowOutside = false;
  build->add_flag("--allow-broken", allowBroken,
                  "write the file even when the reader would stop on it (for test fixtures)");
  build->add_flag("--allow-outside", allowOutside,
                  "read files outside the manifest's folder (absolute paths, \"..\", links out)");
  bool watch = false;
  build->add_flag("--watch", watch,
                  "build again whenever a file the build reads (or looks for) changes; a failed "
                  "build keeps the last good file (Ctrl-C ends)");

  std::string verifyFile;
  CLI::App* verify = app.add_subcommand(
      "verify",
      "Checks everything the reader opens: entries and their sizes, the articles the "
      "index names, title pictures, article lines.");
  verify->add_option("FILE", verifyFile, "issue file (lumo.prg)")
      ->required()
      ->check(CLI::ExistingFile);

  std::string extractFile, extractDir;
  bool force = false;
  CLI::App* extract =
      app.add_subcommand("extract",
                         "Writes DIR/issue.toml and editable sources of every entry; building that "
                         "manifest gives FILE again, byte for byte.");
  extract->add_option("FILE", extractFile, "issue file (lumo.prg)")
      ->required()
      ->check(CLI::ExistingFile);
  extract->add_option("DIR", extractDir, "folder to write (made if missing)")->required();
  extract->add_flag("--force", force, "write into a folder that is not empty");

  std::string newDir;
  CLI::App* fresh = app.add_subcommand(
      "new", "Writes a new issue to edit into DIR: manifest, contents, one article a menu page, "
             "placeholder pictures, the font and a short score. It builds as it is.");
  fresh->add_option("DIR", newDir, "a new or empty folder")->required();

  std::string previewArticle, previewDir = ".";
  CLI::App* preview = app.add_subcommand(
      "preview",
      "Shows an article text as the reader's pages, without building an issue: the reader opens "
      "it in a new issue (built-in font and frame) and every spread is written as a PNG.");
  preview->add_option("ARTICLE", previewArticle, "the article's text (UTF-8)")
      ->required()
      ->check(CLI::ExistingFile);
  preview->add_option("-o,--output", previewDir,
                      "folder for pages-01-02.png and on (default: the current folder)");

  std::string convertKind, convertSource, convertOutput;
  CLI::App* convert = app.add_subcommand(
      "convert", "Runs one converter (as a manifest entry names it) on SOURCE into FILE.");
  convert->add_option("KIND", convertKind, "converter: picture, palette, font, packed, module, ...")
      ->required();
  convert->add_option("SOURCE", convertSource, "its source")->required()->check(CLI::ExistingPath);
  convert->add_option("-o,--output", convertOutput, "file to write")->required();
  std::vector<std::string> convertOptions;
  convert->add_option("--option", convertOptions,
                      "a converter option as in the manifest, NAME=VALUE (repeatable): "
                      "--option width=640")
      ->type_name("NAME=VALUE");
  convert->footer("\nConverters and their options:\n" + authoring::ConvertersHelp());

  std::string exportFile, exportTitle, exportContents;
  ExportTargets exportTargets;
  CLI::App* exportCommand = app.add_subcommand(
      "export",
      "Writes the issue as a web site (--html), plain text (--text) and an EPUB book (--epub), "
      "the same bytes for the same issue.");
  exportCommand->add_option("FILE", exportFile, "issue file (lumo.prg)")
      ->required()
      ->check(CLI::ExistingFile);
  exportCommand->add_option("--html", exportTargets.html, "folder for the web site");
  exportCommand->add_option("--text", exportTargets.text, "folder for the text files");
  exportCommand->add_option("--epub", exportTargets.epub, "EPUB file to write");
  exportCommand->add_option("--title", exportTitle, "the issue's title (default: FILE's name)");
  exportCommand
      ->add_option("--contents", exportContents,
                   "the contents (.toml) the issue was built from, for its sections' names")
      ->check(CLI::ExistingFile);

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    std::ostringstream out, err;
    int code = app.exit(e, out, err);
    std::cout << util::EscapeControlBytes(out.str());
    std::cerr << util::EscapeControlBytes(err.str());
    return code == 0 ? kOk : kUsage;
  }

  auto buildOnce = [&] { return Build(manifest, output, allowBroken, allowOutside); };
  if (*build && watch) {
    std::string folder;
    const int found = Reported([&] {
      folder = fs::path(ManifestIn(manifest)).parent_path().string();
      return kOk;
    });
    if (found != kOk) return found;
    BuildWatching(folder.empty() ? "." : folder, output, [&] { return Reported(buildOnce); });
  }
  return Reported([&] {
    if (*list) return List(listFile);
    if (*build) return buildOnce();
    if (*verify) return Verify(verifyFile);
    if (*extract) return Extract(extractFile, extractDir, force);
    if (*fresh) return New(newDir);
    if (*preview) return Preview(previewArticle, previewDir);
    if (*convert) return Convert(convertKind, convertSource, convertOutput, convertOptions);
    if (*exportCommand) return Export(exportFile, exportTargets, exportTitle, exportContents);
    return kUsage;
  });
}
