/*
 * Moves a 16-colour palette between its 48 stored bytes of 6-bit values and the forms a person
 * edits, text or a palette PNG. ReadPaletteSource picks the reader by file extension; the text and
 * PNG readers bring 8-bit channels down with Scale8To6, while the bytes of a .pal file are checked
 * and copied unscaled. PaletteColour and PaletteToText go the other way, through Scale6To8. The
 * text and PNG readers throw on bad input with the source's name in the message, whereas
 * PaletteFromEntry returns nothing and leaves the message to its caller.
 */
#include "authoring/palette.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "authoring/manifest.h"

namespace authoring {
namespace {

bool IsHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
// A carriage return counts as space, so text with CR LF line ends parses like text with LF alone:
// the split at '\n' leaves the '\r' on the line.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// `c` must have passed IsHex. In ASCII the digits sort below the letters of both cases, so one
// comparison with '9' tells them apart.
int HexValue(char c) {
  return c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

// One line of the text form: a colour, or nothing (blank or comment). Throws on anything else.
std::optional<util::Rgb> ParseLine(std::string_view s, const std::string& where) {
  size_t i = 0;
  auto skipSpace = [&] {
    while (i < s.size() && IsSpace(s[i])) ++i;
  };
  auto atEnd = [&] { return i >= s.size() || s[i] == '#'; };  // the rest is a comment
  skipSpace();
  if (i >= s.size()) return std::nullopt;
  util::Rgb rgb{};
  if (s[i] == '#') {
    // Six hex digits and then a space or the end of the line make a colour, so "#2c3c5c" is one
    // while "#2c3c5cff" and "# note" are comments. The length test comes first because it keeps
    // s[i + k] inside the line.
    const bool colour = s.size() - i >= 7 && [&] {
      for (size_t k = 1; k <= 6; ++k)
        if (!IsHex(s[i + k])) return false;
      return s.size() - i == 7 || IsSpace(s[i + 7]);
    }();
    if (!colour) return std::nullopt;
    for (int c = 0; c < 3; ++c)
      rgb[c] = static_cast<uint8_t>(HexValue(s[i + 1 + 2 * c]) * 16 + HexValue(s[i + 2 + 2 * c]));
    i += 7;
  } else {
    for (int c = 0; c < 3; ++c) {
      skipSpace();
      if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
        throw std::runtime_error(where + ": expected \"r g b\" (0..255 each) or \"#rrggbb\"");
      int v = 0;
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        v = v * 10 + (s[i++] - '0');
        // Tested after each digit, so v never passes 255 * 10 + 9 = 2559 and a long run of digits
        // cannot overflow.
        if (v > 255) throw std::runtime_error(where + ": a colour value is above 255");
      }
      // A number may end at a space, a '#' or the end of the line; "12,3" is refused at the comma.
      if (i < s.size() && !IsSpace(s[i]) && s[i] != '#')
        throw std::runtime_error(where + ": expected \"r g b\" (0..255 each) or \"#rrggbb\"");
      rgb[c] = static_cast<uint8_t>(v);
    }
  }
  skipSpace();
  if (!atEnd()) throw std::runtime_error(where + ": unexpected text after the colour");
  return rgb;
}

}  // namespace

// Adding 127, just under half the divisor, rounds to nearest: 92 gives (5796 + 127) / 255 = 23.
uint8_t Scale8To6(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }
uint8_t Scale6To8(uint8_t v) {
  v &= 63;
  // Repeating the top two bits at the bottom makes 63 come out as 252 | 3 = 255, full brightness.
  // The 23 made from 92 comes back as 92 | 1 = 93, which scales to 23 again.
  return static_cast<uint8_t>((v << 2) | (v >> 4));
}

util::Rgb PaletteColour(const Palette16& palette, int i) {
  return {Scale6To8(palette[3 * i]), Scale6To8(palette[3 * i + 1]), Scale6To8(palette[3 * i + 2])};
}

Palette16 PaletteFromText(std::string_view text, const std::string& source) {
  Palette16 palette{};
  int colours = 0;
  int line = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number in a message is the one an editor shows.
    ++line;
    const size_t end = text.find('\n');
    const std::string_view s = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const std::string where = source + ":" + std::to_string(line);
    const std::optional<util::Rgb> rgb = ParseLine(s, where);
    if (!rgb) continue;
    // Tested before the write below, since a 17th colour would land past the 48 bytes.
    if (colours == kPaletteColours)
      throw std::runtime_error(where + ": more than 16 colours; a palette has 16");
    for (int c = 0; c < 3; ++c) palette[3 * colours + c] = Scale8To6((*rgb)[c]);
    ++colours;
  }
  if (colours != kPaletteColours)
    throw std::runtime_error(source + ": " + std::to_string(colours) +
                             " colours; a palette has 16");
  return palette;
}

std::string PaletteToText(const Palette16& palette) {
  std::string out =
      "# The issue's 16 colours, entry 0 first: red green blue, 0..255 each (or #rrggbb).\n"
      "# The reader shows entry 0 with the values of entry 3, and entry 1 (the text) as a fixed\n"
      "# light grey-blue, whatever they hold here.\n";
  for (int i = 0; i < kPaletteColours; ++i) {
    const util::Rgb c = PaletteColour(palette, i);
    char buf[64];
    // ParseLine takes the trailing "# n" as a comment, so this text can go straight back through
    // PaletteFromText.
    std::snprintf(buf, sizeof buf, "%3d %3d %3d  # %d\n", c[0], c[1], c[2], i);
    out += buf;
  }
  return out;
}

std::optional<Palette16> PaletteFromEntry(std::span<const uint8_t> bytes) {
  if (bytes.size() != kPaletteBytes) return std::nullopt;
  Palette16 palette{};
  for (size_t i = 0; i < kPaletteBytes; ++i) {
    // Scale6To8 drops the top two bits, so a larger byte would not survive a trip through text: 64
    // would come back as 0.
    if (bytes[i] > 63) return std::nullopt;
    palette[i] = bytes[i];
  }
  return palette;
}

Palette16 PaletteFromPng(const util::PngImage& image, const std::string& source) {
  if (image.source != util::PngImage::Source::Palette)
    throw std::runtime_error(source + ": not a palette PNG, so it has no palette to take");
  if (image.palette.size() < kPaletteColours)
    throw std::runtime_error(source + ": its palette has " + std::to_string(image.palette.size()) +
                             " colours; a palette needs 16");
  Palette16 palette{};
  for (int i = 0; i < kPaletteColours; ++i)
    for (int c = 0; c < 3; ++c) palette[3 * i + c] = Scale8To6(image.palette[i][c]);
  return palette;
}

Palette16 ReadPaletteSource(const std::filesystem::path& path) {
  const std::string ext = path.extension().string();
  if (ext == ".png" || ext == ".PNG") return PaletteFromPng(util::ReadPng(path), path.string());
  const std::vector<uint8_t> bytes = ReadFileBytes(path, 64 << 10, "a palette");
  if (ext == ".pal" || ext == ".PAL") {
    if (std::optional<Palette16> palette = PaletteFromEntry(bytes)) return *palette;
    // One message covers a wrong length and a value above 63, so it may well report 48 bytes.
    throw std::runtime_error(path.string() + ": " + std::to_string(bytes.size()) +
                             " bytes; a palette entry is 48 bytes of values 0..63");
  }
  return PaletteFromText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), path.string());
}

std::vector<uint8_t> ConvertPalette(const std::filesystem::path& source, const ConvertOptions&) {
  const Palette16 palette = ReadPaletteSource(source);
  return {palette.begin(), palette.end()};
}

}  // namespace authoring
