// lumo-issue export, run from outside on the sample issue and on broken issues made in code.
#include "export/export.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/demo_issue.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteBytes;

// Takes the file's bytes as they are, with no newline or encoding conversion, so it serves for the
// zipped book and the font as well as for text.
std::string Slurp(const fs::path& p) {
  std::vector<uint8_t> b = ReadBytes(p);
  return {b.begin(), b.end()};
}

fs::path SampleIssue() { return testing_support::SampleIssueDir() / "lumo.prg"; }

// Words as a reader sees them: runs of letters and digits, whatever the punctuation between.
std::vector<std::string> Words(std::string_view utf8) {
  std::vector<std::string> out;
  std::string word;
  // Works on code points, not bytes: a Polish letter takes two bytes in UTF-8, and a test on
  // single bytes would split words in the middle.
  for (char32_t c : authoring::DecodeUtf8(utf8, "words")) {
    // From 0xC0 up to 0x1FFF everything counts as a letter except the multiplication and division
    // signs, 0xD7 and 0xF7. Dashes and curly quotes lie at 0x2000 and above, so they end a word:
    // "wyniesie”, ale" gives "wyniesie" and "ale".
    const bool letter = (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'z') ||
                        (c >= U'A' && c <= U'Z') ||
                        (c >= 0xC0 && c < 0x2000 && c != 0xD7 && c != 0xF7);
    if (letter) {
      // Appends the character unchanged, so case and accents still count when two lists are
      // compared.
      authoring::AppendUtf8(word, c);
    } else if (!word.empty()) {
      // Reached only with a word in hand, so a run of several separators, such as a quote, a comma
      // and a space, adds no empty words.
      out.push_back(word);
      word.clear();
    }
  }
  // A text that ends in a letter has no separator to push its last word.
  if (!word.empty()) out.push_back(word);
  return out;
}

// The text of markup: tags dropped, the four entities the export writes read back.
std::string TextOf(std::string markup) {
  // A space takes the place of each tag, or the words on either side of a line break or a
  // paragraph end would run together.
  markup = std::regex_replace(markup, std::regex("<[^>]*>"), " ");
  // The ampersand must come last: "&amp;lt;" stands for the text "&lt;", and reading "&amp;" back
  // first would turn it into "<".
  for (auto [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}})
    markup = std::regex_replace(markup, std::regex(entity), c);
  return markup;
}

// What lies between `open` and the next `close`.
std::string Between(const std::string& s, const std::string& open, const std::string& close) {
  // Takes the first occurrence of the opening text. When it is absent the result is empty, which
  // then fails the comparison with a title or a list of words.
  size_t from = s.find(open);
  if (from == std::string::npos) return {};
  from += open.size();
  // The closing text is sought from the end of the opening one, and the first found ends the
  // piece, so an element of the same name nested inside would cut it short. With no closing text
  // the piece runs to the end of the string.
  return s.substr(from, s.find(close, from) - from);
}

// An article of the index: its menu line split as the menu shows it.
struct IndexArticle {
  // The entry is the name in the issue's directory; its part before the dot names the exported
  // page, text and chapter.
  std::string entry, title, author;
};
// Reads the issue through the authoring library rather than through the export, so the expected
// titles and authors don't come from the code under test. The issue must have an artspis.dat; an
// index that can't be parsed throws from value().
std::vector<IndexArticle> IndexArticles(const std::vector<uint8_t>& issue) {
  const authoring::DirectoryView d = authoring::ReadDirectory(issue);
  const std::optional<authoring::Contents> c = authoring::ContentsFromIndex(
      authoring::RecordData(issue, *authoring::FindRecord(d, "artspis.dat")));
  std::vector<IndexArticle> out;
  for (const authoring::ContentsSection& s : c.value().sections)
    for (const authoring::ContentsArticle& a : s.articles)
      out.push_back({a.entry, a.title, a.author});
  return out;
}

