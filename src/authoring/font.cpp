/*
 * Converts fonts to and from the 4096-byte form, where character code c has its 16 row bytes at 16
 * * c and bit 0x80 is the leftmost pixel. ConvertFont picks the route by file extension: a .bdf
 * file goes through BdfParser into a BdfFont, whose glyphs FontFromBdf places into cells, and any
 * other file is decoded as a PNG glyph sheet by FontFromSheet. FontToSheetPng is the way back to a
 * sheet, in colours from which FontFromSheet recovers the same bits.
 */
#include "authoring/font.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "authoring/codepage852.h"
#include "util/input_file.h"

namespace authoring {
namespace {

// Sheet colours: two cell backgrounds in a checkerboard, the same two in red for rows 12..15,
// and the glyphs' own pixels.
constexpr std::array<util::Rgb, 5> kSheetColours = {{
    {0x00, 0x00, 0x00},
    {0x24, 0x28, 0x34},
    {0x40, 0x10, 0x10},
    {0x58, 0x1c, 0x1c},
    {0xff, 0xff, 0xff},
}};
// Backgrounds 0..3 must stay darker than FontFromSheet's threshold and the ink lighter, or an
// exported sheet would read back with other bits. The brightest background weighs 45940 against
// 128000.
constexpr uint8_t kSheetInk = 4;

// The symbols DOS fonts show for 01h..1Fh, then 7Fh.
// clang-format off
constexpr std::array<char16_t, 32> kLowSymbols = {
    0,        u'\u263A', u'\u263B', u'\u2665', u'\u2666', u'\u2663', u'\u2660', u'\u2022',
    u'\u25D8', u'\u25CB', u'\u25D9', u'\u2642', u'\u2640', u'\u266A', u'\u266B', u'\u263C',
    u'\u25BA', u'\u25C4', u'\u2195', u'\u203C', u'\u00B6', u'\u00A7', u'\u25AC', u'\u21A8',
    u'\u2191', u'\u2193', u'\u2192', u'\u2190', u'\u221F', u'\u2194', u'\u25B2', u'\u25BC',
};
// clang-format on
constexpr char32_t kHouse = U'\u2302';

// Kept apart from the manifest's file helpers so that the font tooling builds on its own.
// A BDF font of every Unicode glyph takes some tens of megabytes.
std::string ReadText(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes = util::ReadRegularFile(path, uint64_t{64} << 20, "a BDF font");
  return std::string(bytes.begin(), bytes.end());
}

std::string Hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// Words of a BDF line.
std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// Parse reads the header and hands each STARTCHAR to Char, which consumes lines up to ENDCHAR;
// both advance the same cursor through Next. The object keeps a view of the text and a reference
// to the source name, so both must outlive it, and it can parse only once.
class BdfParser {
 public:
  BdfParser(std::string_view text, const std::string& source) : text_(text), source_(source) {}

  // Keywords with no branch are skipped, and reading stops at ENDFONT, so later lines are ignored.
  BdfFont Parse() {
    BdfFont font;
    bool haveAscent = false, haveDescent = false, started = false;
    int boxHeight = 0, boxY = 0;
    std::string_view line;
    while (Next(line)) {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string& key = w[0];
      if (key == "STARTFONT") {
        started = true;
      } else if (!started) {
        Fail("not a BDF font (no STARTFONT)");
      } else if (key == "FONT") {
        font.name = std::string(Rest(line, key));
      } else if (key == "FONTBOUNDINGBOX") {
        if (w.size() != 5) Fail("FONTBOUNDINGBOX needs four numbers");
        boxHeight = Number(w[2]);
        boxY = Number(w[4]);
        // Bounded as a glyph's box is, so that the ascent and descent made from it fit.
        if (boxHeight < 0 || boxHeight > 256 || !Near(boxY)) Fail("FONTBOUNDINGBOX out of range");
      } else if (key == "FONT_ASCENT" && w.size() == 2) {
        font.ascent = Number(w[1]);
        haveAscent = true;
      } else if (key == "FONT_DESCENT" && w.size() == 2) {
        font.descent = Number(w[1]);
        haveDescent = true;
      } else if (key == "COPYRIGHT") {
        std::string_view v = Rest(line, key);
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        font.copyright = std::string(v);
      } else if (key == "STARTCHAR") {
        Char(font);
      } else if (key == "ENDFONT") {
        // Decided only here because the ascent and descent lines may come after the bounding box.
        // A box of height 16 with y offset -4 gives ascent 12 and descent 4.
        if (!haveAscent) font.ascent = boxHeight + boxY;
        if (!haveDescent) font.descent = -boxY;
        return font;
      }
    }
    Fail(started ? "the font ends without ENDFONT" : "not a BDF font (no STARTFONT)");
  }

