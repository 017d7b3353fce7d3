// An article's 38-column lines read back as headings, paragraphs, list items and kept lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "export/issue_model.h"

namespace {

using export_::TextBlock;

// Article bytes of these lines (UTF-8): padded to 38 columns, CR LF between them.
std::vector<uint8_t> Article(const std::vector<std::string>& lines) {
  // Line i starts at byte 40 * i, as each line takes 38 bytes and CR LF follows it; n lines (n >
  // 0) give 40 * n - 2 bytes, so three give 118.
  std::vector<uint8_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Widths count code page bytes, so the conversion has to come before the padding: "Tytuł" is 6
    // bytes in UTF-8 but 5 here, and gets 33 blanks.
    std::vector<uint8_t> l = authoring::Utf8ToCp852(lines[i], "test");
    // This also cuts a longer line at 38 bytes without a message, so the lines of a case must fit;
    // the long word ending in 123 fills the width exactly.
    l.resize(38, ' ');
    out.insert(out.end(), l.begin(), l.end());
    // The last line gets no CR LF but keeps its padding; ShortLastLineAndControlBytes relies on
    // this when it cuts 38 bytes off the end.
    if (i + 1 < lines.size()) out.insert(out.end(), {'\r', '\n'});
  }
  return out;
}

// Blocks as "H:heading", "P:line|line", "-:item", "K:kept|lines", "R:rule", one after another.
std::string Shape(const std::vector<TextBlock>& blocks) {
  std::string out;
  for (const TextBlock& b : blocks) {
    if (!out.empty()) out += " / ";
    switch (b.kind) {
      case TextBlock::Kind::Heading:
        out += "H:";
        break;
      case TextBlock::Kind::Paragraph:
        out += "P:";
        break;
      case TextBlock::Kind::ListItem:
        // The marker has to become a string first: a character plus ":" would be pointer
        // arithmetic, not text.
        out += std::string(1, b.marker) + ":";
        break;
      case TextBlock::Kind::Preformatted:
        out += "K:";
        break;
      case TextBlock::Kind::Rule:
        out += "R:";
        break;
    }
    // Nothing is escaped, so a "|" inside a kept line looks like a line join. In the case with
    // three lines indented alike, the joins are the bars without a space before them.
    for (size_t k = 0; k < b.lines.size(); ++k) out += (k ? "|" : "") + b.lines[k];
  }
  return out;
}

