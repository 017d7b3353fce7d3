// A small library: the sample, the demo issue, a damaged copy and a folder library.toml leaves
// unordered; its table, its order and search over it.
#include "library/library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "authoring/demo_issue.h"
#include "authoring/issue_format.h"
#include "library/search.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;

// Checks how a library folder is read, ordered, listed by the command-line tool and searched. The
// fixture writes one folder of issues, reads it into a Library and builds the SearchIndex from
// that, once for the whole suite; its tests share the three through static pointers and only read
// them. The last test goes back to the raw bytes of the sample issue and compares them with the
// index, so the index is checked against the file and not against itself. Natural order and word
// folding are tested without a library.
fs::path SampleIssue() { return testing_support::SampleIssueDir() / "lumo.prg"; }

// Creates the parent folders first, so a caller can name a file in a folder that does not exist
// yet.
void Put(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  WriteBytes(file, bytes);
}

// The folder, library and index live until the last test of the suite, so a test must not change
// them; one that needs another library.toml makes its own TempDir.
class SmallLibrary : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    const fs::path d = dir_->path();
    const std::vector<uint8_t> sample = ReadBytes(SampleIssue());
    Put(d / "sample" / "lumo.prg", sample);
    fs::create_directories(d / "demo");
    authoring::WriteDemoIssue(d / "demo", false);
    // Cut short: the directory is there, the entries past the cut are not.
    Put(d / "damaged" / "LUMO.PRG", std::vector<uint8_t>(sample.begin(), sample.begin() + 4000));
    // Written before extra9, so the order of creation cannot pass for natural order. The file
    // names differ in case, and each must still be recognised as an issue.
    Put(d / "extra10" / "Lumo.Prg", sample);
    Put(d / "extra9" / "lumo.prg", sample);
    // Has no issue file, so the library counts five issues and not six.
    fs::create_directories(d / "no-issue");
    // Covers a number given as an integer and as a string, an issue without a title, and two
    // folders with no table at all.
    WriteText(d / "library.toml",
              "name = \"Lumo\"\n"
              "[issue.sample]\ntitle = \"Numer próbny\"\nnumber = 1\ndate = 1996-05-01\norder = 1\n"
              "[issue.demo]\ntitle = \"Demo\"\nnumber = \"2/96\"\norder = 2\n"
              "[issue.damaged]\norder = 3\n");
    lib_ = new library::Library(library::ReadLibrary(d));
    index_ = new library::SearchIndex(library::BuildSearchIndex(*lib_));
  }
  // Freed in the reverse order of their making.
  static void TearDownTestSuite() {
    delete index_;
    delete lib_;
    delete dir_;
  }
  static inline TempDir* dir_ = nullptr;
  static inline library::Library* lib_ = nullptr;
  static inline library::SearchIndex* index_ = nullptr;
};

TEST_F(SmallLibrary, IssuesInTheTomlsOrderThenNaturalOrderDamagedOneKept) {
  const library::Library& lib = *lib_;
  EXPECT_EQ(lib.name, "Lumo");
  ASSERT_EQ(lib.issues.size(), 5u);
  const char* folders[] = {"sample", "demo", "damaged", "extra9", "extra10"};
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(lib.issues[k].folder, folders[k]);
  EXPECT_EQ(lib.issues[0].title, "Numer próbny");
  EXPECT_EQ(lib.issues[0].number, "1");
  EXPECT_EQ(lib.issues[0].date, "1996-05-01");
  EXPECT_EQ(lib.issues[1].number, "2/96");
  // Without a title in library.toml the folder's name stands in.
  EXPECT_EQ(lib.issues[3].title, "extra9");
  EXPECT_EQ(lib.issues[4].file.filename(), "Lumo.Prg");
  for (size_t k : {0, 1, 3, 4}) EXPECT_FALSE(lib.issues[k].Damaged()) << folders[k];
  EXPECT_TRUE(lib.issues[2].Damaged());
  EXPECT_GT(lib.issues[0].model.articles.size(), 20u);
}