// Runs the command through the system shell, so paths in it need their own quotes. Both output
// streams go to one file, read back before the temporary folder goes out of scope. A command the
// shell can't find comes back as 127, and one ended by a signal as -1; both fail a test that
// expects 0.
int Shell(const std::string& command, std::string* output = nullptr) {
  TempDir io;
  const int status = std::system((command + " >" + (io / "out").string() + " 2>&1").c_str());
  if (output) *output = Slurp(io / "out");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The entries of a zip archive in order, with their bytes and whether they are compressed.
struct ZipEntry {
  std::string name, bytes;
  bool stored;
};
// Keeps the archive's own order, which the mimetype checks rely on. A file that can't be opened as
// a zip throws and so fails the calling test.
std::vector<ZipEntry> ReadZip(const fs::path& path) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!z) throw std::runtime_error("not a zip archive: " + path.string());
  std::vector<ZipEntry> out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    // The size is the uncompressed one, and opening with no flags inflates on reading, so the
    // buffer ends up with the entry's real content whichever way it is packed.
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(z, i, 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    out.push_back({st.name, bytes, st.comp_method == ZIP_CM_STORE});
  }
  zip_close(z);
  return out;
}

// Keys are paths relative to the folder, with forward slashes, and the map sorts them. Two exports
// in different places can therefore be compared directly, whatever order the file system lists
// them in.
std::map<std::string, std::string> FilesUnder(const fs::path& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[fs::relative(e.path(), dir).generic_string()] = Slurp(e.path());
  return out;
}

// The sample issue exported three ways once, and extracted, for all the tests below.
class SampleExport : public testing::Test {
 protected:
  // Runs once before the fixture's tests, as exporting and extracting for each of them would
  // repeat the same work. The tests must leave these files alone, since they share them.
  static void SetUpTestSuite() {
    ASSERT_TRUE(fs::exists(SampleIssue())) << "the build makes " << SampleIssue();
    dir_ = new TempDir;
    // The result is stored and not checked here; the first test below asserts the exit code and
    // prints the tool's output if it is wrong.
    exported_ = new testing_support::CommandResult(Export(dir_->path() / "out"));
    auto ex = RunTool("lumo-issue", {"extract", SampleIssue().string(), (*dir_ / "src").string()});
    ASSERT_EQ(ex.exitCode, 0) << ex.err;
  }
  // When the sample issue is missing, set-up stops before either object is made; both pointers are
  // then null and deleting them does nothing.
  static void TearDownTestSuite() {
    delete exported_;
    delete dir_;
  }
  // The three outputs go under one folder and nothing else in the arguments varies, so a second
  // call with another folder must give the same tree.
  static testing_support::CommandResult Export(const fs::path& to) {
    return RunTool(
        "lumo-issue",
        {"export", SampleIssue().string(), "--html", (to / "html").string(), "--text",
         (to / "text").string(), "--epub", (to / "issue.epub").string(), "--contents",
         (fs::path(LUMO_SOURCE_DIR) / "sample" / "contents.toml").string(), "--title", "Lumo"});
  }
  // Must name the same folder that SetUpTestSuite hands to Export.
  static fs::path Out() { return dir_->path() / "out"; }

  // Static because a new fixture object is made for each test, while these have to last through
  // the whole suite.
  static TempDir* dir_;
  static testing_support::CommandResult* exported_;
};
TempDir* SampleExport::dir_ = nullptr;
testing_support::CommandResult* SampleExport::exported_ = nullptr;

