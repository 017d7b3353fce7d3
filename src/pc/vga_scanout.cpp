// Scan-out: the picture the monitor would show, from the registers and memory as they are.
// Colours are resolved once per frame into small tables of packed RGB, so the pixel loops do
// only table lookups and stores.
#include <algorithm>
#include <array>
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

constexpr int kPlanarWidth = 640, kPlanarHeight = 350;
constexpr int kLinearWidth = 320, kLinearHeight = 200;
constexpr int kTextWidth = 640, kTextHeight = 400;
constexpr uint32_t kPlanarColumns = kPlanarWidth / 8;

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

// A 6-bit DAC component on the 8-bit scale: 3Fh gives FFh.
uint32_t Widen(uint8_t v) { return static_cast<uint32_t>((v << 2) | (v >> 4)); }

void SizeFrame(Frame& out, int width, int height) {
  if (out.width != width || out.height != height ||
      out.rgb.size() != static_cast<size_t>(width) * height * 3) {
    out.Resize(width, height);
  }
}

void Blank(Frame& out, int width, int height) {
  SizeFrame(out, width, height);
  std::memset(out.rgb.data(), 0, out.rgb.size());
}

}  // namespace

void Vga::Render(Frame& out) const {
  switch (mode_) {
    case 0x10:
      if (!DisplayEnabled()) return Blank(out, kPlanarWidth, kPlanarHeight);
      return RenderPlanar(out);
    case 0x13:
      if (!DisplayEnabled()) return Blank(out, kLinearWidth, kLinearHeight);
      return RenderLinear(out);
    default:  // text is not drawn: the program shows nothing in it
      return Blank(out, kTextWidth, kTextHeight);
  }
}

void Vga::ResolvePlanarColours(PlanarColours& c) const {
  // Colour -> colour plane enable -> palette -> DAC index -> RGB, for the 16 colours.
  const uint8_t planeEnable = attr_[attr::kColourPlaneEnable] & gc::kPlaneBits;
  const uint8_t select = attr_[attr::kColourSelect];
  const bool p54 = attr_[attr::kModeControl] & attr::kModeControlP54Select;
  for (int i = 0; i < 16; ++i) {
    uint8_t index = attr_[i & planeEnable] & attr::kPaletteBits;
    if (p54) index = (index & 0x0F) | (select & attr::kColourSelect54) << 4;
    index = (index | (select & attr::kColourSelect76) << 4) & dacMask_;
    const uint8_t* e = &dac_[index * 3];
    c.rgb[i] = Widen(e[0]) | Widen(e[1]) << 8 | Widen(e[2]) << 16;
  }
  for (int i = 0; i < 256; ++i) c.pair[i] = c.rgb[i & 15] | c.rgb[i >> 4] << 24;
}

