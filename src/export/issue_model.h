#pragma once
// What an issue file holds for a reader outside the program: its contents in menu order, its
// articles as headings and paragraphs, its pictures as PNGs and the colours it is shown in.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/png.h"

namespace export_ {

// A piece of an article, read back from the reader's 38-column lines.
struct TextBlock {
  enum class Kind { Heading, Paragraph, ListItem, Preformatted, Rule };
  Kind kind = Kind::Paragraph;
  // Heading, Paragraph, ListItem: the text, broken only where a line ended before it had to.
  // Preformatted: the lines as the page shows them. Rule: the line that draws it.
  std::vector<std::string> lines;  // UTF-8
  char marker = 0;                 // ListItem: '-' or '*'
  // Where each of the reader's lines begins in `lines`, so that a word can be found on its page:
  // for each line of `lines`, the starts in order, the first at 0.
  struct RowStart {
    size_t at = 0;  // characters (not bytes) into the line
    int row = 0;    // the reader's line, from 0
  };
  std::vector<std::vector<RowStart>> rows;
};

// The article's lines (38 characters of every 40 bytes, as the reader takes them) as blocks:
// centred lines are headings; lines are joined into paragraphs unless one ended early, words
// the wrapper hyphenated are joined again; aligned columns and drawings are kept as they are,
// a line of one character repeated is a rule.
// Control bytes, which the page would show as glyphs, become spaces; `controlBytes` counts them.
std::vector<TextBlock> ArticleBlocks(std::span<const uint8_t> bytes, int& controlBytes);

struct Picture {
  std::string fileName;  // e.g. "mag.png"; empty: the issue has none usable
  int width = 0;
  int height = 0;
  // The height the picture takes on a 4:3 screen for `width` (its pixels are not square).
  int shownHeight = 0;
  std::vector<uint8_t> png;
  bool Present() const { return !png.empty(); }
};

struct Article {
  int item = 0;        // its first index item, 1..118
  std::string entry;   // the entry name as the index gives it
  std::string name;    // output file name without extension: safe, unique
  std::string title;   // UTF-8
  std::string author;  // UTF-8; empty: none
  std::vector<TextBlock> blocks;
};

// One line of a menu page that says something: an article, or a heading.
struct MenuLine {
  int item = 0;
  std::string title, author;  // UTF-8
  int article = -1;           // into IssueModel::articles; -1: a heading or a skipped article
  bool heading = false;
};

struct Section {
  int page = 0;  // menu page 0..6
  std::string name;
  int picture = 0;  // section picture 1..6, 0: none
  std::vector<MenuLine> lines;
};

struct Colours {
  util::Rgb screen{}, page{}, text{}, highlight{};
};

// What the issue file cannot say itself.
struct IssueMeta {
  std::string title;                      // the issue's title
  std::vector<std::string> sectionNames;  // menu pages in order; missing or empty: "Dział N"
  std::string number, date, language;     // empty: not said (the language then "pl")
  std::vector<std::string> editors;
};

struct IssueModel {
  std::string title;
  std::string number, date, language = "pl";
  std::vector<std::string> editors;
  std::array<uint8_t, 32> sha256{};  // of the whole file
  Colours colours;
  std::array<Picture, 2> titles;  // the magazine's cover, then the issue's title
  Picture frame;                  // the page frame as shown: rows 200 and 201 left out
  std::array<Picture, 6> sectionPictures;
  std::vector<uint8_t> font;         // the issue's font as TrueType; empty: none
  std::vector<Article> articles;     // each entry once, in menu order
  std::vector<Section> sections;     // the seven menu pages
  std::vector<std::string> skipped;  // one line each: what is missing from the export, and why
};

// Reads what it can. Throws std::runtime_error only for a file with no directory.
IssueModel ReadIssueModel(const std::vector<uint8_t>& file, const IssueMeta& meta);

// The page keeps only ASCII stand-ins of Polish typography; this puts it back by rule in every
// title, author, heading, paragraph and list item (not in kept lines): a straight double quote
// opens („) after a space, a bracket or at the start and closes (”) elsewhere, a hyphen standing
// alone between spaces or at a line's start is a dash (—), three dots are an ellipsis (…).
std::string PolishTypography(std::string_view utf8);
void RestoreTypography(IssueModel& issue);

// An article's UTF-8 source and its menu line as the editor wrote them.
struct ArticleSource {
  std::string entry;
  std::string title, author;  // empty title: keep the issue's
  std::string text;           // the source text; empty: keep the issue's
  std::string name;           // the source's name, for messages
};
// Takes each article's title, author and words from its source, wrapped as the build wraps it,
// so that every word is the editor's own, character for character. Menu lines follow their
// article. Articles without a source keep what they have. Throws what the wrapper throws.
void TakeSources(IssueModel& issue, const std::vector<ArticleSource>& sources);

// The SHA-256 as 64 lower-case hex digits.
std::string HexDigest(const std::array<uint8_t, 32>& digest);

}  // namespace export_