TEST_F(SampleExport, EveryArticleHasItsTitleAuthorAndTheWordsExtractGives) {
  ASSERT_EQ(exported_->exitCode, 0) << exported_->out << exported_->err;
  const std::vector<IndexArticle> articles = IndexArticles(ReadBytes(SampleIssue()));
  // Fixes the number of articles, so that an index read as empty can't let the loop below pass
  // without checking anything.
  ASSERT_EQ(articles.size(), 25u);
  // The chapters are looked up by name here, so the archive's order is dropped; the book test
  // below checks that.
  const std::map<std::string, std::string> book = [] {
    std::map<std::string, std::string> m;
    for (const ZipEntry& e : ReadZip(Out() / "issue.epub")) m[e.name] = e.bytes;
    return m;
  }();
  const std::string contents = Slurp(Out() / "html" / "index.html");
  const std::string index = Slurp(Out() / "text" / "index.txt");
  for (const IndexArticle& a : articles) {
    SCOPED_TRACE(a.entry);
    const std::string stem = a.entry.substr(0, a.entry.find('.'));
    std::string source = Slurp(dir_->path() / "src" / a.entry);
    // The extracted text's "~~~" lines are directions to the builder, not text.
    source = std::regex_replace(source, std::regex("(^|\n)~~~[^\n]*"), "$1");
    const std::vector<std::string> words = Words(source);
    // Guards the comparisons that follow: two empty lists of words would be equal and prove
    // nothing.
    ASSERT_GT(words.size(), 10u);

    const std::string page = Slurp(Out() / "html" / (stem + ".html"));
    // Titles and authors are compared exactly, punctuation included, while the body is compared as
    // words, because the export may change its punctuation.
    EXPECT_EQ(TextOf(Between(page, "<h1>", "</h1>")), a.title);
    EXPECT_EQ(TextOf(Between(page, "<p class=\"author\">", "</p>")), a.author);
    EXPECT_EQ(Words(TextOf(Between(page, "<div class=\"text\">", "</div>"))), words) << "html";
    // The title is searched for in the raw markup, so this form of the check suits titles without
    // characters that need escaping. The broken issue further down covers those.
    EXPECT_NE(contents.find("href=\"" + stem + ".html\">" + a.title + "</a>"), std::string::npos);

    const std::string text = Slurp(Out() / "text" / (stem + ".txt"));
    // Searching backwards from position 0 can match at the start alone, so this asks whether the
    // file begins with title, author and an empty line.
    EXPECT_EQ(text.rfind(a.title + "\n" + a.author + "\n\n", 0), 0u) << text.substr(0, 80);
    // Skips the title, the author and two of the three line breaks; the one left over is no letter
    // and Words passes over it.
    EXPECT_EQ(Words(text.substr(a.title.size() + a.author.size() + 2)), words) << "text";
    EXPECT_NE(index.find(a.title + " – " + a.author + " (" + stem + ".txt)"), std::string::npos);

    // A missing chapter becomes an empty string, so the checks below report it under the article's
    // name instead of at() throwing and ending the test.
    const std::string chapter =
        book.count("EPUB/" + stem + ".xhtml") ? book.at("EPUB/" + stem + ".xhtml") : "";
    EXPECT_EQ(TextOf(Between(chapter, "<h1>", "</h1>")), a.title);
    EXPECT_EQ(TextOf(Between(chapter, "<p class=\"author\">", "</p>")), a.author);
    EXPECT_EQ(Words(TextOf(Between(chapter, "<div class=\"text\">", "</div>"))), words) << "epub";
  }
}

