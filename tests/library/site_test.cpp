// lumo-issue site on a small library: every link resolves, tidy finds nothing, a second run
// writes the same bytes, and the page's search in headless Chromium finds what search here does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "library/library.h"
#include "library/search.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::Tree;
using testing_support::WriteBytes;
using testing_support::WriteText;

fs::path SampleIssue() { return testing_support::SampleIssueDir() / "lumo.prg"; }

void Put(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  WriteBytes(file, bytes);
}

std::string Slurp(const fs::path& p) {
  const std::vector<uint8_t> b = ReadBytes(p);
  return {b.begin(), b.end()};
}

// Runs `command`; its output goes through a file of a fresh folder (tests run side by side).
int Shell(const std::string& command, std::string* output) {
  const TempDir dir;
  const std::string file = (dir / "output.txt").string();
  // Standard error is sent to the file after standard output, so both end up in it.
  const int status = std::system((command + " >" + file + " 2>&1").c_str());
  *output = Slurp(file);
  // system returns a wait status, not an exit code; a command ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What JSON.stringify makes of a string without control characters.
std::string Stringify(const std::string& s) {
  // Bytes of UTF-8 letters pass unchanged, as JSON.stringify leaves them too. Only quotes and
  // backslashes are escaped: a"b becomes "a\"b".
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The library and reader folders are shared by the tests, so they must be left as they are. Their
// paths come from functions because dir_ is null until the suite is set up.
class Site : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path lib = dir_->path() / "library";
    const std::vector<uint8_t> sample = ReadBytes(SampleIssue());
    Put(lib / "sample" / "lumo.prg", sample);
    // The space and the quotes in this name have to survive HTML attributes, URLs and file paths.
    fs::create_directories(lib / "demo \"two\"");
    authoring::WriteDemoIssue(lib / "demo \"two\"", false);
    Put(lib / "damaged" / "LUMO.PRG", std::vector<uint8_t>(sample.begin(), sample.begin() + 4000));
    WriteText(lib / "library.toml", "name = \"Lumo\"\n[issue.sample]\norder = 1\n");
    // The web build's folder as the site takes it: its sample issue in issue/ is left behind.
    const fs::path reader = dir_->path() / "reader";
    Put(reader / "issue" / "lumo.prg", sample);
    WriteText(reader / "index.html", "<!DOCTYPE html><title>reader</title>");
    WriteText(reader / "lumo-web.js", "");
  }
  static void TearDownTestSuite() { delete dir_; }
  static fs::path Library() { return dir_->path() / "library"; }
  static fs::path Reader() { return dir_->path() / "reader"; }
  static inline TempDir* dir_ = nullptr;
};

