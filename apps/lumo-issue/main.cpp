// lumo-issue: builds and inspects issue files.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "authoring/convert.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "commands.h"
#include "preview.h"
#include "watch.h"

namespace fs = std::filesystem;

// Declares the command line of every subcommand, parses it once, and hands the values to the
// function that does the work. Options write straight into local variables of main, which the
// lambdas at the end read by reference, so the parse has to come before either of them runs. Work
// runs inside Reported, whose result becomes the exit status. Building with --watch is the
// exception to this single pass: it enters a loop that builds again after each change.
int main(int argc, char** argv) {
  CLI::App app{"Builds and inspects lumo issue files."};
  cli::SetUp(app, "lumo-issue");
  app.footer("Exit codes: 0 ok, 1 a problem found in the file (or a failed build), 2 bad usage.");
  // Exactly one subcommand must be given, and the dispatch at the end counts on this.
  app.require_subcommand(1);

  std::string listFile;
  CLI::App* list = app.add_subcommand(
      "list", "Shows the directory; marks every entry the reader cannot read in full.");
  // ExistingFile makes a wrong path fail during the parse, before any command code runs.
  list->add_option("FILE", listFile, "issue file (lumo.prg)")->required()->check(CLI::ExistingFile);

  // Both are shared by the single build and the watched one, through buildOnce.
  std::string manifest, output;
  CLI::App* build = app.add_subcommand("build", "Builds an issue file from a TOML manifest.");
  // ExistingPath rather than ExistingFile, since a folder is accepted too; ManifestIn turns it
  // into the manifest's path.
  build->add_option("MANIFEST", manifest, "manifest (.toml), or a folder holding issue.toml")
      ->required()
      ->check(CLI::ExistingPath);
  build
      ->add_option("-o,--output", output,
                   "issue file to write (its folder is made if missing); a folder (DIR/) gets a "
                   "runnable issue: lumo.prg, happy.mod (the manifest's music) and lumo.cfg")
      ->required();
  // The format help and the error limit come from the authoring code, so the text follows when
  // either changes there.
  build->footer("\n" + authoring::ManifestHelp() + "A build reports every fault it finds, up to " +
                std::to_string(authoring::kMostErrors) + ", and then writes nothing.");
  // Flags need a starting value of their own: the parse leaves a variable alone when its flag is
  // absent.
  bool allowBroken = false, allowOutside = false;
  build->add_flag("--allow-broken", allowBroken,
                  "write the file even when the reader would stop on it (for test fixtures)");
  build->add_flag("--allow-outside", allowOutside,
                  "read files outside the manifest's folder (absolute paths, \"..\", links out)");
  bool watch = false, verbose = false;
  build->add_flag("--verbose", verbose,
                  "every warning on its own line (else stand-ins for typographic characters are "
                  "summed up in one)");
  build->add_flag("--watch", watch,
                  "build again whenever a file the build reads (or looks for) changes; a failed "
                  "build keeps the last good file (Ctrl-C ends)");

  std::string verifyFile;
  CLI::App* verify = app.add_subcommand(
      "verify",
      "Checks everything the reader opens: entries and their sizes, the articles the "
      "index names, title pictures, article lines.");
  // Takes a folder as well as a file, and Verify tells the two apart itself.
  verify
      ->add_option("FILE", verifyFile,
                   "issue file (lumo.prg), or a folder: its lumo.prg, lumo.cfg and happy.mod")
      ->required()
      ->check(CLI::ExistingPath);

  std::string extractFile, extractDir;
  bool force = false;
  CLI::App* extract =
      app.add_subcommand("extract",
                         "Writes DIR/issue.toml and editable sources of every entry; building that "
                         "manifest gives FILE again, byte for byte.");
  extract->add_option("FILE", extractFile, "issue file (lumo.prg)")
      ->required()
      ->check(CLI::ExistingFile);
  // No existence check here, unlike FILE, because the folder may still have to be made.
  extract->add_option("DIR", extractDir, "folder to write (made if missing)")->required();
  extract->add_flag("--force", force, "write into a folder that is not empty");

  std::string newDir;
  CLI::App* fresh = app.add_subcommand(
      "new",
      "Writes a new issue to edit into DIR: manifest, contents, one article a menu page, "
      "placeholder pictures, the font and a short score. It builds as it is.");
  fresh->add_option("DIR", newDir, "a new or empty folder")->required();

  // The default "." stays in place when -o is not given, so the pictures go into the current
  // folder.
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
  // KIND is a plain string to the parser; whether such a converter exists is left to Convert.
  convert->add_option("KIND", convertKind, "converter: picture, palette, font, packed, module, ...")
      ->required();
  convert->add_option("SOURCE", convertSource, "its source")->required()->check(CLI::ExistingPath);
  convert->add_option("-o,--output", convertOutput, "file to write")->required();
  // Collects the NAME=VALUE texts unparsed, in the order given, and Convert receives them as they
  // are.
  std::vector<std::string> convertOptions;
  convert
      ->add_option("--option", convertOptions,
                   "a converter option as in the manifest, NAME=VALUE (repeatable): "
                   "--option width=640")
      ->type_name("NAME=VALUE");
  convert->footer("\nConverters and their options:\n" + authoring::ConvertersHelp());

  std::string exportFile, exportTitle, exportContents, exportSources;
  // The export options below are bound to this struct's members, so it reaches Export already
  // filled in. A target that was not asked for keeps its initial value.
  ExportTargets exportTargets;
  CLI::App* exportCommand = app.add_subcommand(
      "export",
      "Writes the issue as a web site (--html), plain text (--text) and an EPUB book (--epub), "
      "the same bytes for the same issue.");
  exportCommand
      ->add_option("FILE", exportFile,
                   "issue file (lumo.prg), or its manifest (issue.toml) to take every article's "
                   "text, title and author from its source")
      ->required()
      ->check(CLI::ExistingPath);
  exportCommand->add_option("--html", exportTargets.html, "folder for the web site");
  exportCommand->add_option("--text", exportTargets.text, "folder for the text files");
  exportCommand->add_option("--epub", exportTargets.epub, "EPUB file to write");
  exportCommand->add_flag("--force", exportTargets.force,
                          "write --html or --text into a folder of an issue's sources");
  // Without --title the string stays empty, and Export receives it that way.
  exportCommand->add_option(
      "--title", exportTitle,
      "the issue's title (default: the manifest's [about] title, else FILE's name)");
  exportCommand
      ->add_option("--contents", exportContents,
                   "the contents (.toml) the issue was built from, for its sections' names")
      ->check(CLI::ExistingFile);
  exportCommand
      ->add_option("--sources", exportSources,
                   "the folder (or manifest) of the issue's sources: every article's text, title "
                   "and author from its source, the manifest's [about]")
      ->check(CLI::ExistingPath);

  std::string libraryDir;
  CLI::App* libraryCommand = app.add_subcommand(
      "library",
      "Checks a library (a folder of issue folders, with an optional library.toml) and prints "
      "its issues in order, with their articles and the faults verify finds.");
  // The parser does not check the folder here; the dispatch asks cli::NotAFolder, which supplies
  // the reason to print. The same holds for search and site.
  libraryCommand->add_option("DIR", libraryDir, "the library's folder")->required();
  libraryCommand->footer(
      "\nlibrary.toml (optional):\n  name = \"the magazine\"\n  [issue.FOLDER]\n"
      "  title = \"...\"  number = 3  date = \"1996-05\"  order = 1\n"
      "Issues with an order come first, by it; the others follow in natural order of their "
      "folders' names.");

  std::string searchDir;
  std::vector<std::string> searchWords;
  CLI::App* searchCommand = app.add_subcommand(
      "search",
      "Finds the articles of a library holding every word given (case and diacritics aside, "
      "word starts matching), best first, with the issue, item, spread and line they stand in.");
  searchCommand->add_option("DIR", searchDir, "the library's folder")->required();
  // A list option after a single one: "search shelf red fox" puts "shelf" in DIR and "red" and
  // "fox" in WORDS. At least one word is required.
  searchCommand->add_option("WORDS", searchWords, "what to find")->required();

  std::string siteDir, siteOutput, siteReader;
  CLI::App* siteCommand = app.add_subcommand(
      "site",
      "Writes a library as a static web site: the shelf (index.html), a page and the HTML "
      "export of each issue, its files for the web reader and the search index; the same bytes "
      "for the same library.");
  siteCommand->add_option("DIR", siteDir, "the library's folder")->required();
  siteCommand->add_option("-o,--output", siteOutput, "the site's folder (replaced whole)")
      ->required();
  siteCommand->add_option("--reader", siteReader,
                          "the web reader's files (the web build's build-web/site), copied "
                          "into the site once for every issue; without it, no reader links");

  // A value means the run ends here with that exit code; without one the parsed values are ready
  // to use.
  if (std::optional<int> code = cli::Parse(app, argc, argv)) return *code;

  // Captures by reference, so it must not outlive main's variables. Neither use below does.
  auto buildOnce = [&] { return Build(manifest, output, allowBroken, allowOutside, verbose); };
  // Finds the folder to watch before the loop starts. A manifest that can't be found therefore
  // ends the run with its error code instead of leaving a loop with nothing to watch.
  if (*build && watch) {
    std::string folder;
    const int found = Reported([&] {
      folder = fs::path(ManifestIn(manifest)).parent_path().string();
      return kOk;
    });
    if (found != kOk) return found;
    // A bare "issue.toml" has an empty parent path, which becomes "."; "may/issue.toml" gives
    // "may". BuildWatching loops without a return, so control does not go on to the dispatch
    // below. Reported wraps each build separately, so that a failed one gives a status and the
    // watching goes on.
    BuildWatching(folder.empty() ? "." : folder, output, [&] { return Reported(buildOnce); });
  }
  // A subcommand tests true when it was the one given, so at most one branch runs and the order of
  // the tests does not matter.
  return Reported([&] {
    if (*list) return List(listFile);
    if (*build) return buildOnce();
    if (*verify) return Verify(verifyFile);
    if (*extract) return Extract(extractFile, extractDir, force);
    if (*fresh) return New(newDir);
    if (*preview) return Preview(previewArticle, previewDir);
    if (*convert) return Convert(convertKind, convertSource, convertOutput, convertOptions);
    if (*exportCommand)
      return Export(exportFile, exportTargets, exportTitle, exportContents, exportSources);
    if (*libraryCommand) {
      // Tested before the library is read, so a wrong folder is reported as bad usage and not as a
      // library with problems.
      if (std::optional<std::string> why = cli::NotAFolder(libraryDir)) {
        Say(libraryDir + ": " + *why);
        return kUsage;
      }
      return Library(libraryDir);
    }
    if (*siteCommand) {
      if (std::optional<std::string> why = cli::NotAFolder(siteDir)) {
        Say(siteDir + ": " + *why);
        return kUsage;
      }
      return Site(siteDir, siteOutput, siteReader);
    }
    if (*searchCommand) {
      if (std::optional<std::string> why = cli::NotAFolder(searchDir)) {
        Say(searchDir + ": " + *why);
        return kUsage;
      }
      std::string query;
      // Joins the words with single spaces and none in front: "red" and "fox" become "red fox",
      // the same query as one quoted argument "red fox".
      for (const std::string& w : searchWords) query += (query.empty() ? "" : " ") + w;
      return SearchLibrary(searchDir, query);
    }
    // Every subcommand declared above has a branch, so this is reached only if one is added
    // without its own.
    return kUsage;
  });
}
