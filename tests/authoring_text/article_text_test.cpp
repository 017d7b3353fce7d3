// Article texts: wrapping and the line rules, the entry's byte form, errors with their place,
// and the way back to editable text.
#include "authoring/article_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "support/support.h"

namespace authoring {
namespace {

// The view carries its length, so a std::string built with an explicit count can pass a NUL
// through; a bare literal would end at its first NUL.
std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The entry's lines with their padding trimmed, after checking its form: every line 38
// characters, CR LF between lines and none after the last.
std::vector<std::string> Lines(const std::vector<uint8_t>& entry) {
  std::vector<std::string> lines;
  // An entry of n full lines takes 40n - 2 bytes, since the last line has no CR LF: three lines
  // make 118, which leaves 38 over. An entry with a shorter last line breaks this rule, so such
  // entries are compared as whole bytes instead of through this helper.
  EXPECT_EQ(entry.size() % 40, 38u) << "size " << entry.size();
  for (size_t at = 0; at < entry.size(); at += 40) {
    std::string line(entry.begin() + at, entry.begin() + at + 38);
    if (at + 38 < entry.size()) {
      EXPECT_EQ(entry[at + 38], '\r');
      EXPECT_EQ(entry[at + 39], '\n');
    }
    // For a line of spaces find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole line
    // is erased. That is why a blank line compares equal to "".
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  return lines;
}

// Expected texts are written in UTF-8 for reading, while entries hold one code page byte a
// character, so each expected line goes through here before it is compared.
std::string Cp(std::string_view utf8) {
  std::vector<uint8_t> b = Utf8ToCp852(utf8, "expected");
  return {b.begin(), b.end()};
}

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// The first list is taken by value, so it can grow here without changing the caller's. This lets a
// table entry join a run of equal lines to a few written out.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(ArticleText, WrapsAndFollowsTheLineRules) {
  // It has 38 characters but 40 bytes in UTF-8 (ś and ó take two each), so it fits only if the
  // width is counted in characters.
  const std::string exact = "Trzydzieści osiem znaków w tym wierszu";  // 38 characters
  struct Case {
    const char* what;
    std::string source;
    std::vector<std::string> lines;  // UTF-8, padding trimmed
  };
  const Case cases[] = {
      {"exactly 38 fits", exact + "\n", {exact}},
      {"one more word wraps", exact + " x\n", {exact, "x"}},
      {"a word longer than a line, with no break, is broken hard with a hyphen",
       "ab " + std::string(45, 'w') + " cd",
       {"ab", std::string(37, 'w') + "-", std::string(8, 'w') + " cd"}},
      {"... at a hyphen of its own first",
       "ab sto-dwadzieścia-kilometrów-na-godzinę-przez-miasto cd",
       {"ab", "sto-dwadzieścia-kilometrów-na-godzinę-", "przez-miasto cd"}},
      {"... else where the patterns allow",
       "Konstantynopolitańczykowianeczkakonstantynopolitańskich",
       {"Konstantynopolitańczykowianeczkakon-", "stantynopolitańskich"}},
      {"lines join, blank lines stay, trailing ones go",
       "Raz dwa\ntrzy   cztery.\n\n\nPięć.\n\n\n",
       {"Raz dwa trzy cztery.", "", "", "Pięć."}},
      {"a one-letter word moves down with the next",
       std::string(35, 'x') + " i psa",
       {std::string(35, 'x'), "i psa"}},
      {"a dash stays with the word before it",
       std::string(31, 'x') + " słowa – dalej",
       {std::string(31, 'x'), "słowa - dalej"}},
      {"... unless it is alone on its line",
       "- w " + std::string(37, '7'),
       {"- w", "  " + std::string(35, '7') + "-", "  77"}},
      {"leading blank line stays", "\nTekst", {"", "Tekst"}},
      {"an indented line starts a paragraph",
       "Raz\n  Dwa trzy\ncztery",
       {"Raz", "  Dwa trzy cztery"}},
      {"dialogue starts a paragraph, dashes become -",
       "Powiedział:\n– Nie — tak… „dobrze”.",
       {"Powiedział:", "- Nie - tak... \"dobrze\"."}},
      {"list items hang",
       "Lista:\n- pierwszy punkt listy, który jest dość długi\n  * drugi",
       {"Lista:", "- pierwszy punkt listy, który jest", "  dość długi", "  * drugi"}},
      {"a backslash ends the line",
       "Ksawery Pióro\\\nredaktor\nnaczelny",
       {"Ksawery Pióro", "redaktor naczelny"}},
      {"a heading is centred",
       "= Rozdział pierwszy\nDalej.",
       {"          Rozdział pierwszy", "Dalej."}},
      {"kept lines as they are",
       "~~~\n  x  =  1;  \n\tkod\n\n~~~\nDalej",
       {"  x  =  1;", "        kod", "", "Dalej"}},
      {"a page break pads to 17 lines",
       "Raz\n~~~ page\nDwa",
       {"Raz", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "Dwa"}},
      {"a page break on a page's first line adds nothing", "~~~ page\nRaz", {"Raz"}},
      {"CR LF source lines, a byte-order mark", "\xEF\xBB\xBFRaz\r\ndwa\r\n", {"Raz dwa"}},
      {"a word that does not fit is hyphenated where the patterns allow",
       std::string(30, 'x') + " przewracaniu stron, (najskromniejszym) pececie",
       {std::string(30, 'x') + " prze-", "wracaniu stron, (najskromniejszym) pe-", "cecie"}},
      {"two letters at least on each side; words with digits or a hyphen stay whole",
       std::string(35, 'x') + " oko\n\n" + std::string(31, 'x') + " BBS-ach 386SX-em",
       {std::string(35, 'x'), "oko", "", std::string(31, 'x'), "BBS-ach 386SX-em"}},
      {"headings are not hyphenated",
       "= Najskromniejszym przewracaniu przewracaniu",
       {"    Najskromniejszym przewracaniu", "             przewracaniu"}},
      {"a heading alone at a page's foot moves to the next page with its text",
       "~~~\n" + Repeat("a\n", 15) + "~~~\n= Tytuł\n\nTekst.",
       Concat(std::vector<std::string>(15, "a"), {"", "", "                Tytuł", "", "Tekst."})},
      {"... not when its text follows on the same page",
       "~~~\n" + Repeat("a\n", 14) + "~~~\n= Tytuł\n\nTekst.",
       Concat(std::vector<std::string>(14, "a"), {"                Tytuł", "", "Tekst."})},
      {"... nor before the editor's own page break",
       "~~~\n" + Repeat("a\n", 16) + "~~~\n= Tytuł\n~~~ page\nTekst.",
       Concat(std::vector<std::string>(16, "a"), {"                Tytuł", "Tekst."})},
  };
  for (const Case& c : cases) {
    std::vector<std::string> expected;
    for (const std::string& l : c.lines) expected.push_back(Cp(l));
    // Lines checks the entry's form as it splits it, so each case also tests the padding and the
    // CR LF, and the comparison sees only the trimmed text.
    EXPECT_EQ(Lines(ArticleFromText(c.source, "t.txt")), expected) << c.what;
  }
}

TEST(ArticleText, EntryBytes) {
  // Every line padded to 38, CR LF between lines only; Polish letters in code page 852.
  std::vector<uint8_t> one = ArticleFromText("Zażółć", "t");
  // Six characters, one byte each in the code page, and 32 spaces make the single line of 38;
  // nothing follows the padding.
  EXPECT_EQ(one, Bytes("Za\xBE\xA2\x88\x86" + std::string(32, ' ')));

  std::vector<uint8_t> two = ArticleFromText("a\n\nb\n", "t");
  // The blank line between a and b is a full line too, so there are three: 3 * 40 - 2 = 118 bytes,
  // starting at 0, 40 and 80. The check must stop the test on failure, because the lines below
  // index into the vector.
  ASSERT_EQ(two.size(), 3u * 40 - 2);
  EXPECT_EQ(two[38], '\r');
  EXPECT_EQ(two[39], '\n');
  EXPECT_EQ(two[40], ' ');
  EXPECT_EQ(two[80], 'b');
  EXPECT_EQ(two.back(), ' ');

  // A kept block may end the text with a shorter last line, even an empty one.
  EXPECT_EQ(ArticleFromText("~~~\nab\n~~~ last=3\n", "t"), Bytes("ab "));
  // With last=0 the last line is empty, so the entry ends on the CR LF of the line before: 38 + 2
  // = 40 bytes. The blank line after the closing mark is accepted; only text there is an error.
  EXPECT_EQ(ArticleFromText("~~~\nab\n\n~~~ last=0\n\n", "t"),
            Bytes("ab" + std::string(36, ' ') + "\r\n"));
}

TEST(ArticleText, ErrorsNameLineAndColumn) {
  struct Case {
    std::string source;
    // Both count from 1, and columns count characters, not bytes: in "zł 5€" the euro sign is the
    // fifth character, though it starts at the sixth byte because ł takes two.
    int line, column;
    const char* says;
  };
  // A fault is placed where it can be mended. A line of 39 is reported at column 39, the first
  // character too many; a block never closed at the line that opens it; and a last line longer
  // than its last= at the closing line, which gives the width. The lone \xC5 begins a two-byte
  // UTF-8 character whose second byte never comes.
  const Case cases[] = {
      {"Cena:\nzł 5€ za sztukę", 2, 5, "U+20AC"},
      {"raz\ndwa\x07", 2, 4, "control character U+0007"},
      {"~~~\n" + std::string(39, 'x') + "\n~~~", 2, 39, "at most 38"},
      {"a\n\n~~~\nb", 3, 1, "never closed"},
      {"a\n~~~ last=5", 2, 1, "none is open"},
      {"~~~\na\n~~~ last=39", 3, 1, "0 to 38"},
      {"~~~\nabcdef\n~~~ last=3", 3, 1, "longer than 3"},
      {"~~~\na\n~~~ last=3\nb", 4, 1, "text after"},
      {"a\n~~~ strona", 2, 1, "unknown line"},
      {std::string(31, ' ') + "a", 1, 1, "indentation"},
      {"ok\n\xC5", 2, 1, "cut off"},
  };
  for (const Case& c : cases) {
    try {
      ArticleFromText(c.source, "art.txt");
      // Reached only when the source was accepted. An exception of another type is not caught
      // below, so it fails the test as well.
      ADD_FAILURE() << "accepted: " << c.source;
    } catch (const TextError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_EQ(e.column(), c.column) << e.what();
      const std::string what = e.what();
      // rfind from position 0 can match only at the very start, so this tests a prefix: the
      // message opens with the file name. The same idiom is used for the converter's messages.
      EXPECT_EQ(what.rfind("art.txt:", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
  // A text of nothing but blank lines makes no article. Only the failure is checked here, not a
  // place.
  EXPECT_THROW(ArticleFromText("\n\n  \n", "t"), std::runtime_error);
  // 750 full lines are the most an article holds; the 751st of two characters is too much.
  std::string lines;
  // Each source line is x and a backslash. In a paragraph the backslash ends the line, so 750 of
  // them give 750 lines where plain ones would be joined.
  for (int i = 0; i < 750; ++i) lines += "x\\\n";
  // 750 * 40 - 2 = 29998. One more full line would make 30038, over the 30001 an article may hold.
  EXPECT_EQ(ArticleFromText(lines, "t").size(), 29998u);
  EXPECT_THROW(ArticleFromText(lines + "x\n", "t"), std::runtime_error);
  // Inside a kept block the backslash is plain text, so the lines read "x\". The 751st is cut to
  // one character by last=1: 750 * 40 + 1 = 30001, exactly the limit.
  EXPECT_EQ(ArticleFromText("~~~\n" + lines + "x\n~~~ last=1", "t").size(), 30001u);
}

TEST(ArticleText, ConverterReadsTheFileAndNamesIt) {
  testing_support::TempDir dir;
  testing_support::WriteText(dir / "dobry.txt", "Tekst.\n");
  testing_support::WriteText(dir / "zly.txt", "Tekst\nza 5€\n");
  // The newline at the end of the file makes no difference to the bytes, and the name "t" serves
  // only for messages, so the two results must be equal.
  EXPECT_EQ(ConvertSource("text", dir / "dobry.txt", {}), ArticleFromText("Tekst.", "t"));
  try {
    ConvertSource("text", dir / "zly.txt", {});
    ADD_FAILURE();
  } catch (const TextError& e) {
    EXPECT_EQ(std::string(e.what()).rfind((dir / "zly.txt").string() + ":2:5:", 0), 0u) << e.what();
  }
  ConvertOptions withWidth;
  // The value is the width lines have anyway, so what is refused is the option itself, not its
  // number.
  withWidth.values["width"] = int64_t{38};
  EXPECT_THROW(ConvertSource("text", dir / "dobry.txt", withWidth), std::runtime_error);

  // Typographic characters the code page lacks: taken by their nearest, said once a file.
  testing_support::WriteText(dir / "cudzy.txt", "Tekst\nrzekł „tak” – i… już.\n„Nie”.\n");
  std::vector<std::string> warnings;
  ConvertOptions told;
  // The converter adds to this vector through the pointer, so the vector has to outlive the calls
  // and is cleared before each new check.
  told.warnings = &warnings;
  EXPECT_EQ(ConvertSource("text", dir / "cudzy.txt", told),
            ArticleFromText("Tekst rzekł \"tak\" - i... już. \"Nie\".", "t"));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], (dir / "cudzy.txt").string() +
                             ":2:7: 6 typographic characters that code page 852 lacks („”–…) "
                             "became the nearest it has (\" ' - ...)");
  warnings.clear();
  ConvertSource("text", dir / "dobry.txt", told);
  EXPECT_TRUE(warnings.empty());
  // A word broken hard is said, with its line.
  testing_support::WriteText(dir / "dlugie.txt", "Raz\n\nab " + std::string(40, '7') + "\n");
  warnings.clear();
  ConvertSource("text", dir / "dlugie.txt", told);
  ASSERT_EQ(warnings.size(), 1u);
  // The word is 40 digits and the patterns find no break in it, so 37 of them and a hyphen fill a
  // line. The line given is 3, since blank source lines count.
  EXPECT_EQ(warnings[0], (dir / "dlugie.txt").string() + ":3: the word \"" + std::string(40, '7') +
                             "\" is longer than a line and has no break that fits; it is broken "
                             "after 37 characters, with a hyphen");
  warnings.clear();
  // The dialogue mark starting a line is markup, not a stand-in; a dash elsewhere is one.
  testing_support::WriteText(dir / "dialog.txt", "– Tak.\n  — Nie.\n~~~\n– kept\n~~~\nOn – ona.\n");
  ConvertSource("text", dir / "dialog.txt", told);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].rfind((dir / "dialog.txt").string() + ":4:1: 2 typographic characters", 0),
            0u)
      << warnings[0];
}

TEST(ArticleText, ExtractedTextBuildsTheSameBytes) {
  // Texts made here come back as paragraphs where they can, else as kept lines.
  struct Case {
    std::string source;
    // Whether the text should come back without any kept block. Runs of spaces, a line of tildes
    // or a short last line cannot be said in paragraphs, so those cases expect a block.
    bool paragraphs;
  };
  const Case cases[] = {
      {"Zażółć gęślą jaźń, a potem jeszcze raz i jeszcze raz, aż do skutku.\n\nDrugi.", true},
      {"  Wcięty akapit z długim tekstem, który się zawija.\n– Dialog, który też jest długi i "
       "się zawija.\n– Krótki.",
       true},
      {"= Nagłówek\n\n- punkt listy, dość długi, by się zawinął\n- drugi", true},
      {"Podpis\\\nredakcja\\\n- nie dialog", true},
      {"~~~\na  b\n~~~", false},
      {"~~~\n~~~~~~~~~~\n\n~~~", false},
      {"~~~\nab\n~~~ last=2", false},
  };
  for (const Case& c : cases) {
    // What must survive is the bytes, not the source: the text that comes back may be worded
    // differently so long as it builds the same entry.
    std::vector<uint8_t> bytes = ArticleFromText(c.source, "t");
    std::optional<std::string> text = ArticleToText(bytes);
    ASSERT_TRUE(text) << c.source;
    EXPECT_EQ(ArticleFromText(*text, "back"), bytes) << *text;
    // The line that opens a block is ~~~ and a newline, while the one that closes it may carry
    // last=, so searching for the former finds a block in either case. A page break line does not
    // match.
    EXPECT_EQ(text->find("~~~\n") == std::string::npos, c.paragraphs) << *text;
  }

  // A source in the form an editor writes comes back as it was written.
  const std::string asWritten[] = {
      "= Nagłówek\n\nAkapit pierwszy, dość długi, żeby się zawinął w czytniku - i to kilka "
      "razy, a w nim jest i myślnik.\n\n– Dialog, też dość długi, żeby się zawinął - "
      "powiedział.\n– Krótki.\n  Wcięty.\n\n- punkt listy, dość długi, by się zawinął\n- "
      "drugi\n\nPodpis\\\nredakcja\n\n~~~\nKod     TABELA\n\n  x  :=  1;\n~~~\n\nKoniec.\n",
      "Tekst.\n\n~~~\nab\n~~~ last=2\n",
      "Tekst.\n\n~~~\nab\n\n~~~\n",
  };
  // Stricter than the round trip above, since the source itself must return, down to its last
  // newline. An empty result compares unequal to a string and so fails too.
  for (const std::string& source : asWritten)
    EXPECT_EQ(ArticleToText(ArticleFromText(source, "t")), source);

  // Any well-formed article: random printable code page bytes, any last width, blank lines.
  std::mt19937 random(852);
  // The generator has a fixed seed, so each run builds the same 200 articles and a round named in
  // a failure can be repeated.
  for (int round = 0; round < 200; ++round) {
    const int lines = 1 + static_cast<int>(random() % 60);
    // From 0 to 38, so the last line may be empty, short or full; the lines before it are 38 wide.
    const int lastWidth = static_cast<int>(random() % 39);
    std::vector<uint8_t> bytes;
    for (int i = 0; i < lines; ++i) {
      const bool last = i + 1 == lines;
      const int width = last ? lastWidth : 38;
      const bool blank = random() % 5 == 0;
      for (int k = 0; k < width; ++k) {
        // 0x20 plus 0 to 0xDF covers 0x20 to 0xFF, so no control code is drawn below the space;
        // 0x7F is turned into a space on the next line. Extra spaces there make runs, margins and
        // short words.
        uint8_t b = static_cast<uint8_t>(0x20 + random() % 0xE0);
        if (b == 0x7F || blank || random() % 4 == 0) b = ' ';
        bytes.push_back(b);
      }
      if (!last) bytes.insert(bytes.end(), {'\r', '\n'});
    }
    // One line of width 0 gives no bytes at all, and that is not an article, so the round has
    // nothing to check.
    if (bytes.empty()) continue;
    std::optional<std::string> text = ArticleToText(bytes);
    ASSERT_TRUE(text) << "round " << round;
    EXPECT_EQ(ArticleFromText(*text, "back"), bytes) << *text;
  }
}

TEST(ArticleText, NotAnArticleHasNoTextForm) {
  // Checked last, to show that the refusals come from the faults in the cases and not from a
  // function that refuses everything.
  std::vector<uint8_t> good = ArticleFromText("a\nb\\\nc", "t");
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // The NUL case gives its length, 3, because the literal would otherwise end before the NUL. The
  // ~~~ case would be read as a page break on the way back, not as text, so it has no text form.
  std::vector<Case> cases = {
      {"empty", {}},
      {"no CR LF", Bytes(std::string(38, 'a') + "\n\nb")},
      {"a CR and no LF at the end", Bytes(std::string(38, 'a') + "\r")},
      {"a tab", Bytes("a\tb")},
      {"a NUL in the padding", Bytes(std::string("ab\0", 3))},
      {"a line that reads as ~~~", Bytes("~~~ page")},
  };
  std::string large;
  for (int i = 0; i < 751; ++i) large += "a" + std::string(37, ' ') + "\r\n";
  // Dropping the final CR LF leaves 751 * 40 - 2 = 30038 bytes in perfect form, so the size alone
  // is the reason for refusal.
  large.resize(large.size() - 2);
  cases.push_back({"over 30001 bytes", Bytes(large)});
  for (const Case& c : cases) EXPECT_FALSE(ArticleToText(c.bytes)) << c.what;
  EXPECT_TRUE(ArticleToText(good));
}

}  // namespace
}  // namespace authoring
