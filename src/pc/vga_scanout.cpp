// Scan-out: the picture the monitor would show, from the registers and memory as they are.
// Colours are resolved once per frame into small tables of packed RGB, so the pixel loops do
// only table lookups and stores.
#include "pc/vga_scanout.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "pc/dac.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

constexpr uint32_t kColumnRgb = 24;  // eight pixels of a 16-colour line

// Byte b of a plane spread so that its bit 7 (the leftmost pixel) lands in bit 0, bit 6 in
// bit 4, and so on: OR-ing four planes shifted by 0..3 gives eight 4-bit colours, pixel k in
// bits 4k..4k+3.
constexpr std::array<uint32_t, 256> kSpread = [] {
  std::array<uint32_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    for (int k = 0; k < 8; ++k) {
      if (b & (0x80 >> k)) table[b] |= 1u << (4 * k);
    }
  }
  return table;
}();

// Where the character maps of plane 2 start, by map number.
constexpr std::array<uint32_t, 8> kFontMaps = {0x0000, 0x4000, 0x8000, 0xC000,
                                               0x2000, 0x6000, 0xA000, 0xE000};
constexpr uint32_t kFontStride = 32;

uint32_t Widen(uint8_t v) { return WidenDac(v); }

void SizeFrame(Frame& out, uint32_t width, uint32_t height) {
  const int w = static_cast<int>(width), h = static_cast<int>(height);
  if (out.width != w || out.height != h || out.rgb.size() != size_t{width} * height * 3) {
    out.Resize(w, h);
  }
}

void PutRgb(uint8_t* dst, uint64_t rgb) {
  dst[0] = static_cast<uint8_t>(rgb);
  dst[1] = static_cast<uint8_t>(rgb >> 8);
  dst[2] = static_cast<uint8_t>(rgb >> 16);
}

// The picture's format, from the registers of the moment.
enum class Kind { Text, Planar, Colour256 };
struct Picture {
  Kind kind;
  uint32_t columns;  // character clocks a displayed line
  uint32_t width, height;
  uint32_t repeat;   // scan lines a frame row stands for (graphics: the line doubling)
  uint32_t perRow;   // scan lines before the address counter moves on a row
  uint32_t doubled;  // 2 when every scan line is shown twice
  uint32_t charWidth, charHeight;    // text
  uint32_t start, rowStep, compare;  // CRTC address counter units; compare in scan lines
  uint32_t addressShift;             // 0 byte, 1 word, 2 doubleword addressing
  uint32_t wrapBit;                  // word mode: the counter bit that becomes address bit 0
  uint32_t pan;                      // pixels, horizontal pel panning
  // The address counter at the start of frame row y, and for text the scan line within its
  // character row.
  uint32_t RowCounter(uint32_t y, uint32_t* glyphLine = nullptr) const;
  // Memory address of counter value c.
  uint32_t Address(uint32_t c) const;
};

Picture Format(const VgaMemory& m, const BeamTiming& timing) {
  Picture p{};
  const attr::ModeControl mode = m.AttributeMode();
  p.kind = !mode.graphics ? Kind::Text : mode.colour256 ? Kind::Colour256 : Kind::Planar;
  p.columns = m.Crtc(crtc::kHorizontalDisplayEnd) + 1u;
  const crtc::MaxScanLine maxScan = m.MaxScanLine();
  const uint32_t doubled = maxScan.doubleScan ? 2 : 1;
  p.charWidth = m.Clocking().eightDots ? 8 : 9;
  p.charHeight = maxScan.rows + 1u;
  p.doubled = doubled;
  // Text shows every scan line of its characters; graphics repeat a row over the character
  // height (mode 13h's line doubling).
  p.perRow = p.charHeight * doubled;
  p.repeat = p.kind == Kind::Text ? doubled : p.perRow;
  p.height = std::max(timing.displayed / p.repeat, 1u);
  p.width = p.columns * (p.kind == Kind::Text ? p.charWidth : p.kind == Kind::Planar ? 8 : 4);
  p.start = m.StartAddress();
  p.rowStep = m.LineBytes();
  p.compare = m.LineCompare();
  const crtc::ModeControl crtcMode = m.CrtcMode();
  p.addressShift = (m.Crtc(crtc::kUnderline) & crtc::kUnderlineDoubleword) ? 2
                   : crtcMode.byteMode                                     ? 0
                                                                           : 1;
  p.wrapBit = crtcMode.wrap15 ? 15 : 13;
  // Pel panning counts pixels; in 256 colours it moves by half pixels, of which whole ones
  // show; 9-dot text counts 8 as none and 0 as one.
  const uint32_t pan = m.Attribute(attr::kPanning) & 0x0F;
  if (p.kind == Kind::Planar) p.pan = pan < 8 ? pan : 0;
  if (p.kind == Kind::Colour256) p.pan = pan < 8 ? pan / 2 : 0;
  if (p.kind == Kind::Text)
    p.pan = p.charWidth == 9 ? (pan < 8 ? pan + 1 : 0) : (pan < 8 ? pan : 0);
  return p;
}