TEST_F(SampleExport, SiteLinksResolvePicturesHaveAltAndPagesParse) {
  const fs::path site = Out() / "html";
  // Gathered from the whole site before the links are followed, since a link may lead to an id on
  // a page that comes later in the order.
  std::map<std::string, std::set<std::string>> ids;  // page -> its ids
  const std::regex idAttr("\\sid=\"([^\"]*)\"");
  for (const auto& [name, body] : FilesUnder(site))
    for (std::sregex_iterator i(body.begin(), body.end(), idAttr), end; i != end; ++i)
      ids[name].insert((*i)[1]);

  int links = 0, images = 0;
  // The first group holds the target of an href or src, the second that of a url() in a
  // stylesheet; one match fills just one of them.
  const std::regex ref("(?:href|src)=\"([^\"]*)\"|url\\(([^)]*)\\)");
  for (const auto& [name, body] : FilesUnder(site)) {
    // Picture bytes are no markup and could match the patterns by accident.
    if (name.ends_with(".png")) continue;
    SCOPED_TRACE(name);
    for (std::sregex_iterator i(body.begin(), body.end(), ref), end; i != end; ++i, ++links) {
      const std::string target = (*i)[1].matched ? (*i)[1].str() : (*i)[2].str();
      // "page.html#part" gives "page.html". A bare "#part" gives an empty name and is refused
      // below, so links within a page must name the page too.
      const std::string file = target.substr(0, target.find('#'));
      // A colon would mean a scheme such as http, a leading slash or ".." a path out of the
      // folder. Without them the site can be copied anywhere and opened from disk.
      EXPECT_TRUE(!file.empty() && file.find(':') == std::string::npos && file[0] != '/' &&
                  file.find("..") == std::string::npos && fs::is_regular_file(site / file))
          << target;
      if (target.find('#') != std::string::npos) {
        // A page with no ids gets an empty set from the lookup, so the link to it fails here as it
        // should.
        EXPECT_TRUE(ids[file].count(target.substr(target.find('#') + 1))) << target;
      }
    }
    const std::regex img("<img\\b[^>]*>");
    // The alternative text must have at least one character; an empty alt attribute doesn't match.
    for (std::sregex_iterator i(body.begin(), body.end(), img), end; i != end; ++i, ++images)
      EXPECT_TRUE(std::regex_search(i->str(), std::regex("\\salt=\"[^\"]+\""))) << i->str();
    if (name.ends_with(".html")) {
      EXPECT_NE(body.find("<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"pl\""),
                std::string::npos);
      EXPECT_EQ(body.find("<script"), std::string::npos);
    }
  }
  // A floor that shows the pattern still finds links; if the markup changed its quoting, the loop
  // would pass on nothing.
  EXPECT_GT(links, 100);
  EXPECT_EQ(images, 2 + 6);  // both title pictures, six section pictures

  // The issue's font as a web font, readable by a font library.
  std::string family;
  // The format has no line break in it, so the output is the family name alone and can be compared
  // whole.
  EXPECT_EQ(Shell("fc-scan --format '%{family}' '" + (site / "font.ttf").string() + "'", &family),
            0);
  EXPECT_EQ(family, "Lumo Issue");

  std::string files;
  for (const auto& e : fs::directory_iterator(site))
    if (e.path().extension() == ".html") files += " '" + e.path().string() + "'";
  std::string report;
  // tidy exits with 1 on warnings and 2 on errors, so 0 means that it found neither in the pages.
  EXPECT_EQ(Shell("tidy -e -q" + files, &report), 0) << report;
}

TEST_F(SampleExport, BookIsAZipWithMimetypeFirstListingEveryChapterAndPassesEpubcheck) {
  const std::vector<ZipEntry> book = ReadZip(Out() / "issue.epub");
  ASSERT_FALSE(book.empty());
  EXPECT_EQ(book[0].name, "mimetype");
  EXPECT_EQ(book[0].bytes, "application/epub+zip");
  // Stored, its bytes can be read without inflating. The check below takes 28 bytes, 8 of name and
  // 20 of type, so it also fails if an extra field is put between them.
  EXPECT_TRUE(book[0].stored);
  // The local header's name follows at 30: the bytes a reading system sniffs.
  EXPECT_EQ(Slurp(Out() / "issue.epub").substr(30, 28), "mimetypeapplication/epub+zip");
  // Stays empty if the book has no package document, and then the searches below fail.
  std::string package;
  for (const ZipEntry& e : book)
    if (e.name == "EPUB/package.opf") package = e.bytes;
  for (const IndexArticle& a : IndexArticles(ReadBytes(SampleIssue()))) {
    const std::string stem = a.entry.substr(0, a.entry.find('.'));
    // The chapter has to be in the package twice: in the manifest by file name, and in the reading
    // order by the id made of "a-" and the stem.
    EXPECT_NE(package.find("href=\"" + stem + ".xhtml\""), std::string::npos) << stem;
    EXPECT_NE(package.find("<itemref idref=\"a-" + stem + "\"/>"), std::string::npos) << stem;
  }
  EXPECT_NE(package.find("<dc:language>pl</dc:language>"), std::string::npos);
  EXPECT_NE(package.find("properties=\"cover-image\""), std::string::npos);

  std::string report;
  // Needs java and the epubcheck jar at this path on the machine; without them the exit code isn't
  // 0 and the report says why.
  EXPECT_EQ(
      Shell("java -jar /usr/share/java/epubcheck.jar '" + (Out() / "issue.epub").string() + "'",
            &report),
      0)
      << report;
}