 private:
  // Accepts LF and CR LF endings and a last line without either. Counting here keeps line_ right
  // for Fail, also while Char reads bitmap rows.
  bool Next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    line = text_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos_ = end + 1;
    ++line_;
    return true;
  }

  static std::string_view Rest(std::string_view line, const std::string& key) {
    std::string_view v = line.substr(line.find(key) + key.size());
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
  }

  // An offset within reach of any bitmap font's cell (and far from overflowing when negated).
  static bool Near(int v) { return v >= -1024 && v <= 1024; }

  // std::stoi stops at the first character it cannot use, so "12px" uses 2 of 4 characters and
  // fails. Overflow throws and leaves used at 0, which fails too, as words from Words are never
  // empty.
  int Number(const std::string& s) {
    size_t used = 0;
    int v = 0;
    try {
      v = std::stoi(s, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used != s.size()) Fail("\"" + s + "\" is not a number");
    return v;
  }

  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  // Entered with STARTCHAR already read. The glyph is stored only at ENDCHAR, and a repeated
  // encoding replaces the earlier glyph.
  void Char(BdfFont& font) {
    int64_t encoding = -1;
    BdfGlyph g;
    bool haveBox = false, haveBitmap = false;
    std::string_view line;
    while (Next(line)) {
      const std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      if (w[0] == "ENCODING") {
        if (w.size() < 2) Fail("ENCODING needs a number");
        encoding = Number(w[1]);
      } else if (w[0] == "BBX") {
        if (w.size() != 5) Fail("BBX needs four numbers");
        // The bitmap's rows are as wide as the box said when they were read.
        if (haveBitmap) Fail("BBX after BITMAP");
        g.width = Number(w[1]), g.height = Number(w[2]);
        g.xOffset = Number(w[3]), g.yOffset = Number(w[4]);
        // Far beyond any bitmap font; keeps a broken file from asking for much memory.
        if (g.width < 0 || g.height < 0 || g.width > 256 || g.height > 256 || !Near(g.xOffset) ||
            !Near(g.yOffset))
          Fail("glyph size or offset out of range");
        haveBox = true;
      } else if (w[0] == "BITMAP") {
        if (!haveBox) Fail("BITMAP before BBX");
        if (haveBitmap) Fail("a second BITMAP");
        haveBitmap = true;
        // Rows are padded to whole bytes: width 9 needs 2 bytes, thus 4 hex digits. Longer rows of
        // even length are accepted and their extra digits ignored.
        const size_t bytes = (g.width + 7) / 8;
        for (int r = 0; r < g.height; ++r) {
          if (!Next(line)) Fail("the font ends inside a bitmap");
          const std::vector<std::string> hex = Words(line);
          if (hex.size() != 1 || hex[0].size() < 2 * bytes || hex[0].size() % 2 != 0)
            Fail("a bitmap row of " + std::to_string(bytes) + " bytes in hex expected");
          std::vector<uint8_t> row(bytes);
          for (size_t b = 0; b < bytes; ++b) {
            const std::string pair = hex[0].substr(2 * b, 2);
            // Checked first because std::stoi would take a sign, as in "+F", and would stop
            // quietly at the second character of "1G".
            if (!std::isxdigit(static_cast<unsigned char>(pair[0])) ||
                !std::isxdigit(static_cast<unsigned char>(pair[1])))
              Fail("a bitmap row of " + std::to_string(bytes) + " bytes in hex expected");
            row[b] = static_cast<uint8_t>(std::stoi(pair, nullptr, 16));
          }
          g.rows.push_back(std::move(row));
        }
      } else if (w[0] == "ENDCHAR") {
        // A glyph with encoding -1, or with no ENCODING line, is dropped.
        if (encoding >= 0 && encoding <= 0x10FFFF)
          font.glyphs[static_cast<char32_t>(encoding)] = std::move(g);
        return;
      }
    }
    Fail("the font ends inside a glyph");
  }

  std::string_view text_;
  const std::string& source_;
  size_t pos_ = 0;
  int line_ = 0;
};

}  // namespace

std::vector<uint8_t> FontFromSheet(const util::PngImage& sheet, const std::string& source) {
  if (sheet.width != kSheetWidth || sheet.height != kSheetHeight)
    throw std::runtime_error(source + ": the glyph sheet is " + std::to_string(sheet.width) + "x" +
                             std::to_string(sheet.height) + "; expected " +
                             std::to_string(kSheetWidth) + "x" + std::to_string(kSheetHeight) +
                             " (16x16 cells of 8x16)");
  std::vector<uint8_t> font(kFontBytes, 0);
  // Rows 12..15 are read like the others, so bits there survive a round trip through a sheet.
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const util::Rgb c = sheet.At(x, y);
      const bool opaque =
          sheet.alpha.empty() || sheet.alpha[static_cast<size_t>(y) * sheet.width + x] >= 128;
      // Integer luma in thousandths; the weights add up to 1000. Pure green gives 149685 and
      // counts as ink, pure red gives 76245 and does not.
      const bool light = c[0] * 299 + c[1] * 587 + c[2] * 114 >= 128 * 1000;
      if (!(opaque && light)) continue;
      // Pixel (13, 70) lies in cell column 1 of cell row 4: glyph 65, byte row 6, bit 0x80 >> 5 =
      // 0x04.
      const int glyph = (y / kGlyphBytes) * 16 + x / 8;
      font[glyph * kGlyphBytes + y % kGlyphBytes] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  }
  return font;
}