uint32_t Picture::RowCounter(uint32_t y, uint32_t* glyphLine) const {
  // The line compare restarts the address counter at 0 on the scan line after it.
  const uint32_t line = y * repeat;
  uint32_t base = start, k = line;
  if (line > compare) {
    base = 0;
    k = line - compare - 1;
  }
  if (glyphLine) *glyphLine = k % perRow / doubled;
  return (base + k / perRow * rowStep) & 0xFFFF;
}

uint32_t Picture::Address(uint32_t c) const {
  c &= 0xFFFF;
  switch (addressShift) {
    case 0:
      return c;
    case 1:
      return ((c << 1) | (c >> wrapBit & 1)) & 0xFFFF;
    default:
      return ((c << 2) | (c >> 14 & 3)) & 0xFFFF;
  }
}

// Whether a picture's rows are plain runs of bytes: what RenderChanges keeps track of.
bool PlainRows(const Picture& p) { return p.addressShift == 0 && p.pan == 0; }

// The 16-colour modes' colours, resolved once a frame: each colour as packed RGB, and two
// neighbouring pixels (left colour in the low nibble) as six bytes.
struct PlanarColours {
  std::array<uint64_t, 16> rgb;
  std::array<uint64_t, 256> pair;
};

void ResolvePlanarColours(const VgaMemory& m, PlanarColours& c) {
  // Colour -> colour plane enable -> palette -> DAC index -> RGB, for the 16 colours.
  const uint8_t planeEnable = m.Attribute(attr::kColourPlaneEnable) & gc::kPlaneBits;
  const uint8_t select = m.Attribute(attr::kColourSelect);
  const bool p54 = m.AttributeMode().p54Select;
  const uint8_t dacMask = m.DacMask();
  for (int i = 0; i < 16; ++i) {
    uint8_t index = m.Attribute(i & planeEnable) & attr::kPaletteBits;
    if (p54) index = (index & 0x0F) | (select & attr::kColourSelect54) << 4;
    index = (index | (select & attr::kColourSelect76) << 4) & dacMask;
    const uint8_t* e = &m.DacTableBytes()[index * 3];
    c.rgb[i] = Widen(e[0]) | Widen(e[1]) << 8 | Widen(e[2]) << 16;
  }
  for (int i = 0; i < 256; ++i) c.pair[i] = c.rgb[i & 15] | c.rgb[i >> 4] << 24;
}

// `count` columns of eight pixels from memory address `address` on (wrapping at 64 KiB).
void RenderColumns(const VgaMemory& m, const PlanarColours& c, uint8_t* dst, uint32_t address,
                   uint32_t count) {
  const uint8_t* p0 = m.Plane(0);
  const uint8_t* p1 = m.Plane(1);
  const uint8_t* p2 = m.Plane(2);
  const uint8_t* p3 = m.Plane(3);
  for (uint32_t col = 0; col < count; ++col, dst += kColumnRgb) {
    const uint32_t o = (address + col) & 0xFFFF;
    const uint32_t k =
        kSpread[p0[o]] | kSpread[p1[o]] << 1 | kSpread[p2[o]] << 2 | kSpread[p3[o]] << 3;
    const uint64_t a = c.pair[k & 0xFF], b = c.pair[(k >> 8) & 0xFF];
    const uint64_t d = c.pair[(k >> 16) & 0xFF], e = c.pair[k >> 24];
    const uint64_t w0 = a | b << 48, w1 = b >> 16 | d << 32, w2 = d >> 32 | e << 16;
    std::memcpy(dst, &w0, 8);
    std::memcpy(dst + 8, &w1, 8);
    std::memcpy(dst + 16, &w2, 8);
  }
}

// One frame row of a 16-colour picture in any addressing and panning; `scratch` has room for a
// column more than the row shows.
void RenderPlanarRow(const VgaMemory& m, const Picture& p, const PlanarColours& c, uint32_t counter,
                     uint8_t* dst, uint8_t* scratch) {
  if (PlainRows(p)) return RenderColumns(m, c, dst, counter, p.columns);
  // One column more than shown, for the pixels the panning brings in on the right.
  for (uint32_t col = 0; col <= p.columns; ++col)
    RenderColumns(m, c, scratch + col * kColumnRgb, p.Address(counter + col), 1);
  std::memcpy(dst, scratch + p.pan * 3, size_t{p.width} * 3);
}

