// The contents description and the article index made from it: layout, errors, the way back,
// and the manifest taking its articles from the contents.
#include "authoring/contents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "authoring/manifest.h"
#include "support/support.h"

namespace authoring {
namespace {

// One half of an index record as it is stored: the length byte and the full text after it, not cut
// to that length.
struct Field {
  int length;
  std::string text;  // code page bytes, all 38
};

Field GetField(const std::vector<uint8_t>& index, int record, int which) {
  // A record is 78 bytes, two fields of 1 length byte and 38 characters. `which` is 0 for the
  // title and 1 for the file name. Records count from 0, 17 to a page, so row 9 of page 1 is
  // record 26 and its name field starts at 78 * 26 + 39 = 2067.
  const size_t at = 78 * static_cast<size_t>(record) + 39 * which;
  return {index[at], std::string(index.begin() + at + 1, index.begin() + at + 39)};
}

std::string Cp(std::string_view utf8) {
  std::vector<uint8_t> b = Utf8ToCp852(utf8, "expected");
  return {b.begin(), b.end()};
}

// Pads after the conversion, so that each letter counts as one column. The text may have at most
// 38 columns; with more, the unsigned subtraction would wrap to a huge count.
std::string Padded(std::string_view utf8) {
  std::string s = Cp(utf8);
  return s + std::string(38 - s.size(), ' ');
}

// A section of `n` articles named a1.txt, a2.txt, ... after `prefix`.
ContentsSection Section(const std::string& prefix, int n) {
  // The articles have no source and no row, so they take the rows from 5 downwards in order. With
  // n = 0 the section is an empty page.
  ContentsSection s{prefix, {}};
  for (int i = 1; i <= n; ++i)
    s.articles.push_back({"Tytuł " + std::to_string(i), "Autor",
                          prefix + std::to_string(i) + ".txt", "", std::nullopt});
  return s;
}

TEST(Index, LayoutOfPagesAndRecords) {
  // Seven sections fill the seven pages. Pages 0 to 5 start with 1 to 6 articles, so each page has
  // a different number of blank rows to check.
  Contents c;
  for (int p = 0; p < 6; ++p) {
    std::string prefix = "p0a";
    // Puts the page number into the prefix: p0a, p1a and so on, which gives names like p1a2.txt
    // that differ between pages.
    prefix[1] = static_cast<char>('0' + p);
    c.sections.push_back(Section(prefix, p + 1));
  }
  c.sections.push_back(Section("last", 11));  // page 6 is full with 11
  c.sections[0].articles[0] = {"Słowo wstępne", "Ksawery Pióro", "wstep.txt", "", std::nullopt};
  // A title of 38 columns fits only because there is no author; with one, at least a space would
  // have to come between.
  c.sections[0].articles.push_back({std::string(38, 'T'), "", "dlugi.txt", "", std::nullopt});
  c.sections[1].articles[1].row = 9;  // a gap of three rows after row 5

  const std::vector<uint8_t> index = IndexFromContents(c, "contents.toml");
  ASSERT_EQ(index.size(), kIndexBytes);
  // A row without an article is not zero bytes but a full record with the title "---" and the name
  // "empty", both padded to 38.
  auto blank = [&](int record) {
    Field t = GetField(index, record, 0), n = GetField(index, record, 1);
    return t.length == 38 && n.length == 38 && t.text == Padded("---") && n.text == Padded("empty");
  };
  // Rows 0 to 4 of each page lie under the section picture and never hold an article.
  for (int page = 0; page < 7; ++page)
    for (int row = 0; row < 5; ++row) EXPECT_TRUE(blank(17 * page + row)) << page << ":" << row;

  // Title at the left, author ending at column 38, the name in lower case, all padded.
  Field t = GetField(index, 5, 0), n = GetField(index, 5, 1);
  EXPECT_EQ(t.length, 38);
  // 13 columns of title, 12 spaces and 13 of author make 38.
  EXPECT_EQ(t.text, Cp("Słowo wstępne") + std::string(12, ' ') + Cp("Ksawery Pióro"));
  EXPECT_EQ(n.text, Padded("wstep.txt"));
  EXPECT_EQ(GetField(index, 6, 0).text, std::string(38, 'T'));  // no author: the title alone
  EXPECT_EQ(GetField(index, 6, 1).text, Padded("dlugi.txt"));
  EXPECT_TRUE(blank(7));

  // Page 1: rows 5 and 9, blank between and after.
  EXPECT_EQ(GetField(index, 17 + 5, 1).text, Padded("p1a1.txt"));
  // The article set to row 9 leaves 6 to 8 blank, and nothing follows it down to row 16, the
  // page's last.
  for (int row : {6, 7, 8, 10, 16}) EXPECT_TRUE(blank(17 + row)) << row;
  EXPECT_EQ(GetField(index, 17 + 9, 1).text, Padded("p1a2.txt"));

  // Page 6 ends at record 118, its row 15.
  EXPECT_EQ(GetField(index, 17 * 6 + 15, 1).text, Padded("last11.txt"));
  // 117 counts from 0 and is the same record as 17 * 6 + 15 above. "Autor" takes the last 5
  // columns, so the padded title is cut at 33.
  EXPECT_EQ(GetField(index, 117, 0).text, Padded("Tytuł 11").substr(0, 33) + "Autor");
  EXPECT_EQ(GetField(index, 117, 1).length, 38);
}

TEST(Index, RefusesWhatTheMenuCannotShow) {
  struct Case {
    const char* what;
    Contents contents;
    const char* says;
  };
  // Adds one article after `before` ordinary ones. By default those hold rows 5 and 6 and the
  // added one is the third. Taken by value, so a case can build it in place.
  auto with = [](ContentsArticle a, int before = 2) {
    Contents c{{Section("a", before)}};
    c.sections[0].articles.push_back(std::move(a));
    return c;
  };
  // Numbers behind some cases: 30 columns of title, 8 of author and the space between make 39, one
  // too many. Row 6 is already taken by the second article, so a third can't stand there. The
  // picture row case has no articles before it, so row 4 is wrong by itself and not by its order.
  // Page 6 has one row fewer than the others, hence 11 and not 12.
  const Case cases[] = {
      {"13 on a page", {{Section("a", 13)}}, "room for 12 articles"},
      {"12 on page 6",
       {{Section("a", 0), Section("b", 0), Section("c", 0), Section("d", 0), Section("e", 0),
         Section("f", 0), Section("g", 12)}},
       "room for 11 articles"},
      {"8 sections", {std::vector<ContentsSection>(8)}, "8 sections"},
      {"too long", with({std::string(30, 'x'), "Ola Sowa", "x.txt", "", {}}), "39 columns"},
      {"upper case", with({"T", "", "Pomoc.txt", "", {}}), "lower-case 8.3"},
      {"long base name", with({"T", "", "dlugaszna.txt", "", {}}), "lower-case 8.3"},
      {"long extension", with({"T", "", "a.text", "", {}}), "lower-case 8.3"},
      {"a space", with({"T", "", "a b.txt", "", {}}), "lower-case 8.3"},
      {"a blank marker", with({"T", "", "empty1.txt", "", {}}), "\"empty\""},
      {"a heading marker", with({"T", "", "dzialy.txt", "", {}}), "\"dzial\""},
      {"a picture row", with({"T", "", "x.txt", "", 4}, 0), "section picture"},
      {"rows out of order", with({"T", "", "x.txt", "", 6}), "not below"},
      {"not in the code page", with({"Cena 5€", "", "x.txt", "", {}}), "code page 852"},
  };
  for (const Case& c : cases) {
    try {
      IndexFromContents(c.contents, "spis.toml");
      ADD_FAILURE() << "accepted: " << c.what;
    } catch (const std::runtime_error& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("spis.toml: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << c.what << ": " << what;
    }
  }
  // The message names the article.
  try {
    // The two articles before it make this number 3; the title is 30 columns long, so the author
    // takes it over the limit.
    IndexFromContents(with({"Zbyt długi tytuł tego artykułu", "Ola Sowa", "x.txt", "", {}}), "s");
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("article 3 (\"Zbyt długi tytuł tego artykułu\")"),
              std::string::npos)
        << e.what();
  }
}

TEST(Index, TextFormRoundTrips) {
  const std::string text = R"(
[[section]]
name = "Na początek"

[[section.article]]
title = "„Słowo” wstępne"
author = "Ksawery Pióro"
entry = "wstep.txt"
source = "texts/wstep.txt"

[[section.article]]
title = "Cytat \"z\" ukośnikiem \\"
entry = "cytat.txt"
row = 12

[[section]]

[[section]]
name = "Gry"

[[section.article]]
title = "Tytuł  z  odstępami"
author = "A  B"
entry = "gry.txt"
)";
  const Contents c = ParseContents(text, "spis.toml");
  // The section in the middle has neither name nor articles, but it has to be kept, or the games
  // would move to another page.
  ASSERT_EQ(c.sections.size(), 3u);
  EXPECT_EQ(c.sections[0].articles[1].row, 12);
  EXPECT_EQ(c.sections[0].articles[0].source, "texts/wstep.txt");
  const std::vector<uint8_t> index = IndexFromContents(c, "spis.toml");
  // Fifteen columns: the typographic quotes have become plain ones, and ł and ę are the bytes 0x88
  // and 0xA9.
  EXPECT_EQ(GetField(index, 5, 0).text.substr(0, 15), "\"S\x88owo\" wst\xA9pne");