std::vector<uint8_t> FontToSheetPng(std::span<const uint8_t> font) {
  if (font.size() != kFontBytes)
    throw std::runtime_error("a font is 4096 bytes, not " + std::to_string(font.size()));
  std::vector<uint8_t> pixels(static_cast<size_t>(kSheetWidth) * kSheetHeight);
  for (int y = 0; y < kSheetHeight; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const int glyph = (y / kGlyphBytes) * 16 + x / 8, row = y % kGlyphBytes;
      // Neighbouring cells differ by one, rows 12..15 move on to the red pair, and ink is set last
      // so that it covers either.
      uint8_t colour = static_cast<uint8_t>(((x / 8) + (y / kGlyphBytes)) % 2);
      if (row >= kGlyphRowsDrawn) colour += 2;
      if (font[glyph * kGlyphBytes + row] & (0x80 >> (x % 8))) colour = kSheetInk;
      pixels[static_cast<size_t>(y) * kSheetWidth + x] = colour;
    }
  }
  return util::EncodePngIndexed(kSheetWidth, kSheetHeight, pixels, kSheetColours);
}

BdfFont ParseBdf(std::string_view text, const std::string& source) {
  return BdfParser(text, source).Parse();
}

// The symbols take precedence over code page 852 below 20h and at 7Fh, so that a BDF font is
// searched for drawn shapes rather than control characters.
char32_t FontCharacter(uint8_t code) {
  if (code < kLowSymbols.size()) return kLowSymbols[code];
  if (code == 0x7F) return kHouse;
  return FromCp852(code);
}

// Glyphs are placed without scaling, and missing or cut ones become notes instead of errors. Code
// 0 stays empty. A descent outside 0..11 is clamped so that the baseline stays inside the cell.
FontImport FontFromBdf(const BdfFont& font) {
  FontImport out;
  out.font.assign(kFontBytes, 0);
  // Cell row of the lowest pixel above the baseline.
  const int baseline = kGlyphRowsDrawn - 1 - std::clamp(font.descent, 0, kGlyphRowsDrawn - 1);
  for (int code = 1; code < 256; ++code) {
    const char32_t c = FontCharacter(static_cast<uint8_t>(code));
    if (code == ' ' || c == U'\u00A0') continue;  // blanks, whatever the source draws
    const std::string what = "glyph " + std::to_string(code) + " (" + Hex(c) + ")";
    const auto it = font.glyphs.find(c);
    if (it == font.glyphs.end()) {
      out.notes.push_back(what + ": not in the font, left empty");
      continue;
    }
    const BdfGlyph& g = it->second;
    bool cut = false;
    for (int r = 0; r < static_cast<int>(g.rows.size()); ++r) {
      // With descent 2 the baseline is row 9. A glyph of height 8 and y offset -2 has its first
      // bitmap row at y = 5, cell row 4, and its last at y = -2, cell row 11.
      const int y = g.yOffset + g.height - 1 - r;  // above the baseline from 0
      const int row = baseline - y;
      for (int px = 0; px < g.width; ++px) {
        if (!(g.rows[r][px / 8] & (0x80 >> (px % 8)))) continue;
        const int x = g.xOffset + px;
        // Only set pixels reach this test, so an oversized box with blank margins is not reported
        // as cut.
        if (row < 0 || row >= kGlyphRowsDrawn || x < 0 || x >= 8) {
          cut = true;
          continue;
        }
        out.font[code * kGlyphBytes + row] |= static_cast<uint8_t>(0x80 >> x);
      }
    }
    if (cut) out.notes.push_back(what + ": cut to fit the 8x12 cell");
  }
  return out;
}

// The extension is compared without regard to case. The notes of FontFromBdf are not passed on
// here; a caller that wants them calls it directly.
std::vector<uint8_t> ConvertFont(const std::filesystem::path& source, const ConvertOptions&) {
  std::string ext = source.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".bdf") {
    return FontFromBdf(ParseBdf(ReadText(source), source.string())).font;
  }
  return FontFromSheet(util::ReadPng(source), source.string());
}

}  // namespace authoring