void RenderPlanar(const VgaMemory& m, const Picture& p, Frame& out) {
  PlanarColours colours;
  ResolvePlanarColours(m, colours);
  SizeFrame(out, p.width, p.height);
  std::vector<uint8_t> scratch(PlainRows(p) ? 0 : (p.columns + 1) * kColumnRgb);
  uint8_t* dst = out.rgb.data();
  for (uint32_t y = 0; y < p.height; ++y, dst += size_t{p.width} * 3)
    RenderPlanarRow(m, p, colours, p.RowCounter(y), dst, scratch.data());
}

void RenderColour256(const VgaMemory& m, const Picture& p, Frame& out) {
  // The byte of each pixel is the DAC index, through the pel mask.
  std::array<uint64_t, 256> rgb;
  const uint8_t dacMask = m.DacMask();
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = &m.DacTableBytes()[(i & dacMask) * 3];
    rgb[i] = Widen(e[0]) | Widen(e[1]) << 8 | Widen(e[2]) << 16;
  }
  SizeFrame(out, p.width, p.height);
  // A character clock shows the four planes' bytes at one address: four pixels, twelve bytes,
  // written as one 8-byte and one 4-byte store. The row has room for one more, for panning.
  std::vector<uint8_t> row(p.pan ? (p.columns + 1) * 12 + 8 : 0);
  const uint8_t *p0 = m.Plane(0), *p1 = m.Plane(1);
  const uint8_t *p2 = m.Plane(2), *p3 = m.Plane(3);
  auto put = [&](uint8_t* dst, uint32_t o) {
    const uint64_t a = rgb[p0[o]], b = rgb[p1[o]], c = rgb[p2[o]], d = rgb[p3[o]];
    const uint64_t w0 = a | b << 24 | c << 48;
    const uint32_t w1 = static_cast<uint32_t>(c >> 16 | d << 8);
    std::memcpy(dst, &w0, 8);
    std::memcpy(dst + 8, &w1, 4);
  };
  uint8_t* line = out.rgb.data();
  for (uint32_t y = 0; y < p.height; ++y, line += size_t{p.width} * 3) {
    const uint32_t counter = p.RowCounter(y);
    const uint32_t chars = p.pan ? p.columns + 1 : p.columns;
    uint8_t* dst = p.pan ? row.data() : line;
    if (p.addressShift == 2 && counter + chars <= 0x4000) {
      // Doubleword addresses below the counter's rotated bits run in steps of four (mode 13h).
      for (uint32_t o = counter << 2, end = o + 4 * chars; o < end; o += 4, dst += 12) put(dst, o);
    } else {
      for (uint32_t k = 0; k < chars; ++k, dst += 12) put(dst, p.Address(counter + k));
    }
    if (p.pan) std::memcpy(line, row.data() + p.pan * 3, size_t{p.width} * 3);
  }
}

void RenderText(const VgaMemory& m, const Picture& p, Frame& out) {
  PlanarColours colours;
  ResolvePlanarColours(m, colours);
  SizeFrame(out, p.width, p.height);
  const attr::ModeControl mode = m.AttributeMode();
  const bool blink = mode.blink;
  const bool lineGraphics = mode.lineGraphics;
  const uint8_t maps = m.Sequencer(seq::kCharacterMap);
  // Attribute bit 3 picks map A, else map B.
  const uint32_t mapA = kFontMaps[(maps >> 2 & 3) | (maps >> 3 & 4)];
  const uint32_t mapB = kFontMaps[(maps & 3) | (maps >> 2 & 4)];
  const bool cursorOn = !(m.Crtc(crtc::kCursorStart) & crtc::kCursorOff);
  const uint32_t cursorFrom = m.Crtc(crtc::kCursorStart) & crtc::kMaxScanLineRows;
  const uint32_t cursorTo = m.Crtc(crtc::kCursorEnd) & crtc::kMaxScanLineRows;
  const uint32_t cursorAt = m.Crtc(crtc::kCursorHigh) << 8 | m.Crtc(crtc::kCursorLow);
  const uint8_t *chars = m.Plane(0), *attributes = m.Plane(1), *fonts = m.Plane(2);
  std::vector<uint8_t> row(size_t{p.columns + 1} * p.charWidth * 3);
  uint8_t* line = out.rgb.data();
  for (uint32_t y = 0; y < p.height; ++y, line += size_t{p.width} * 3) {
    uint32_t glyphLine = 0;
    const uint32_t counter = p.RowCounter(y, &glyphLine);
    const bool cursorLine = cursorOn && glyphLine >= cursorFrom && glyphLine <= cursorTo;
    uint8_t* dst = row.data();
    for (uint32_t col = 0; col <= p.columns; ++col) {
      const uint32_t c = (counter + col) & 0xFFFF;
      const uint32_t a = p.Address(c);
      const uint8_t ch = chars[a], attribute = attributes[a];
      // With blinking on, bit 7 blinks the character instead of brightening the background;
      // the picture here is the blink's visible phase.
      const uint8_t fg = attribute & 0x0F;
      const uint8_t bg = (attribute >> 4) & (blink ? 0x07 : 0x0F);
      const uint32_t map = (attribute & 0x08) ? mapA : mapB;
      uint32_t bits = glyphLine < kFontStride ? fonts[map + ch * kFontStride + glyphLine] : 0;
      bits <<= 1;  // the ninth dot in bit 0
      if (lineGraphics && ch >= 0xC0 && ch <= 0xDF) bits |= (bits >> 1) & 1;
      if (cursorLine && c == cursorAt) bits = 0x1FF;
      const uint64_t ink = colours.rgb[fg], paper = colours.rgb[bg];
      for (uint32_t x = 0; x < p.charWidth; ++x, dst += 3)
        PutRgb(dst, (bits & (0x100 >> x)) ? ink : paper);
    }
    std::memcpy(line, row.data() + p.pan * 3, size_t{p.width} * 3);
  }
}

}  // namespace