void Vga::RenderColumns(const PlanarColours& c, uint8_t* dst, uint32_t address,
                        uint32_t count) const {
  const uint8_t* p0 = planes_[0].data();
  const uint8_t* p1 = planes_[1].data();
  const uint8_t* p2 = planes_[2].data();
  const uint8_t* p3 = planes_[3].data();
  for (uint32_t col = 0; col < count; ++col, dst += 24) {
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

Vga::LineAddresses Vga::ScanLines() const { return {StartAddress(), LineBytes(), LineCompare()}; }

uint32_t Vga::LineAddresses::At(uint32_t y) const {
  // The line compare restarts the memory address at 0 on the line after it.
  return (y <= compare ? start + y * bytes : (y - compare - 1) * bytes) & 0xFFFF;
}

void Vga::RenderPlanar(Frame& out) const {
  PlanarColours colours;
  ResolvePlanarColours(colours);
  SizeFrame(out, kPlanarWidth, kPlanarHeight);
  const LineAddresses lines = ScanLines();
  uint8_t* dst = out.rgb.data();
  for (uint32_t y = 0; y < kPlanarHeight; ++y, dst += kPlanarWidth * 3) {
    RenderColumns(colours, dst, lines.At(y), kPlanarColumns);
  }
}

bool Vga::Unchanged(uint32_t start, uint32_t count) const {
  constexpr uint32_t kBlocks = 65536 >> kBlockShift;
  const uint32_t first = start >> kBlockShift, last = (start + count - 1) >> kBlockShift;
  for (uint32_t b = first; b <= last; ++b) {
    if (blockStamp_[b % kBlocks] == stamp_) return false;
  }
  return true;
}

void Vga::GatherLine(uint32_t address, uint8_t* bytes) const {
  const uint32_t first = std::min<uint32_t>(kPlanarColumns, 0x10000 - address);
  for (int p = 0; p < 4; ++p, bytes += kPlanarColumns) {
    std::memcpy(bytes, &planes_[p][address], first);
    std::memcpy(bytes + first, &planes_[p][0], kPlanarColumns - first);  // past the wrap
  }
}

void Vga::RenderChanges(Frame& out) {
  if (mode_ != 0x10 || !DisplayEnabled()) {
    Render(out);
    shownValid_ = false;
    ++stamp_;
    return;
  }
  PlanarColours colours;
  ResolvePlanarColours(colours);
  SizeFrame(out, kPlanarWidth, kPlanarHeight);
  const bool keep = shownValid_ && shownPixels_ == out.rgb.data() && colours.rgb == shownColours_;
  constexpr uint32_t kColumnBytes = 24, kLineRgb = kPlanarWidth * 3;
  const LineAddresses lines = ScanLines();
  uint8_t* line = out.rgb.data();
  std::array<uint8_t, kLineSourceBytes> now;
  for (uint32_t y = 0; y < kPlanarHeight; ++y, line += kLineRgb) {
    const uint32_t address = lines.At(y), before = shownAddress_[y];
    uint8_t* shown = &shownBytes_[y * kLineSourceBytes];
    shownAddress_[y] = address;
    if (keep) {
      // A pan moves a line's pixels by whole columns, and only the columns it brings in are
      // new, as long as no write reached the bytes it keeps.
      const uint32_t ahead = (address - before) & 0xFFFF, behind = (before - address) & 0xFFFF;
      if (ahead < kPlanarColumns && Unchanged(address, kPlanarColumns - ahead)) {
        if (ahead == 0) continue;
        const uint32_t kept = kPlanarColumns - ahead;
        std::memmove(line, line + ahead * kColumnBytes, kept * kColumnBytes);
        RenderColumns(colours, line + kept * kColumnBytes, address + kept, ahead);
        shownBytesKnown_[y] = false;
        continue;
      }
      if (behind < kPlanarColumns && Unchanged(before, kPlanarColumns - behind)) {
        const uint32_t kept = kPlanarColumns - behind;
        std::memmove(line + behind * kColumnBytes, line, kept * kColumnBytes);
        RenderColumns(colours, line, address, behind);
        shownBytesKnown_[y] = false;
        continue;
      }
      // Written over: a line drawn again each frame with what it showed (a strip that stays
      // in place while the rest pans) need not be drawn again. The bytes it showed are kept
      // from its last full drawing on, for as long as nothing else moved it.
      if (shownBytesKnown_[y]) {
        GatherLine(address, now.data());
        if (std::memcmp(now.data(), shown, kLineSourceBytes) == 0) continue;
        RenderColumns(colours, line, address, kPlanarColumns);
        std::memcpy(shown, now.data(), kLineSourceBytes);
        continue;
      }
    }
    RenderColumns(colours, line, address, kPlanarColumns);
    GatherLine(address, shown);
    shownBytesKnown_[y] = true;
  }
  shownValid_ = true;
  shownPixels_ = out.rgb.data();
  shownColours_ = colours.rgb;
  ++stamp_;
}

void Vga::RenderLinear(Frame& out) const {
  // Mode 13h passes the byte to the DAC as the index.
  std::array<uint64_t, 256> rgb;
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = &dac_[(i & dacMask_) * 3];
    rgb[i] = Widen(e[0]) | Widen(e[1]) << 8 | Widen(e[2]) << 16;
  }
  SizeFrame(out, kLinearWidth, kLinearHeight);
  uint8_t* dst = out.rgb.data();
  // Byte o lives in plane o & 3 at index o; four pixels make twelve bytes.
  for (uint32_t o = 0; o < kLinearWidth * kLinearHeight; o += 4, dst += 12) {
    const uint64_t a = rgb[planes_[0][o]], b = rgb[planes_[1][o + 1]];
    const uint64_t c = rgb[planes_[2][o + 2]], d = rgb[planes_[3][o + 3]];
    const uint64_t w0 = a | b << 24 | c << 48;
    const uint32_t w1 = static_cast<uint32_t>(c >> 16 | d << 8);
    std::memcpy(dst, &w0, 8);
    std::memcpy(dst + 8, &w1, 4);
  }
}

}  // namespace pc