// The time of the run, the output path or an unstable order getting into any file would show here,
// as the two runs differ in time and folder.
TEST_F(SampleExport, SecondExportIsByteIdentical) {
  TempDir again;
  auto second = Export(again.path());
  ASSERT_EQ(second.exitCode, 0) << second.err;
  const auto first = FilesUnder(Out()), next = FilesUnder(again.path());
  // 25 pages, 25 texts, two indexes and the book already make 53 files, so a tree that lost a
  // whole format falls below this.
  EXPECT_GT(first.size(), 50u);
  ASSERT_EQ(first.size(), next.size());
  // Compared inside EXPECT_TRUE so that a failure names the file and doesn't print the whole of
  // it, which may be a picture or the book.
  for (const auto& [name, bytes] : first) EXPECT_TRUE(next.at(name) == bytes) << name;
}

// The source's words as the editor wrote them, without what only tells the builder how to lay
// them out: "~~~" lines, a heading's "=", a line-ending backslash.
std::vector<std::string> SourceWords(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    // Splits at white space only, so punctuation stays on the word. That is what lets the
    // comparison notice a changed quote or dash, which Words would ignore.
    std::vector<std::string> w{std::istream_iterator<std::string>(words), {}};
    // The test for an empty line comes first, because the next one looks at the first word.
    if (w.empty() || w[0].rfind("~~~", 0) == 0) continue;
    // Only a "=" standing alone at the start goes; this may leave the line empty, hence the check
    // below.
    if (w[0] == "=") w.erase(w.begin());
    // "koniec\" becomes "koniec". A backslash standing alone becomes an empty word, which the loop
    // below leaves out.
    if (!w.empty() && w.back().back() == '\\') w.back().pop_back();
    for (std::string& word : w)
      if (!word.empty()) out.push_back(word);
  }
  return out;
}

// Splits the exported text by the same rule as SourceWords, without its line directions, so the
// two lists can be compared word for word.
std::vector<std::string> Split(const std::string& text) {
  std::istringstream words(text);
  return {std::istream_iterator<std::string>(words), {}};
}