  // Contents -> text -> contents, and index -> contents -> index.
  EXPECT_EQ(IndexFromContents(ParseContents(FormatContents(c), "again"), "again"), index);
  std::optional<Contents> back = ContentsFromIndex(index);
  ASSERT_TRUE(back);
  // An index has room for seven pages and doesn't tell unused sections from empty ones, so all
  // seven come back, not the three that were written.
  ASSERT_EQ(back->sections.size(), 7u);
  EXPECT_EQ(back->sections[0].articles[0].author, "Ksawery Pióro");
  EXPECT_EQ(back->sections[0].articles[1].row, 12);
  // Row 5 is where the first article goes anyway, so no row is given. The second keeps its 12
  // because a gap lies before it.
  EXPECT_FALSE(back->sections[0].articles[0].row);
  EXPECT_EQ(IndexFromContents(ParseContents(FormatContents(*back), "back"), "back"), index);

  // Index records outside this layout have no contents form.
  auto broken = [&](size_t at, uint8_t value) {
    std::vector<uint8_t> b = index;
    b[at] = value;
    return b;
  };
  // The length byte is at name5 and the name starts at name5 + 1. "wstep.txt" has 9 letters and
  // ends at name5 + 9, so a letter at name5 + 11 leaves a space inside the name.
  const size_t name5 = 78 * 5 + 39;  // the FileName field of record 6, page 0 row 5
  const std::vector<uint8_t> cases[] = {
      std::vector<uint8_t>(index.begin(), index.end() - 1),
      broken(0, 37),                 // a length byte not 38
      broken(name5 + 1, 'W'),        // an upper-case name
      broken(name5 + 11, 'x'),       // a name with a space in it
      broken(78 * 2 + 1, 'x'),       // a blank record with another title
      broken(78 * 2 + 39 + 1, 'a'),  // a record in a picture row
  };
  for (const auto& b : cases) EXPECT_FALSE(ContentsFromIndex(b));
  std::vector<uint8_t> heading = index;
  // Row 10 is blank, between the articles in rows 5 and 12. "dzial" is as long as the "empty" it
  // overwrites, so the field holds just that word and its padding, and the marker alone causes the
  // refusal.
  std::copy_n("dzial", 5, heading.begin() + 78 * 10 + 40);  // page 0 row 10
  EXPECT_FALSE(ContentsFromIndex(heading));
}

TEST(Index, ParseErrorsNamePlace) {
  // An unknown key is reported at the key, a missing entry at the article's heading, and a bad row
  // at its value, column 7 of "row = 17". For the broken heading only the line is fixed, not the
  // wording.
  const std::pair<const char*, const char*> cases[] = {
      {"[[section]]\nnmae = \"x\"\n", "spis.toml:2:1: a section has no key \"nmae\""},
      {"[[section]]\n[[section.article]]\ntitle = \"T\"\n",
       "spis.toml:2:1: article \"T\" needs an entry"},
      {"[[section]]\n[[section.article]]\ntitle = \"T\"\nentry = \"t.txt\"\nrow = 17\n",
       "spis.toml:5:7: row is a page row"},
      {"[[section]\n", "spis.toml:1:"},
  };
  for (const auto& [text, says] : cases) {
    try {
      ParseContents(text, "spis.toml");
      ADD_FAILURE() << text;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()).rfind(says, 0), 0u) << e.what();
    }
  }
}

