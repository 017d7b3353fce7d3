#pragma once
// The 16-colour palette, "ega.pal": 16 entries of red, green, blue, each a 6-bit DAC
// value in one byte, 48 bytes, no header.
//
// Its editable form is a text of 16 colour lines, entry 0 first, in 8-bit values:
//
//   # anything after '#' and a space, or a '#' not starting a colour, is a comment
//   0 0 0            # three decimal numbers 0..255: red green blue
//   #2c3c5c          # or '#' and six hex digits
//
// Blank lines and comment lines are skipped. 8-bit values become 6-bit ones as
// round(v * 63 / 255); back again as (v << 2) | (v >> 4), so 6 -> 8 -> 6 bits is exact.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "authoring/convert.h"
#include "util/png.h"

namespace authoring {

inline constexpr int kPaletteColours = 16;
inline constexpr size_t kPaletteBytes = 48;
using Palette16 = std::array<uint8_t, kPaletteBytes>;  // the entry's bytes, 6-bit values

uint8_t Scale8To6(uint8_t v);
uint8_t Scale6To8(uint8_t v);
// Colour i of the palette in 8 bits a channel.
util::Rgb PaletteColour(const Palette16& palette, int i);

// Throws std::runtime_error naming `source` and the line.
Palette16 PaletteFromText(std::string_view text, const std::string& source);
std::string PaletteToText(const Palette16& palette);
// An entry's bytes as a palette, or nothing when they are not 48 bytes of 6-bit values (such an
// entry has no faithful text form and is best kept as it is).
std::optional<Palette16> PaletteFromEntry(std::span<const uint8_t> bytes);
// The first 16 entries of a palette PNG's palette; fewer than 16 is an error.
Palette16 PaletteFromPng(const util::PngImage& image, const std::string& source);
// A palette source by its file name: ".png" a PNG's palette, ".pal" the 48 bytes themselves,
// anything else the text form.
Palette16 ReadPaletteSource(const std::filesystem::path& path);

// Converter "palette": text or PNG source -> "ega.pal".
std::vector<uint8_t> ConvertPalette(const std::filesystem::path& source,
                                    const ConvertOptions& options);

}  // namespace authoring
