// The video BIOS mode set (interrupt 10h, AH 0): the register values of each mode, the default
// DAC colours, and the memory clear.
#include <array>
#include <cstring>

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

struct ModeTable {
  uint8_t mode;
  uint8_t misc;
  std::array<uint8_t, 5> seq;
  std::array<uint8_t, 25> crtc;
  std::array<uint8_t, 21> attr;
  std::array<uint8_t, 9> gc;
};

// All three modes leave the line compare at 3FFh (18h FFh, 07h bit 4, 09h bit 6), the start
// address at 0 and registers 0-7 write-protected (11h bit 7).
constexpr std::array<ModeTable, 3> kModes = {{
    // 80x25 text, 400 lines
    {0x03,
     0x67,
     {0x03, 0x00, 0x03, 0x00, 0x02},
     {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF}},
    // 640x350, 16 colours, 80 bytes a line
    {0x10,
     0xA3,
     {0x03, 0x01, 0x0F, 0x00, 0x06},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
      0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}},
    // 320x200, 256 colours, chain-4
    {0x13,
     0x63,
     {0x03, 0x01, 0x0F, 0x00, 0x0E},
     {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
      0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
     {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
      0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}},
}};

void SetEntry(std::array<uint8_t, 768>& dac, int e, uint8_t r, uint8_t g, uint8_t b) {
  dac[e * 3] = r;
  dac[e * 3 + 1] = g;
  dac[e * 3 + 2] = b;
}

// The 16-colour modes: the 64 colours of the 6-bit rgbRGB code, primaries at 2Ah and
// secondaries at 15h.
void LoadEgaColours(std::array<uint8_t, 768>& dac) {
  for (int i = 0; i < 64; ++i) {
    auto level = [i](int primary, int secondary) {
      return static_cast<uint8_t>((i >> primary & 1) * 0x2A + (i >> secondary & 1) * 0x15);
    };
    SetEntry(dac, i, level(2, 5), level(1, 4), level(0, 3));
  }
}

// Mode 13h: the 16 text colours, 16 greys, then 9 rings of 24 hues (three intensities by three
// saturations); the last 8 entries stay black.
void LoadColours256(std::array<uint8_t, 768>& dac) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t bright = (i & 8) ? 0x15 : 0;
    auto level = [&](int bit) { return static_cast<uint8_t>((i >> bit & 1) * 0x2A + bright); };
    SetEntry(dac, i, level(2), i == 6 ? 0x15 : level(1), level(0));  // 6 is brown
  }
  constexpr std::array<uint8_t, 16> kGreys = {0x00, 0x05, 0x08, 0x0B, 0x0E, 0x11, 0x14, 0x18,
                                              0x1C, 0x20, 0x24, 0x28, 0x2D, 0x32, 0x38, 0x3F};
  for (int i = 0; i < 16; ++i) SetEntry(dac, 16 + i, kGreys[i], kGreys[i], kGreys[i]);
  // Five component levels from the weakest to the full one, per ring.
  constexpr uint8_t kRings[9][5] = {{0x00, 0x10, 0x1F, 0x2F, 0x3F}, {0x1F, 0x27, 0x2F, 0x37, 0x3F},
                                    {0x2D, 0x31, 0x36, 0x3A, 0x3F}, {0x00, 0x07, 0x0E, 0x15, 0x1C},
                                    {0x0E, 0x11, 0x15, 0x18, 0x1C}, {0x14, 0x16, 0x18, 0x1A, 0x1C},
                                    {0x00, 0x04, 0x08, 0x0C, 0x10}, {0x08, 0x0A, 0x0C, 0x0E, 0x10},
                                    {0x0B, 0x0C, 0x0D, 0x0F, 0x10}};
  int e = 32;
  for (const auto& ring : kRings) {
    // Blue to magenta to red to yellow to green to cyan and back towards blue.
    for (int h = 0; h < 24; ++h, ++e) {
      const int step = h % 4;
      int r = 0, g = 0, b = 0;
      switch (h / 4) {
        case 0:
          r = step, g = 0, b = 4;
          break;
        case 1:
          r = 4, g = 0, b = 4 - step;
          break;
        case 2:
          r = 4, g = step, b = 0;
          break;
        case 3:
          r = 4 - step, g = 4, b = 0;
          break;
        case 4:
          r = 0, g = 4, b = step;
          break;
        default:
          r = 0, g = 4 - step, b = 4;
          break;
      }
      SetEntry(dac, e, ring[r], ring[g], ring[b]);
    }
  }
}

}  // namespace

void Vga::SetMode(uint8_t mode) {
  const uint8_t number = mode & 0x7F;
  const ModeTable* table = nullptr;
  for (const ModeTable& m : kModes) {
    if (m.mode == number) table = &m;
  }
  if (table == nullptr) return;  // a mode this adapter's BIOS does not offer: nothing changes

  mode_ = number;
  misc_ = table->misc;
  seq_.fill(0);
  std::memcpy(seq_.data(), table->seq.data(), table->seq.size());
  crtc_ = table->crtc;
  attr_ = table->attr;
  gc_ = table->gc;
  seqIndex_ = gcIndex_ = crtcIndex_ = 0;
  attrFlipFlop_ = false;
  attrIndex_ = attr::kPaletteAddressSource;  // the screen on

  dac_.fill(0);
  if (number == 0x13) {
    LoadColours256(dac_);
  } else {
    LoadEgaColours(dac_);
  }
  dacMask_ = 0xFF;
  dacWriteIndex_ = dacWriteComponent_ = dacReadIndex_ = dacReadComponent_ = 0;
  dacReading_ = false;

  if (!(mode & 0x80)) {
    for (auto& plane : planes_) plane.fill(0);
    latches_ = 0;
  }
  UpdateSequencerPath();
  UpdateGraphicsPath();
  dirty_ = true;
  shownValid_ = false;
  statusUntil_ = 0;  // the new mode has its own line counts
}

}  // namespace pc