TEST(Index, ManifestTakesTheArticlesFromTheContents) {
  // The contents file is read when the entries are loaded, not when the manifest is parsed. The
  // steps below rewrite it and load the same manifests again, so their order matters.
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir / "texts");
  testing_support::WriteText(dir / "texts/pomoc.txt", "Strzałki przesuwają pasek.\n");
  testing_support::WriteText(dir / "texts/wstep.txt", "Witamy!\n");
  testing_support::WriteText(dir / "spis.toml", R"(
[[section]]
[[section.article]]
title = "Wstęp"
entry = "wstep.txt"
source = "texts/wstep.txt"
[[section.article]]
title = "Pomoc"
entry = "pomoc.txt"
source = "texts/pomoc.txt"
[[section]]
[[section.article]]
title = "Wstęp raz jeszcze"
entry = "wstep.txt"
source = "texts/wstep.txt"
)");
  // fnt.fnt and ega.pal take any file at hand as their bytes. They stand around the index to show
  // where its articles are put in.
  const Manifest m = ParseManifest(R"(
[[entry]]
name = "fnt.fnt"
file = "spis.toml"
[[entry]]
name = "artspis.dat"
source = "spis.toml"
convert = "index"
options = { articles = true }
[[entry]]
name = "ega.pal"
file = "spis.toml"
)",
                                   dir.path());
  const std::vector<IssueEntry> entries = LoadEntries(m);
  std::vector<std::string> names;
  for (const IssueEntry& e : entries) names.push_back(e.name);
  // The articles follow directly after the index, before the next manifest entry. wstep.txt is
  // listed in two sections but comes once.
  EXPECT_EQ(names, (std::vector<std::string>{"fnt.fnt", "artspis.dat", "wstep.txt", "pomoc.txt",
                                             "ega.pal"}));
  EXPECT_EQ(entries[1].data.size(), kIndexBytes);
  EXPECT_EQ(entries[3].data, ArticleFromText("Strzałki przesuwają pasek.", "t"));

  // Without the option the sources would build nothing: each is refused at its line. Without
  // them the index comes alone.
  Manifest alone = m;
  // A changed copy, so `m` keeps the option for the last part of the test.
  alone.entries[1].options.values.clear();
  try {
    LoadEntries(alone);
    ADD_FAILURE();
  } catch (const ConvertErrors& e) {
    // One message for each source line, the repeated wstep.txt included. The line numbers are
    // those of the article headings, 3 and 12, counted with the empty first line of the raw
    // string.
    ASSERT_EQ(e.messages().size(), 3u) << e.what();
    EXPECT_NE(e.messages()[0].find("spis.toml:3: article \"Wstęp\": source \"texts/wstep.txt\""),
              std::string::npos)
        << e.what();
    EXPECT_NE(e.messages()[2].find("spis.toml:12:"), std::string::npos) << e.what();
    EXPECT_NE(e.messages()[0].find("articles = true"), std::string::npos) << e.what();
  }
  const std::vector<uint8_t> withSources = testing_support::ReadBytes(dir / "spis.toml");
  std::string plain(withSources.begin(), withSources.end());
  // Erases from "source = " to the end of that line, its line feed included, until none is left.
  // This counts on each such line starting with the key and ending in a line feed.
  for (size_t at; (at = plain.find("source = ")) != std::string::npos;)
    plain.erase(at, plain.find('\n', at) + 1 - at);
  testing_support::WriteText(dir / "spis.toml", plain);
  // The two plain entries and the index; without sources the articles are not built.
  EXPECT_EQ(LoadEntries(alone).size(), 3u);
  // The sources have to be back before the next step, or pomoc.txt would not be read at all.
  testing_support::WriteBytes(dir / "spis.toml", withSources);
  testing_support::WriteText(dir / "texts/pomoc.txt", "Zła cena: 5€\n");
  try {
    LoadEntries(m);
    ADD_FAILURE();
  } catch (const std::runtime_error& e) {
    const std::string what = e.what();
    // The message has to lead from the manifest entry to the article and on to the place in its
    // text. The euro sign is column 12, counted in characters.
    EXPECT_NE(what.find("\"artspis.dat\""), std::string::npos) << what;
    EXPECT_NE(what.find("\"pomoc.txt\""), std::string::npos) << what;
    EXPECT_NE(what.find("pomoc.txt:1:12:"), std::string::npos) << what;
  }
}

}  // namespace
}  // namespace authoring