TEST_F(Site, EveryLinkResolvesTidyIsCleanASecondRunIsTheSame) {
  const fs::path site = dir_->path() / "site", again = dir_->path() / "again";
  for (const fs::path& out : {site, again}) {
    const testing_support::CommandResult r =
        RunTool("lumo-issue",
                {"site", Library().string(), "-o", out.string(), "--reader", Reader().string()});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  }
  const std::vector<std::string> files = Tree(site);
  // The lists must agree before the files are compared pair by pair, or a file of one run might be
  // missing in the other.
  ASSERT_EQ(files, Tree(again));
  for (const std::string& f : files) {
    if (!fs::is_regular_file(site / f)) continue;
    EXPECT_EQ(ReadBytes(site / f), ReadBytes(again / f)) << f;
  }
  EXPECT_FALSE(fs::exists(site / "reader" / "issue"));
  EXPECT_TRUE(fs::exists(site / "issues" / "demo \"two\"" / "lumo.cfg"));
  // The library spells this file LUMO.PRG; the site holds it in lower case, the name the links
  // rely on.
  EXPECT_TRUE(fs::exists(site / "issues" / "damaged" / "lumo.prg"));

  // Links: relative paths, %-escapes undone, query and fragment aside; ?issue= names a folder
  // of the site holding lumo.prg.
  const std::regex link("(?:href|src)=\"([^\"]*)\"");
  // Undoes the HTML escape first and the URL escapes second, the reverse of how an attribute is
  // written: "demo%20%22two%22" gives the folder name with its space and quotes.
  auto unescape = [](const std::string& s) {
    const std::string plain = std::regex_replace(s, std::regex("&amp;"), "&");
    std::string out;
    for (size_t k = 0; k < plain.size(); ++k) {
      // Two more characters must follow the percent sign; the loop's own step and k += 2 then pass
      // all three.
      if (plain[k] == '%' && k + 2 < plain.size()) {
        out += static_cast<char>(std::stoi(plain.substr(k + 1, 2), nullptr, 16));
        k += 2;
      } else {
        out += plain[k];
      }
    }
    return out;
  };
  std::string pages;
  int links = 0, readerLinks = 0;
  for (const std::string& f : files) {
    if (!f.ends_with(".html") || f.starts_with("reader/")) continue;
    // Single quotes for the shell, as one folder name holds double quotes.
    pages += " '" + (site / f).string() + "'";
    const std::string html = Slurp(site / f);
    for (auto m = std::sregex_iterator(html.begin(), html.end(), link); m != std::sregex_iterator();
         ++m) {
      std::string target = unescape((*m)[1].str());
      std::string issue;
      if (size_t q = target.find("?issue="); q != std::string::npos) {
        // The 7 is the length of "?issue=". In "reader/index.html?issue=../issues/sample/#item=5"
        // q is 17 and the hash is at 41, so 41 - 17 - 7 = 17 characters are taken:
        // "../issues/sample/". Without a hash the length is huge and substr takes the rest.
        issue = target.substr(q + 7, target.find('#') - q - 7);
        const fs::path page = (site / f).parent_path() / target.substr(0, q);
        // The issue's path is relative to the reader's page, not to the page that carries the
        // link.
        EXPECT_TRUE(fs::is_regular_file(page.parent_path() / issue / "lumo.prg"))
            << f << ": " << target;
        ++readerLinks;
      }
      target = target.substr(0, target.find_first_of("?#"));
      // Nothing is left of a link that is only a fragment or a query: it points into the same
      // page.
      if (target.empty()) continue;
      EXPECT_TRUE(fs::is_regular_file((site / f).parent_path() / target)) << f << ": " << target;
      ++links;
    }
  }
  // Floors for the counts, so that a pattern matching nothing cannot pass as a site without broken
  // links.
  EXPECT_GT(links, 100);
  EXPECT_GT(readerLinks, 30);
  std::string report;
  // tidy exits with 0 only when it has neither warnings nor errors.
  EXPECT_EQ(Shell("tidy -e -q --warn-proprietary-attributes no" + pages, &report), 0) << report;

  // The shelf names no part of the index: a search fetches them.
  const std::string shelf = Slurp(site / "index.html");
  EXPECT_EQ(shelf.find("search/"), std::string::npos);
  EXPECT_NE(shelf.find("damaged"), std::string::npos);
  EXPECT_NE(Slurp(site / "issues" / "damaged" / "index.html").find("uszkodzony"),
            std::string::npos);
}

