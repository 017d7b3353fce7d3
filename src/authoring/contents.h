#pragma once
// The contents of an issue, as the editor writes them, and the article index "artspis.dat" the
// menu is made from. The contents are TOML: the menu's seven pages in order, one section each.
//
//   [[section]]
//   name = "Na początek"            # names the section's picture; not stored in the index
//
//   [[section.article]]
//   title = "Słowo wstępne"         # at the left of the menu line
//   author = "Ksawery Pióro"        # optional; ends at the 38th column
//   entry = "wstep.txt"             # the entry the line opens: a lower-case 8.3 name
//   source = "texts/wstep.txt"      # optional: its text, relative to this file
//   row = 7                         # optional: its row on the page; else the row after the
//                                   # article before it, the first at row 5
//
// Rows 0..4 of every page stay blank for its section picture; blank records ("empty", title
// "---") fill every row no article takes. Page 6 has rows 0..15 only, so a page holds 12
// articles, page 6 holds 11. Sections past the last one given are blank pages.
//
// An index entry whose "options" hold articles = true also makes, right after the index, one
// "text" entry of each article's source, so that the articles are listed in one place only.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/convert.h"
#include "authoring/issue_writer.h"

namespace authoring {

inline constexpr int kIndexRecords = 118;
inline constexpr int kMenuPages = 7;
inline constexpr int kMenuPageRows = 17;
inline constexpr int kPictureRows = 5;  // blank rows at the top of a page
inline constexpr int kIndexFieldChars = 38;
inline constexpr size_t kIndexBytes = 9204;  // 118 records of two 39-byte fields

struct ContentsArticle {
  std::string title;   // UTF-8
  std::string author;  // UTF-8; empty: none
  std::string entry;
  std::string source;      // relative to the contents file; empty: none
  std::optional<int> row;  // none: the row after the article before it
  int line = 0;            // where the contents file gives it, for messages; 0: not from a file
};

struct ContentsSection {
  std::string name;
  std::vector<ContentsArticle> articles;
};

struct Contents {
  std::vector<ContentsSection> sections;  // menu pages 0.. in order, at most 7
};

// The rows of menu page `page`: 17, or 16 on the last page, which ends at item 118.
int MenuRowsOnPage(int page);
// A name the index may hold for an article: lower-case 8.3 of a-z 0-9 _ -, not beginning with
// "empty" or "dzial", which the menu takes for a blank line or a heading.
bool IsArticleEntryName(std::string_view name);

// Throws std::runtime_error naming `sourceName`, the line and the column of the fault.
// With `faults`, the faults of rows go there and the rows that read are kept (a text that is no
// TOML still throws).
Contents ParseContents(std::string_view text, const std::string& sourceName,
                       std::vector<std::string>* faults = nullptr);
Contents ReadContents(const std::filesystem::path& path,
                      std::vector<std::string>* faults = nullptr);
// TOML text that ParseContents reads back as the same contents.
std::string FormatContents(const Contents& contents);

// A menu line's title at the left and author ending at the 38th column, in code page bytes.
struct MenuLine {
  std::string_view title;   // trailing spaces trimmed
  std::string_view author;  // empty: none
};
MenuLine SplitMenuLine(std::string_view line);

// The index entry. Throws std::runtime_error naming `sourceName` and the article: too many
// articles on a page, a row out of order or off the page, a title and author that do not fit in
// 38 columns, a bad entry name, a character code page 852 lacks (after the stand-ins of
// AsciiStandIn).
// A warning about typographic characters taken by their stand-ins goes to `warnings`.
std::vector<uint8_t> IndexFromContents(const Contents& contents, const std::string& sourceName,
                                       std::vector<std::string>* warnings = nullptr);
// The contents that IndexFromContents turns back into exactly these bytes (seven sections with
// no names, articles with no sources, rows only where an article does not follow the one
// before); nothing when the entry does not have that layout, so it is best kept as raw bytes.
std::optional<Contents> ContentsFromIndex(std::span<const uint8_t> bytes);

// Converter "index": contents TOML -> "artspis.dat". Option "articles" (see above); without it
// an article's "source" would build nothing, and is refused.
std::vector<uint8_t> ConvertIndex(const std::filesystem::path& source,
                                  const ConvertOptions& options);
// The article entries that come with the index when its option "articles" is true, in the order
// of the contents, each entry once; none otherwise.
std::vector<IssueEntry> IndexArticles(const std::filesystem::path& source,
                                      const ConvertOptions& options);

}  // namespace authoring
