#pragma once
// Article texts: UTF-8 plain text, as an editor writes it, to the entry the reader shows (lines
// of 38 characters padded with spaces, CR LF between lines, none after the last, code page 852),
// and back.
//
// The source, line by line:
//
//   Paragraphs are separated by blank lines;    A blank line is a blank line of the article
//   their lines are joined and wrapped at 38    (several make several; those at the end of the
//   columns on spaces.                          text are dropped). Runs of spaces are one space.
//                                               A word that does not fit the line's end is
//                                               hyphenated by the Polish patterns (a hyphen at
//                                               the break, two letters at least on each side;
//                                               not in headings, nor words with digits or a
//                                               hyphen of their own); one with no break that
//                                               fits goes to the next line; one longer than
//                                               a line breaks after a hyphen of its own,
//                                               else by the patterns, else hard with a
//                                               hyphen at the line's end, and a warning
//                                               naming the line. A one-letter word (a i o
//                                               u w z) does not end a line, nor a dash begin
//                                               one.
//     An indented line starts a new paragraph   and keeps its indentation on its first line.
//   – So does a line that begins with a dash    (– or — and a space): dialogue.
//   - A line beginning with "- " or "* " is a   list item; its further lines are indented by two.
//   A line ending in a backslash\               ends its article line there.
//   = A Centred Heading                         (each of its lines centred in the 38 columns;
//                                               one that would stand alone at the foot of a
//                                               page moves to the next page, with its text)
//   ~~~                                         Between two such lines the text is taken as it
//   Kept line for line: one source line per     is, line for line (trailing spaces are padding,
//   article line, at most 38 characters.        tabs stop every 8 columns).
//   ~~~
//   ~~~ page                                    The next line starts a new page (17 lines).
//   ~~~ last=N                                  Closes a kept block and ends the text: the last
//                                               line is N (0..38) characters long, not padded.
//
// Typographic characters the code page lacks become their ASCII stand-ins („ ” “ → ", ‘ ’ → ',
// – — → -, … → ...), with one warning a text saying so (the dialogue mark is not counted); any
// other character outside code page 852 is an error naming the file, line and column.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/convert.h"

namespace authoring {

inline constexpr int kArticleColumns = 38;
inline constexpr int kArticleLineBytes = 40;  // 38 characters, CR, LF
inline constexpr int kArticlePageLines = 17;
// What the reader's page buffer holds: 750 full lines (29998 bytes) and a little more.
inline constexpr size_t kArticleMaxBytes = 30001;

// The ASCII stand-in of a typographic character that code page 852 lacks, or nothing.
std::optional<std::string_view> AsciiStandIn(char32_t c);

// Whether a converter's warning is one about stand-ins (of a text or the contents' titles), which
// a build sums up in one line.
bool IsStandInWarning(std::string_view warning);

// The article entry made from UTF-8 source text. Throws TextError (codepage852.h) naming
// `source`, the line and the column for a character the code page lacks, malformed UTF-8, a
// kept line over 38 characters, a bad "~~~" line; std::runtime_error for an empty text or one
// over kArticleMaxBytes.
// A warning about the stand-ins taken, and one for each word broken hard, go to `warnings`,
// when given.
std::vector<uint8_t> ArticleFromText(std::string_view utf8, const std::string& source,
                                     std::vector<std::string>* warnings = nullptr);

// UTF-8 source text that ArticleFromText turns back into exactly these bytes: paragraphs where
// rewrapping gives the same lines, else the lines kept in a "~~~" block. Nothing when the bytes
// are not an article (CR LF after every 38 characters, a last line of 0..38 without it, no
// control characters, at most kArticleMaxBytes) or a line would read as a "~~~" line: such an
// entry is best kept as raw bytes.
std::optional<std::string> ArticleToText(std::span<const uint8_t> bytes);

// Converter "text": UTF-8 source -> article entry. No options.
std::vector<uint8_t> ConvertArticleText(const std::filesystem::path& source,
                                        const ConvertOptions& options);

}  // namespace authoring