TEST(ArticleBlocks, LinesReadBackAsTheTextTheyWereWrappedFrom) {
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    std::string shape;
  };
  // Whether a line end is a break turns on what would have fitted in 38 columns. "Do zobaczenia!"
  // and "Redakcja" need 14 + 1 + 8 = 23, so the break is kept; "... To jest" and "dość" need 34 +
  // 1 + 4 = 39, so they are joined. Hyphens go the same way: "programowanie" from column 29 would
  // end at 42, so its hyphen goes, while "dwui" from column 32 would end at 36, so the hyphen of
  // "dwu-" stays.
  const Case cases[] = {
      {"a centred heading, a paragraph joined at its line ends",
       {"                Tytuł", "", "Ala ma kota, a kot ma Alę. To jest", "dość długi akapit."},
       "H:Tytuł / P:Ala ma kota, a kot ma Alę. To jest dość długi akapit."},
      {"a line that ended before it had to is a line break",
       {"Do zobaczenia!", "Redakcja"},
       "P:Do zobaczenia!|Redakcja"},
      {"a one-letter word moves down with the next word: no early end",
       {"Wszystko, co chcielibyście wiedzieć o", "w dodatku tanim sprzęcie."},
       "P:Wszystko, co chcielibyście wiedzieć o w dodatku tanim sprzęcie."},
      {"a word hyphenated at the line end is joined again",
       {"Tu mamy bardzo długie słowo: progra-", "mowanie i dalej."},
       "P:Tu mamy bardzo długie słowo: programowanie i dalej."},
      {"so is a word in capitals",
       {"Na ekranie tytułowym wpiszcie PALI-", "WODÓR, a potem..."},
       "P:Na ekranie tytułowym wpiszcie PALIWODÓR, a potem..."},
      {"a hyphen before a capital stays",
       {"Zespół grał długo i głośno w Bielsku-", "Białej, aż do rana."},
       "P:Zespół grał długo i głośno w Bielsku- Białej, aż do rana."},
      {"a hyphen of the word's own stays, the whole word would have fitted",
       {"W turnieju biorą udział drużyny dwu-", "i trzyosobowe."},
       "P:W turnieju biorą udział drużyny dwu- i trzyosobowe."},
      {"list items with their hanging lines",
       {"- pierwszy punkt listy, który jest tak", "  długi, że się zawija", "- drugi", "* inny"},
       "-:pierwszy punkt listy, który jest tak długi, że się zawija / -:drugi / *:inny"},
      {"a dash and text flowing on at the left edge is dialogue",
       {"- Tak - powiedział Jan i poszedł sobie", "do domu."},
       "P:- Tak - powiedział Jan i poszedł sobie do domu."},
      {"so is a dash and a line alone",
       {"- Dokąd?", "", "- Do domu."},
       "P:- Dokąd? / P:- Do domu."},
      {"and every dash line of a run where one flows on",
       {"- Znowu cała noc przy komputerze! Co", "ty tam robisz?", "- Piszę program."},
       "P:- Znowu cała noc przy komputerze! Co ty tam robisz? / P:- Piszę program."},
      {"rules between notices",
       {"--------------------------------------", "SPRZEDAM monitor kolorowy 14 cali,",
        "lekko przypalony.", "--------------------------------------"},
       "R:-------------------------------------- / P:SPRZEDAM monitor kolorowy 14 cali, lekko "
       "przypalony. / R:--------------------------------------"},
      {"columns lined up are kept",
       {"Kopalnia     SZYSZKA", "Fabryka      KANAPKA"},
       "K:Kopalnia     SZYSZKA|Fabryka      KANAPKA"},
      {"code, its lines ending early and indented, is kept",
       {"begin", "  Port[$3C8] := 0;", "end;"},
       "K:begin|  Port[$3C8] := 0;|end;"},
      {"justified text: its spaces squeezed",
       {"To    jest   tekst  wyrównany  do  obu", "brzegów."},
       "P:To jest tekst wyrównany do obu brzegów."},
      {"indented paragraphs with no blank line between",
       {"   Pierwszy akapit, który zaczyna się", "od wcięcia.", "   Drugi akapit."},
       "P:Pierwszy akapit, który zaczyna się od wcięcia. / P:Drugi akapit."},
      {"a word longer than a line, cut, is one word",
       {"Słowo:", "Konstantynopolitańczykowianeczkówna123", "456 koniec."},
       "P:Słowo: Konstantynopolitańczykowianeczkówna123456 koniec."},
      {"box drawing is kept", {"┌──┐", "└──┘"}, "K:┌──┐|└──┘"},
      {"three lines indented alike are kept, though they look centred",
       {" C-3 01 ... | --- .. ... | E-3 02 ...", " --- .. ... | --- .. ... | --- .. ...",
        " G-3 01 ... | C-2 03 ... | G-3 02 ..."},
       "K: C-3 01 ... | --- .. ... | E-3 02 ...| --- .. ... | --- .. ... | --- .. ...| G-3 01 ... "
       "| C-2 03 ... | G-3 02 ..."},
      {"a heading wrapped, and two headings",
       {" Zaczynamy kurs programowania grafiki", "             komputerowej", "",
        "           Sygnał z piwnicy", "             opowiadanie"},
       "H:Zaczynamy kurs programowania grafiki komputerowej / H:Sygnał z piwnicy|opowiadanie"},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that the 0 expected below shows the call sets the count even when there is
    // nothing to count; adding to the old value would leave -1.
    int control = -1;
    EXPECT_EQ(Shape(export_::ArticleBlocks(Article(c.lines), control)), c.shape) << c.what;
    EXPECT_EQ(control, 0) << c.what;
  }
}

// The literal is split after \x07 because the "d" that follows is a hex digit and would become
// part of the escape.
TEST(ArticleBlocks, ShortLastLineAndControlBytes) {
  // The reader takes 38 characters of every 40 bytes; what CR LF there should be is not looked at.
  std::vector<uint8_t> bytes =
      Article({"Dzwonek\x07"
               "dzwoni.",
               ""});
  // Two lines make 78 bytes; 40 are left, the first line with its CR LF, so "Koniec" starts
  // exactly where the second line does.
  bytes.resize(bytes.size() - 38);  // the last line is empty, without its padding
  bytes.insert(bytes.end(), {'K', 'o', 'n', 'i', 'e', 'c', 0});
  int control = 0;
  // The 7 inside the line reads as a space and the 0 at the end leaves nothing. The line break
  // stays because 15 + 1 + 6 = 22 columns would have fitted on one line.
  EXPECT_EQ(Shape(export_::ArticleBlocks(bytes, control)), "P:Dzwonek dzwoni.|Koniec");
  // The bytes 7 and 0 count; the CR LF between the lines does not.
  EXPECT_EQ(control, 2);
}

}  // namespace

