// lumo-issue library and search: a library's issues, in its order, each with its articles and
// its faults; the articles a query finds in them.
#include "library/library.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "commands.h"
#include "library/search.h"
#include "library/site.h"
#include "util/text.h"

// Reads a whole library folder into one Library value and serves three commands from it: a printed
// report, a search and a web site. Each command reads the folder afresh, so no state passes
// between them. The report turns damage into its exit status; the search and the site return
// success whatever the issues' condition. Names and texts taken from the library go through
// EscapeControlBytes before they reach the terminal.
int Library(const std::string& dir) {
  const library::Library lib = library::ReadLibrary(dir);
  const std::string name = util::EscapeControlBytes(lib.name.empty() ? dir : lib.name);
  std::printf("%s: %zu issue%s\n", name.c_str(), lib.issues.size(),
              lib.issues.size() == 1 ? "" : "s");
  size_t damaged = 0;
  for (size_t k = 0; k < lib.issues.size(); ++k) {
    const library::Issue& i = lib.issues[k];
    // Issues are numbered from 1 in the library's order. The number and date are left out when
    // empty, so an issue without them reads "1. FOLDER: "TITLE", 5 articles, sound".
    std::string line = std::to_string(k + 1) + ". " + i.folder + ": \"" + i.title + "\"";
    if (!i.number.empty()) line += ", no. " + i.number;
    if (!i.date.empty()) line += ", " + i.date;
    line += ", " + std::to_string(i.model.articles.size()) + " article" +
            (i.model.articles.size() == 1 ? "" : "s");
    // The first fault stands on the issue's own line, so this relies on Damaged() being true only
    // when faults is not empty.
    line += i.Damaged() ? ", damaged: " + i.faults.front() : ", sound";
    std::printf("%s\n", util::EscapeControlBytes(line).c_str());
    // Starts at 1 because fault 0 is already on the line above: three faults give one on that line
    // and two below it.
    for (size_t f = 1; f < i.faults.size(); ++f)
      std::printf("   ! %s\n", util::EscapeControlBytes(i.faults[f]).c_str());
    damaged += i.Damaged();
  }
  for (const std::string& p : lib.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  if (lib.issues.empty()) std::printf("! no subfolder holds lumo.prg\n");
  if (damaged) std::printf("%zu damaged issue%s\n", damaged, damaged == 1 ? "" : "s");
  // The conditional binds more loosely than ||, so any one of the three conditions gives kProblem.
  // An empty library counts as a problem too.
  return damaged || !lib.problems.empty() || lib.issues.empty() ? kProblem : kOk;
}

int SearchLibrary(const std::string& dir, const std::string& query) {
  const library::Library lib = library::ReadLibrary(dir);
  const library::SearchIndex index = library::BuildSearchIndex(lib);
  const std::vector<library::SearchResult> results = library::Search(index, query);
  for (const library::SearchResult& r : results) {
    // r.issue is a position in index.issues, so a result makes sense only together with the index
    // it was searched in.
    std::string line = index.issues[r.issue].folder + " item " + std::to_string(r.item) +
                       " spread " + std::to_string(r.spread) + ": \"" + r.title + "\"";
    if (!r.author.empty()) line += " (" + r.author + ")";
    line += ": " + r.context;
    std::printf("%s\n", util::EscapeControlBytes(line).c_str());
  }
  // Finding nothing is still a success: it prints "0 found" and returns kOk.
  std::printf("%zu found\n", results.size());
  return kOk;
}

int Site(const std::string& dir, const std::string& output, const std::string& reader) {
  // Checked before the library is read, so a wrong --reader ends the command with nothing written.
  if (!reader.empty() &&
      !std::filesystem::is_regular_file(std::filesystem::path(reader) / "lumo-web.js")) {
    Say("--reader " + reader + ": no lumo-web.js in it (the web build's site folder has one)");
    return kUsage;
  }
  const library::Library lib = library::ReadLibrary(dir);
  // The list of files is made in full before WriteSite gets the output folder, so an exception
  // while making it leaves the output untouched.
  const std::vector<library::SiteFile> files = library::SiteFiles(lib, dir, reader);
  library::WriteSite(files, output, dir);
  size_t articles = 0, damaged = 0;
  for (const library::Issue& i : lib.issues) {
    articles += i.model.articles.size();
    damaged += i.Damaged();
  }
  if (reader.empty())
    std::printf(
        "no reader: the pages link the issues' text; give --reader with the web build's "
        "site folder (build-web/site) to read them in the browser\n");
  std::printf("%s: %zu issues (%zu damaged), %zu articles, %zu files\n",
              util::EscapeControlBytes(output).c_str(), lib.issues.size(), damaged, articles,
              files.size());
  return kOk;
}