TEST(NaturalOrder, NumbersByValueLettersWithoutCase) {
  // Plain text order would put "10" before "2" and "B" before "a". In "x1y2" and "x1y10" the first
  // numbers are equal, so the second pair decides, 2 before 10.
  const std::pair<const char*, const char*> before[] = {
      {"2", "10"}, {"issue2", "issue10"}, {"a", "B"}, {"007", "8"}, {"x1y2", "x1y10"}, {"a", "a1"}};
  for (auto [a, b] : before) {
    EXPECT_TRUE(library::NaturalLess(a, b)) << a << " < " << b;
    // The reverse must be false as well, or a comparison that says true to everything would pass.
    EXPECT_FALSE(library::NaturalLess(b, a)) << b << " < " << a;
  }
}

TEST_F(SmallLibrary, ToolPrintsTheTableAndSaysWhyTheDamagedIssueIs) {
  const testing_support::CommandResult r =
      RunTool("lumo-issue", {"library", dir_->path().string()});
  // One damaged issue makes the exit code 1, though the whole table is still printed.
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.out.find("Lumo: 5 issues\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1. sample: \"Numer próbny\", no. 1, 1996-05-01, 25 articles, sound\n"),
            std::string::npos)
      << r.out;
  // The damaged issue has no number or date in library.toml, and its line leaves both out. The
  // match ends at "record", so the wording of the reason may change.
  EXPECT_NE(r.out.find("3. damaged: \"damaged\", 0 articles, damaged: record"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("1 damaged issue\n"), std::string::npos) << r.out;

  TempDir bad;
  Put(bad / "a" / "lumo.prg", ReadBytes(SampleIssue()));
  WriteText(bad / "library.toml", "[issue.a]\nordre = 1\n");
  const testing_support::CommandResult typo =
      RunTool("lumo-issue", {"library", bad.path().string()});
  EXPECT_EQ(typo.exitCode, 1);
  EXPECT_NE(typo.err.find("library.toml:2:1: issue.a has no key \"ordre\""), std::string::npos)
      << typo.err;
  WriteText(bad / "library.toml", "[issue.b]\norder = 1\n");
  const testing_support::CommandResult missing =
      RunTool("lumo-issue", {"library", bad.path().string()});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.out.find("! library.toml: issue.b: no folder b holding lumo.prg"),
            std::string::npos)
      << missing.out;
}

TEST_F(SmallLibrary, SearchFindsWordsAuthorsAndWordsWithoutDiacritics) {
  struct Case {
    const char* query;
    const char* title;  // of the first result, in the sample
    // Null where the context is not checked.
    const char* context;
  };
  const Case cases[] = {
      {"zegarmistrz", "Kino: Zegarmistrz z Wydm", "Kino: Zegarmistrz z Wydm"},  // the title
      {"SOWA", "Kino: Zegarmistrz z Wydm", "Kino: Zegarmistrz z Wydm"},         // its author
      {"zebatek", "Kino: Zegarmistrz z Wydm", "zębatek."},  // "zębatek" in the text
      {"ZĘBAT", "Kino: Zegarmistrz z Wydm", "zębatek."},    // a word's start, upper case
      {"pozytywce", "Kino: Zegarmistrz z Wydm", nullptr},
  };
  for (const Case& c : cases) {
    const std::vector<library::SearchResult> found = library::Search(*index_, c.query);
    ASSERT_FALSE(found.empty()) << c.query;
    // Equal copies come in the library's order, so the first result is from "sample" and not from
    // an extra folder.
    EXPECT_EQ(index_->issues[found[0].issue].folder, "sample") << c.query;
    EXPECT_EQ(found[0].title, c.title) << c.query;
    if (c.context) {
      EXPECT_EQ(found[0].context, c.context) << c.query;
    }
    EXPECT_GE(found[0].item, 1);
    EXPECT_LE(found[0].item, 118);
  }
  // The same issue three times more in the library: each copy found, in the library's order.
  const std::vector<library::SearchResult> copies = library::Search(*index_, "zegarmistrz");
  // The copies are in sample, extra9 and extra10; the damaged one has no articles to find.
  ASSERT_EQ(copies.size(), 3u);
  EXPECT_EQ(index_->issues[copies[1].issue].folder, "extra9");
  EXPECT_EQ(index_->issues[copies[2].issue].folder, "extra10");
  // Title over text: the article named for the word comes before those that only mention it.
  const std::vector<library::SearchResult> sowa = library::Search(*index_, "sowa");
  ASSERT_GE(sowa.size(), 2u);
  EXPECT_GE(sowa[0].score, sowa.back().score);
  // A result needs every word of the query, so one unknown word empties the list. A query of
  // punctuation alone holds no words and finds nothing, not everything.
  EXPECT_TRUE(library::Search(*index_, "zegarmistrz nieistniejące").empty());
  EXPECT_TRUE(library::Search(*index_, " ,. ").empty());
}