// From its manifest, every article is the editor's own text; from lumo.prg alone the Polish
// typography comes back by rule.
TEST(Export, SampleFromSourcesKeepsTheEditorsWordsAndFromTheIssueFileRestoresTypography) {
  const fs::path sample = fs::path(LUMO_SOURCE_DIR) / "sample";
  TempDir dir;
  // The "s" texts come from the manifest and its sources. Below, "f" is made from the issue file
  // alone and "v" from the issue file with the sources folder named.
  auto fromSources = RunTool(
      "lumo-issue", {"export", (sample / "issue.toml").string(), "--text", (dir / "s").string(),
                     "--html", (dir / "h").string(), "--epub", (dir / "b.epub").string()});
  ASSERT_EQ(fromSources.exitCode, 0) << fromSources.out << fromSources.err;
  auto fromFile =
      RunTool("lumo-issue", {"export", SampleIssue().string(), "--text", (dir / "f").string()});
  ASSERT_EQ(fromFile.exitCode, 0) << fromFile.out << fromFile.err;

  const authoring::Contents contents = authoring::ReadContents(sample / "contents.toml");
  int articles = 0;
  for (const authoring::ContentsSection& s : contents.sections)
    for (const authoring::ContentsArticle& a : s.articles) {
      SCOPED_TRACE(a.entry);
      ++articles;
      const std::string stem = a.entry.substr(0, a.entry.find('.'));
      const std::string text = Slurp(dir / "s" / (stem + ".txt"));
      const std::string head = a.title + "\n" + a.author + "\n\n";
      // Asserted, not just expected, because the next line cuts the text at the length of this
      // head.
      ASSERT_EQ(text.rfind(head, 0), 0u) << text.substr(0, 80);
      EXPECT_EQ(Split(text.substr(head.size())), SourceWords(Slurp(sample / a.source)));
    }
  // Counted across the sections, so a contents file read as empty can't pass.
  EXPECT_EQ(articles, 25);
  // The built file with its sources beside it says the same.
  auto besides = RunTool("lumo-issue", {"export", SampleIssue().string(), "--sources",
                                        sample.string(), "--text", (dir / "v").string()});
  ASSERT_EQ(besides.exitCode, 0) << besides.out << besides.err;
  // Both the set of file names and the bytes of each must agree.
  EXPECT_TRUE(FilesUnder(dir / "v") == FilesUnder(dir / "s"));

  // Each rule once, in the sample's own sentences.
  const std::string story = Slurp(dir / "f" / "sygnal.txt");
  for (const char* restored : {"że „w weekend to wszystko wyniesie”, ale",
                               "\n— To modem — powiedziała. — Stary", "\n— Do góry, czyli dokąd?"})
    EXPECT_NE(story.find(restored), std::string::npos) << restored;
  std::string all;
  // The index is joined in too, so a hyphen with spaces round it must not remain there either.
  for (const auto& [name, body] : FilesUnder(dir / "f")) all += body;
  EXPECT_EQ(all.find(" - "), std::string::npos);

  // The manifest's [about].
  std::string package;
  for (const ZipEntry& e : ReadZip(dir / "b.epub"))
    if (e.name == "EPUB/package.opf") package = e.bytes;
  for (const char* meta :
       {"<dc:title>Lumo nr 1</dc:title>", "<dc:creator>Ksawery Pióro</dc:creator>",
        "<dc:date>2027-01-04</dc:date>", "<dc:language>pl</dc:language>"})
    EXPECT_NE(package.find(meta), std::string::npos) << meta << "\n" << package;
  // No --title was given in this run, so the title can have come from the manifest.
  EXPECT_NE(Slurp(dir / "h" / "index.html").find("<title>Lumo nr 1 – spis treści</title>"),
            std::string::npos);
  std::string report;
  EXPECT_EQ(
      Shell("java -jar /usr/share/java/epubcheck.jar '" + (dir / "b.epub").string() + "'", &report),
      0)
      << report;
}

