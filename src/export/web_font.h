#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace export_ {

// The font (the 4096 bytes of "fnt.fnt": 256 glyphs of 16 rows, of which the reader
// draws 12) as a TrueType font of the characters of code page 852. Its em is the 12 rows, each
// glyph 8 pixels wide, so it is sharp at 12, 24, 36... pixels.
std::vector<uint8_t> BitmapFontTtf(std::span<const uint8_t> font, std::string_view family);

}  // namespace export_