namespace {

// An article taken from its source: the editor's characters, whatever the page made of them.
TEST(TakeSources, EveryWordIsTheSourcesOwn) {
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"quotes, dashes, an ellipsis, dialogue",
       "Rzekł „tak” — i… już.\n\n– Dokąd idziesz?\n– Do domu."},
      {"a heading, a list, a backslash, kept lines",
       "= Tytuł „nowy”\n\n- punkt — pierwszy\n- drugi…\n\nKoniec\\\nwiersza.\n\n"
       "~~~\n„a”  —  b\n~~~"},
      {"words hyphenated by the wrapper, a long word broken at its own hyphens",
       std::string(30, 'x') + " przewracaniu „najskromniejszym” " +
           "sto-dwadzieścia-kilometrów-nagodzinę-przez-miasto — koniec"},
  };
  for (const auto& c : cases) {
    // The checks below don't name the case themselves, so the trace ties a failure to it.
    SCOPED_TRACE(c.what);
    export_::IssueModel m;
    m.articles.push_back({1, "a.txt", "a", "A", "", {}});
    // The section line carries the article's number, 1. Both titles start as "A" and the author as
    // empty, so the expectations below fail if either place is left as it was.
    m.sections.push_back({0, "S", 0, {{1, "A", "", 0, false}}});
    export_::TakeSources(m, {{"A.TXT", "Tytuł „A”", "Ktoś", c.source, "a.txt"}});
    EXPECT_EQ(m.articles[0].title, "Tytuł „A”");
    EXPECT_EQ(m.sections[0].lines[0].title, "Tytuł „A”");
    EXPECT_EQ(m.sections[0].lines[0].author, "Ktoś");
    // A space follows each line, so that the last word of a line can also be found with the space
    // that the search below asks for.
    std::string words;
    for (const TextBlock& b : m.articles[0].blocks)
      for (const std::string& l : b.lines) words += l + " ";
    // One list serves the three sources, and words a source lacks are skipped. The search is for
    // substrings: "i…" is also found in the second source, inside "drugi…".
    for (std::string_view w :
         {"„tak”", "—", "i…", "„nowy”", "drugi…", "„a”", "przewracaniu", "„najskromniejszym”",
          "sto-dwadzieścia-kilometrów-nagodzinę-przez-miasto"})
      if (c.source.find(w) != std::string::npos) {
        EXPECT_NE(words.find(std::string(w) + " "), std::string::npos) << w << " in " << words;
      }
    // No source contains a straight quote or three dots in a row, so one found here can only come
    // from the conversion.
    EXPECT_EQ(words.find('"'), std::string::npos) << words;
    EXPECT_EQ(words.find("..."), std::string::npos) << words;
  }
}

// The page's stand-ins back as Polish typography.
TEST(RestoreTypography, ByRule) {
  // Text that must stay as it is matters as much as text that changes: hyphens without a space on
  // both sides, as in "2-3" and "-5", and runs of two or four dots. A dash opening the line does
  // change, and a quote after a bracket counts as an opening one.
  const struct {
    const char* page;
    const char* restored;
  } cases[] = {
      {"Rzekl \"tak\", i juz.", "Rzekl „tak”, i juz."},
      {"\"Cytat\" (\"w nawiasie\")", "„Cytat” („w nawiasie”)"},
      {"- Dokad idziesz? - spytal.", "— Dokad idziesz? — spytal."},
      {"Bielsko-Biala, 2-3 dni, -5 stopni", "Bielsko-Biala, 2-3 dni, -5 stopni"},
      {"I tak... dalej.... Koniec..", "I tak… dalej.... Koniec.."},
  };
  for (const auto& c : cases) EXPECT_EQ(export_::PolishTypography(c.page), c.restored);
}

}  // namespace