// What the book's metadata cannot carry is refused, by the manifest or before anything is
// written.
TEST(Export, AboutRefusesWhatTheBookCannotCarry) {
  const struct {
    const char* about;
    const char* message;
  } cases[] = {
      {"date = \"styczeń\"", "is no date of the form 2027-01-04"},
      {"language = \"po polsku\"", "is no language tag"},
      {"date = 4", "date must be a date"},
      {"editors = [1]", "editors must be strings"},
      {"colour = 3", "[about] has no key \"colour\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.about);
    // Stays empty if nothing is thrown, and then the search for the message fails.
    std::string error;
    try {
      // The smallest manifest around the line under test: one table and one entry. A value of the
      // wrong type or an unknown key can be refused here, other values by CheckMeta; the test
      // accepts either place.
      const authoring::Manifest m = authoring::ParseManifest(
          "[about]\n" + std::string(c.about) + "\n[[entry]]\nname = \"a\"\nfile = \"a\"\n", ".");
      export_::IssueMeta meta;
      meta.title = "Lumo";
      meta.date = m.about.date;
      meta.language = m.about.language;
      meta.editors = m.about.editors;
      export_::CheckMeta(meta);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

// An issue the reader would stop on: what can be exported is, the rest is named, exit 1.
TEST(Export, BrokenIssueExportsWhatItCanAndSaysWhatItSkipped) {
  std::vector<authoring::IssueEntry> entries = authoring::DemoIssueEntries();
  const std::vector<authoring::DemoArticle> articles = authoring::DemoArticles();
  ASSERT_GE(articles.size(), 2u);
  const std::string gone = articles[0].fileName, kept = articles[1].fileName;
  // The index is left as it is and so still lists the removed article, which is the mismatch the
  // export must report.
  std::erase_if(entries, [&](const authoring::IssueEntry& e) {
    return e.name == "szp.raw" || e.name == gone;
  });
  // A title with markup's own characters and a control byte, which the menu shows as a glyph.
  for (authoring::IssueEntry& e : entries) {
    if (e.name != "artspis.dat") continue;
    const std::string title = articles[1].title;
    // The title has to stand in the index byte for byte; the assertion below stops the test before
    // anything is written past the end.
    auto at = std::search(e.data.begin(), e.data.end(), title.begin(), title.end());
    ASSERT_NE(at, e.data.end());
    // Overwrites three bytes in place, so the index keeps its length and layout.
    std::copy_n("<&\x01", 3, at);
  }
  TempDir dir;
  WriteBytes(dir / "broken.prg", authoring::BuildIssue(entries));
  auto r =
      RunTool("lumo-issue",
              {"export", "broken.prg", "--html", "site", "--text", "text", "--epub", "book.epub"},
              dir.path());
  // The exit code is 1 although files were written: a partial export still counts as a failure.
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("skipped: the page frame: the issue has no entry szp.raw"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("skipped: index item"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("the issue has no entry " + gone), std::string::npos) << r.out;
  const std::string keptStem = kept.substr(0, kept.find('.'));
  EXPECT_TRUE(fs::exists(dir / "site" / (keptStem + ".html")));
  EXPECT_TRUE(fs::exists(dir / "text" / (keptStem + ".txt")));
  EXPECT_FALSE(fs::exists(dir / "site" / (gone.substr(0, gone.find('.')) + ".html")));
  EXPECT_FALSE(fs::exists(dir / "site" / "szp.png"));
  const std::string contents = Slurp(dir / "site" / "index.html");
  // The missing article keeps its place in the contents with a note instead of vanishing.
  EXPECT_NE(contents.find("(tekstu brak)"), std::string::npos);
  // The first three bytes come out as "&lt;", "&amp;" and a space for the control byte, then the
  // title goes on from its fourth byte.
  EXPECT_NE(contents.find(">&lt;&amp; " + articles[1].title.substr(3) + "</a>"), std::string::npos)
      << contents;
  // XML 1.0 doesn't allow this character even when escaped, so it must not reach the page.
  EXPECT_EQ(contents.find('\x01'), std::string::npos);
  EXPECT_EQ(ReadZip(dir / "book.epub").front().name, "mimetype");

  testing_support::WriteText(dir / "note.txt", "no issue");
  auto notIssue = RunTool("lumo-issue", {"export", "note.txt", "--html", "nothing"}, dir.path());
  EXPECT_EQ(notIssue.exitCode, 1);
  EXPECT_NE(notIssue.err.find("lumo-issue: note.txt: the file has no readable directory"),
            std::string::npos)
      << notIssue.err;
  // The input is refused before the output folder is made.
  EXPECT_FALSE(fs::exists(dir / "nothing"));

  // Kept to show that naming the input as the output leaves it untouched.
  const std::vector<uint8_t> before = ReadBytes(dir / "broken.prg");
  auto over = RunTool("lumo-issue", {"export", "broken.prg", "--epub", "broken.prg"}, dir.path());
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("broken.prg: a file the export reads; refused"), std::string::npos)
      << over.err;
  EXPECT_TRUE(ReadBytes(dir / "broken.prg") == before);

  auto none = RunTool("lumo-issue", {"export", "broken.prg"}, dir.path());
  // 2 marks a wrong command line, against the 1 given above for input or output that can't be
  // used.
  EXPECT_EQ(none.exitCode, 2);
  EXPECT_NE(none.err.find("lumo-issue: export: give at least one of"), std::string::npos);
}

}  // namespace