TEST(SearchWords, FoldedAsTheSiteFoldsThem) {
  // Unicode has no decomposition for "ł", so dropping combining marks alone would not turn it into
  // "l". "ß" becomes two letters, and the hyphen in "3-D" splits it into two words.
  EXPECT_EQ(library::FoldedWords("Zażółć GĘŚLĄ jaźń, Straße 3-D!"),
            (std::vector<std::string>{"zazolc", "gesla", "jazn", "strasse", "3", "d"}));
}

// Every line the index holds stands, word for word, on a reader's line of the page its spread
// shows first, whether the article's lines were joined into paragraphs or kept.
TEST_F(SmallLibrary, EachIndexedLineStandsOnTheSpreadItNames) {
  const std::vector<uint8_t> file = ReadBytes(SampleIssue());
  const authoring::DirectoryView d = authoring::ReadDirectory(file);
  const library::Issue& sample = lib_->issues[0];
  int checked = 0, later = 0;
  for (const library::SearchArticle& a : index_->articles) {
    // Only issue 0 is compared, as the bytes read above are that issue's file.
    if (a.issue != 0) continue;
    const auto it = std::find_if(sample.model.articles.begin(), sample.model.articles.end(),
                                 [&](const export_::Article& m) { return m.item == a.item; });
    ASSERT_NE(it, sample.model.articles.end());
    const authoring::RecordView* r = authoring::FindRecord(d, it->entry);
    ASSERT_NE(r, nullptr);
    const std::span<const uint8_t> bytes = authoring::RecordData(file, *r);
    for (const library::SearchLine& l : a.lines) {
      const std::vector<std::string> words = library::FoldedWords(l.text);
      ASSERT_FALSE(words.empty());
      // The spread's two pages as text: k - 1 and k (0 and 1 for spread 1), hyphenated words
      // joined; the last word may go on past the spread.
      std::string text;
      // Spreads overlap by a page: spread 1 covers pages 0 and 1, spread 2 pages 1 and 2.
      for (int row = (l.spread - 1) * authoring::kArticlePageLines;
           row < (l.spread + 1) * authoring::kArticlePageLines; ++row) {
        // Lines stand kArticleLineBytes apart, but only the first kArticleColumns bytes of each
        // are read as text. The last line may be cut short by the end of the record, hence the min
        // below.
        const size_t at = static_cast<size_t>(row) * authoring::kArticleLineBytes;
        if (at >= bytes.size()) break;
        std::string line;
        for (size_t k = at; k < std::min(bytes.size(), at + authoring::kArticleColumns); ++k)
          authoring::AppendUtf8(line, authoring::FromCp852(bytes[k]));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // A line ending in a hyphen runs straight into the next, so "zę-" and "batek" give
        // "zębatek"; other lines are parted by a space.
        if (!text.empty() && text.back() == '-') {
          text.pop_back();
        } else {
          text += ' ';
        }
        text += line;
      }
      const std::vector<std::string> spread = library::FoldedWords(text);
      // With start set, a word of the spread need only be the beginning of w: "zegar" at the foot
      // of the page is enough for "zegarmistrz". Otherwise the two must be equal.
      auto has = [&](const std::string& w, bool start) {
        return std::any_of(spread.begin(), spread.end(), [&](const std::string& s) {
          return start ? w.compare(0, s.size(), s) == 0 : s == w;
        });
      };
      bool there = true;
      for (size_t w = 0; w < words.size(); ++w)
        there = there && has(words[w], w + 1 == words.size());
      EXPECT_TRUE(there) << a.title << ": spread " << l.spread << ": " << l.text;
      ++checked;
      later += l.spread > 1;
    }
  }
  // An empty index would pass the loop without a single check; these floors rule that out, and the
  // second makes sure that spreads after the first are covered too.
  EXPECT_GT(checked, 500);
  EXPECT_GT(later, 50);
}

}  // namespace