namespace authoring {
namespace {

// The sample issue's contents and texts: they convert, fit the reader, and come back exactly.
TEST(SampleContents, ConvertAndComeBack) {
  const std::filesystem::path contents =
      std::filesystem::path(LUMO_SOURCE_DIR) / "sample/contents.toml";
  ConvertOptions options;
  options.values["articles"] = true;
  // The index and its articles come from two calls that need the same file and options to belong
  // together.
  const std::vector<uint8_t> index = ConvertSource("index", contents, options);
  const std::vector<IssueEntry> articles = IndexArticles(contents, options);
  EXPECT_GE(articles.size(), 20u);
  size_t longest = 0;
  std::vector<std::string> names;
  for (const IssueEntry& a : articles) {
    names.push_back(a.name);
    EXPECT_LE(a.data.size(), kArticleMaxBytes) << a.name;
    // A page is 17 lines of 40 bytes, 680 in all. Twenty full pages are 13598 bytes, as the last
    // line has no CR LF, and the division gives 19; that is why 19 below stands for a text that
    // reaches page 20.
    longest = std::max(longest, a.data.size() / 680);
    std::optional<std::string> text = ArticleToText(a.data);
    ASSERT_TRUE(text) << a.name;
    EXPECT_EQ(ArticleFromText(*text, a.name), a.data) << a.name;
  }
  EXPECT_GE(longest, 19u) << "an article of at least 20 pages";
  // Both names have to be among the articles the contents list.
  for (const char* needed : {"pomoc.txt", "wstep.txt"})
    EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;
  std::optional<Contents> back = ContentsFromIndex(index);
  ASSERT_TRUE(back);
  EXPECT_EQ(IndexFromContents(*back, "back"), index);
}

}  // namespace
}  // namespace authoring
