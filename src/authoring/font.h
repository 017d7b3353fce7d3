#pragma once
// The font, "fnt.fnt": 256 glyphs of 16 bytes, byte k of a glyph its pixel row k, bit 7
// the leftmost pixel. The reader draws rows 0..11; rows 12..15 are zero in a proper entry.
//
// Its editable form is a glyph sheet, a PNG of 128×256 pixels: 16×16 cells of 8×16, glyph g
// at column g % 16, row g / 16. A light pixel (luminance at least half, and opaque if the PNG
// has alpha) is a set bit, a dark one a clear bit. The sheet we write draws the glyphs in
// white on a dark checkerboard of cells, rows 12..15 of each cell on a dark red, so that an
// editor sees the cell bounds and the rows the reader never shows.
//
// Our own font comes from a BDF bitmap font (e.g. the public-domain misc-fixed fonts), its
// characters picked by code page 852.
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/convert.h"
#include "util/png.h"

namespace authoring {

inline constexpr size_t kFontBytes = 4096;
inline constexpr int kGlyphBytes = 16;
inline constexpr int kGlyphRowsDrawn = 12;
inline constexpr int kSheetWidth = 128;
inline constexpr int kSheetHeight = 256;

// Throws std::runtime_error naming `source` when the sheet is not 128×256.
std::vector<uint8_t> FontFromSheet(const util::PngImage& sheet, const std::string& source);
// The sheet of a 4096-byte font, as PNG bytes. Every bit shows, rows 12..15 included, so that
// sheet and font convert into each other exactly.
std::vector<uint8_t> FontToSheetPng(std::span<const uint8_t> font);

// A BDF font, as far as a fixed-cell bitmap font needs it.
struct BdfGlyph {
  int width = 0, height = 0, xOffset = 0, yOffset = 0;  // BBX
  std::vector<std::vector<uint8_t>> rows;               // top row first; bit 7 of byte 0 leftmost
};
struct BdfFont {
  std::string name;  // FONT
  std::string copyright;
  int ascent = 0, descent = 0;
  std::map<char32_t, BdfGlyph> glyphs;  // by ENCODING; glyphs without one are left out
};
// Throws std::runtime_error naming `source` and the line of the fault.
BdfFont ParseBdf(std::string_view text, const std::string& source);

// The character glyph `code` of the font shows: the code page 852 character, except
// 1..31 and 127, which show the symbols DOS fonts have there (as the text never uses them as
// controls). Glyph 0 shows nothing (returned as 0).
char32_t FontCharacter(uint8_t code);

struct FontImport {
  std::vector<uint8_t> font;       // 4096 bytes
  std::vector<std::string> notes;  // glyphs missing from the source or cut to fit the cell
};
// Places every glyph in the 8×12 cell with the font's baseline at 12 - descent rows from the
// top; pixels outside the cell are cut (and noted). Glyph 0 and the space stay empty, and rows
// 12..15 zero.
FontImport FontFromBdf(const BdfFont& font);

// Converter "font": a glyph sheet PNG (or a .bdf font) -> "fnt.fnt".
std::vector<uint8_t> ConvertFont(const std::filesystem::path& source,
                                 const ConvertOptions& options);

}  // namespace authoring