void VgaScanout::Render(const VgaMemory& m, const BeamTiming& timing, Frame& out) const {
  const Picture p = Format(m, timing);
  if (!m.DisplayEnabled()) {
    SizeFrame(out, p.width, p.height);
    std::memset(out.rgb.data(), 0, out.rgb.size());
    return;
  }
  switch (p.kind) {
    case Kind::Planar:
      return RenderPlanar(m, p, out);
    case Kind::Colour256:
      return RenderColour256(m, p, out);
    default:
      return RenderText(m, p, out);
  }
}

void VgaScanout::RenderChanges(VgaMemory& m, const BeamTiming& timing, Frame& out) {
  const Picture p = Format(m, timing);
  if (p.kind != Kind::Planar || !PlainRows(p) || !m.DisplayEnabled()) {
    Render(m, timing, out);
    shownValid_ = false;
    m.MarkUnchanged();
    return;
  }
  PlanarColours colours;
  ResolvePlanarColours(m, colours);
  SizeFrame(out, p.width, p.height);
  const uint32_t columns = p.columns, sourceBytes = 4 * columns;
  const bool keep = shownValid_ && shownPixels_ == out.rgb.data() && shownColumns_ == columns &&
                    shownAddress_.size() == p.height && colours.rgb == shownColours_;
  if (!keep) {
    shownAddress_.assign(p.height, 0);
    shownBytes_.assign(size_t{p.height} * sourceBytes, 0);
    shownBytesKnown_.assign(p.height, 0);
  }
  const uint32_t lineRgb = p.width * 3;
  uint8_t* line = out.rgb.data();
  std::array<uint8_t, 4 * 256> now;
  for (uint32_t y = 0; y < p.height; ++y, line += lineRgb) {
    const uint32_t address = p.RowCounter(y), before = shownAddress_[y];
    uint8_t* shown = &shownBytes_[size_t{y} * sourceBytes];
    shownAddress_[y] = address;
    if (keep) {
      // A pan moves a line's pixels by whole columns, and only the columns it brings in are
      // new, as long as no write reached the bytes it keeps.
      const uint32_t ahead = (address - before) & 0xFFFF, behind = (before - address) & 0xFFFF;
      if (ahead < columns && m.Unchanged(address, columns - ahead)) {
        if (ahead == 0) continue;
        const uint32_t kept = columns - ahead;
        std::memmove(line, line + ahead * kColumnRgb, kept * kColumnRgb);
        RenderColumns(m, colours, line + kept * kColumnRgb, address + kept, ahead);
        shownBytesKnown_[y] = false;
        continue;
      }
      if (behind < columns && m.Unchanged(before, columns - behind)) {
        const uint32_t kept = columns - behind;
        std::memmove(line + behind * kColumnRgb, line, kept * kColumnRgb);
        RenderColumns(m, colours, line, address, behind);
        shownBytesKnown_[y] = false;
        continue;
      }
      // Written over: a line drawn again each frame with what it showed (a strip that stays
      // in place while the rest pans) need not be drawn again. The bytes it showed are kept
      // from its last full drawing on, for as long as nothing else moved it.
      if (shownBytesKnown_[y]) {
        m.GatherLine(address, columns, now.data());
        if (std::memcmp(now.data(), shown, sourceBytes) == 0) continue;
        RenderColumns(m, colours, line, address, columns);
        std::memcpy(shown, now.data(), sourceBytes);
        continue;
      }
    }
    RenderColumns(m, colours, line, address, columns);
    m.GatherLine(address, columns, shown);
    shownBytesKnown_[y] = true;
  }
  shownValid_ = true;
  shownPixels_ = out.rgb.data();
  shownColumns_ = columns;
  shownColours_ = colours.rgb;
  m.MarkUnchanged();
}

}  // namespace pc