TEST_F(Site, SearchInChromiumFindsWhatSearchHereFinds) {
  const fs::path site = dir_->path() / "chromium-site";
  const testing_support::CommandResult r =
      RunTool("lumo-issue",
              {"site", Library().string(), "-o", site.string(), "--reader", Reader().string()});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  // The first query must find something, as its first result is the link the page is expected to
  // show. The others cover case, missing diacritics, two words, no result and a single letter.
  const std::vector<std::string> queries = {"zegarmistrz",   "SOWA", "zebatek", "ZĘBAT dysk",
                                            "nieistniejące", "kurs", "a"};
  std::string list = "[";
  for (const std::string& q : queries) {
    if (list.size() > 1) list += ",";
    list += Stringify(q);
  }
  WriteText(dir_->path() / "queries.json", list + "]");

  // What the page should say, from the same library searched here.
  const library::Library lib = library::ReadLibrary(Library());
  const library::SearchIndex index = library::BuildSearchIndex(lib);
  std::string expected = "[";
  std::string firstHref;
  for (const std::string& q : queries) {
    const std::vector<library::SearchResult> found = library::Search(index, q);
    // Compares addresses, not texts, to tell the first query from the rest.
    if (&q != &queries.front()) expected += ",";
    expected += "[";
    for (size_t k = 0; k < found.size(); ++k) {
      const library::SearchResult& f = found[k];
      const std::string folder = index.issues[f.issue].folder;
      ASSERT_NE(folder, "damaged");  // cut short before its first article
      // As the page writes it: the issue's path starts from the reader's folder, hence
      // "../issues/", and the space and quotes of the demo folder are %-escaped.
      const std::string href = "reader/index.html?issue=../issues/" +
                               (folder == "sample" ? folder : std::string("demo%20%22two%22")) +
                               "/#item=" + std::to_string(f.item) +
                               "&spread=" + std::to_string(f.spread);
      if (&q == &queries.front() && k == 0) firstHref = href;
      if (k) expected += ",";
      // The keys stand in the order the script prints them, without spaces, because the comparison
      // is of text.
      expected += "{\"issue\":" + std::to_string(f.issue) + ",\"item\":" + std::to_string(f.item) +
                  ",\"spread\":" + std::to_string(f.spread) +
                  ",\"score\":" + std::to_string(f.score) + ",\"context\":" + Stringify(f.context) +
                  ",\"href\":" + Stringify(href) + "}";
    }
    expected += "]";
  }
  expected += "]";
  ASSERT_FALSE(library::Search(index, "zegarmistrz").empty());

  std::string out;
  const int code = Shell("node --experimental-websocket '" + std::string(LUMO_SOURCE_DIR) +
                             "/tests/library/site_search.mjs' '" + site.string() + "' '" +
                             (dir_->path() / "queries.json").string() + "'",
                         &out);
  ASSERT_EQ(code, 0) << out;
  // Shell mixes both output streams, so the report is looked up by its opening, from the end, and
  // cut at its line's end.
  const size_t line = out.rfind("{\"before\"");
  ASSERT_NE(line, std::string::npos) << out;
  const std::string got = out.substr(line, out.find('\n', line) - line);
  // Everything before the results: nothing of the index loaded before the search, loaded after it,
  // and the first link shown.
  EXPECT_EQ(got.substr(0, got.find(",\"results\":")),
            "{\"before\":0,\"after\":true,\"shown\":[" + Stringify(firstHref) + "]")
      << got;
  // The 11 is the length of the key with its comma, quotes and colon; the added brace closes the
  // report's outer object.
  EXPECT_EQ(got.substr(got.find(",\"results\":") + 11), expected + "}");
}

}  // namespace

namespace {

// A site replaces its folder whole: never one that holds the library or anything else.
TEST_F(Site, RefusesAFolderHoldingTheLibraryOrOtherFiles) {
  const fs::path other = dir_->path() / "other";
  fs::create_directories(other);
  WriteText(other / "notes.txt", "keep");
  struct Case {
    fs::path output;
    int code;
    const char* says;
  } cases[] = {
      {dir_->path(), 1, "the library is in it"},
      {Library(), 1, "the library is in it"},
      {other, 1, "something other than a site"},
  };
  for (const Case& c : cases) {
    const testing_support::CommandResult r =
        RunTool("lumo-issue", {"site", Library().string(), "-o", c.output.string()});
    EXPECT_EQ(r.exitCode, c.code) << c.output;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // A refusal must come before anything is deleted, so the library and the note are still there.
  EXPECT_TRUE(fs::is_regular_file(Library() / "sample" / "lumo.prg"));
  EXPECT_EQ(Slurp(other / "notes.txt"), "keep");
  const testing_support::CommandResult noReader =
      RunTool("lumo-issue", {"site", Library().string(), "-o", (dir_->path() / "x").string(),
                             "--reader", (dir_->path() / "nowhere").string()});
  // A missing reader folder gives 2, unlike the refusals above, and is noticed before the output
  // folder is made.
  EXPECT_EQ(noReader.exitCode, 2);
  EXPECT_FALSE(fs::exists(dir_->path() / "x"));
}

}  // namespace
