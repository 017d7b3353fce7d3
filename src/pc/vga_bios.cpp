// The video BIOS: the register values of each mode, the default DAC colours, the memory clear
// and the font; the cursor and the teletype of its text mode.
#include "pc/vga_bios.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "pc/vga_font.h"
#include "pc/vga_registers.h"

namespace pc::video_bios {

using namespace vga_reg;

namespace {

struct ModeTable {
  uint8_t mode;
  uint8_t columns, rows;  // of characters, as the BIOS data area gives them
  VgaRegisterSet registers;
};

// All modes leave the line compare at 3FFh (18h FFh, 07h bit 4, 09h bit 6), the start address
// at 0 and registers 0-7 write-protected (11h bit 7). The beam's timing follows from the
// registers: 03h 28.322 MHz, 9-dot characters, 449 lines, 400 shown; 10h and 13h 25.175 MHz,
// 449 lines, 350 and 400 shown; 12h 525 lines, 480 shown, 59.94 frames a second.
// clang-format off
constexpr std::array<ModeTable, 4> kModes = {{
    // 80x25 text, 400 lines, 16-line characters at B800h
    {0x03, 80, 25,
     {0x67,
      {0x03, 0x00, 0x03, 0x00, 0x02},
      {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
       0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x0C, 0x00, 0x0F, 0x08, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF}}},
    // 640x350, 16 colours, 80 bytes a line
    {0x10, 80, 25,
     {0xA3,
      {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x40, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x83, 0x85, 0x5D, 0x28, 0x0F, 0x63, 0xBA, 0xE3, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
       0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}}},
    // 640x480, 16 colours, 80 bytes a line
    {0x12, 80, 30,
     {0xE3,
      {0x03, 0x01, 0x0F, 0x00, 0x06},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A,
       0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x01, 0x00, 0x0F, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF}}},
    // 320x200, 256 colours, chain-4, each line shown twice
    {0x13, 40, 25,
     {0x63,
      {0x03, 0x01, 0x0F, 0x00, 0x0E},
      {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
       0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
      {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A,
       0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x41, 0x00, 0x0F, 0x00, 0x00},
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF}}},
}};
// clang-format on

constexpr uint8_t kBlank = 0x20, kGreyOnBlack = 0x07;
constexpr uint32_t kTextCells = 0x4000;  // the 32 KiB at B800h, a word a cell
constexpr uint32_t kFontStride = 32;     // a character's lines in plane 2

const ModeTable* Find(uint8_t mode) {
  for (const ModeTable& m : kModes) {
    if (m.mode == mode) return &m;
  }
  return nullptr;
}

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

bool LoadMode(Vga& vga, uint8_t mode, uint64_t now) {
  const uint8_t number = mode & 0x7F;
  const ModeTable* table = Find(number);
  if (table == nullptr) return false;  // a mode this BIOS does not offer: nothing changes

  vga.Load(table->registers, now);
  auto& dac = vga.DacEntries();
  dac.fill(0);
  if (number == 0x13) {
    LoadColours256(dac);
  } else {
    LoadEgaColours(dac);
  }
  const bool text = !attr::ModeControl(table->registers.attr[attr::kModeControl]).graphics;
  if (!(mode & 0x80)) {
    vga.ClearMemory();
    if (text) {
      uint8_t* chars = vga.MutablePlane(0);
      uint8_t* attributes = vga.MutablePlane(1);
      for (uint32_t c = 0; c < kTextCells; ++c) {
        chars[2 * c] = kBlank;
        attributes[2 * c] = kGreyOnBlack;
      }
    }
  }
  if (text) {
    uint8_t* fonts = vga.MutablePlane(2);
    for (int c = 0; c < 256; ++c) {
      std::memcpy(fonts + c * kFontStride, kFont8x16[c].data(), kFont8x16[c].size());
    }
  }
  return true;
}

bool VideoBios::SetMode(uint8_t mode, uint64_t now) {
  if (!LoadMode(vga_, mode, now)) return false;
  const ModeTable& table = *Find(mode & 0x7F);
  data_[kMode] = table.mode;
  data_[kColumns] = table.columns;
  data_[kColumns + 1] = 0;
  data_[kRows] = static_cast<uint8_t>(table.rows - 1);
  data_[kCursor] = data_[kCursor + 1] = 0;  // the registers' cursor location is 0 too
  return true;
}

bool VideoBios::InTextMode() const { return vga_.TextMode(); }

uint32_t VideoBios::Columns() const {
  const uint32_t columns = data_[kColumns] | data_[kColumns + 1] << 8;
  return columns == 0 ? 80 : columns;
}

uint32_t VideoBios::Rows() const { return data_[kRows] + 1u; }

uint32_t VideoBios::CellOffset(uint32_t row, uint32_t column) const {
  return 2 * (row * Columns() + column) % (2 * kTextCells);
}

void VideoBios::SetCursor(uint8_t row, uint8_t column, uint64_t now) {
  data_[kCursor] = column;
  data_[kCursor + 1] = row;
  const uint32_t location = row * Columns() + column;
  vga_.Out(kCrtcIndex, crtc::kCursorHigh, now);
  vga_.Out(kCrtcData, static_cast<uint8_t>(location >> 8), now);
  vga_.Out(kCrtcIndex, crtc::kCursorLow, now);
  vga_.Out(kCrtcData, static_cast<uint8_t>(location), now);
}

void VideoBios::Teletype(uint8_t c, uint64_t now) {
  const uint32_t columns = Columns(), rows = Rows();
  uint32_t row = std::min<uint32_t>(CursorRow(), rows - 1);
  uint32_t column = std::min<uint32_t>(CursorColumn(), columns - 1);
  switch (c) {
    case 0x07:  // bell
      return;
    case 0x08:
      if (column > 0) --column;
      break;
    case 0x0A:
      ++row;
      break;
    case 0x0D:
      column = 0;
      break;
    default:
      if (InTextMode()) vga_.MutablePlane(0)[CellOffset(row, column)] = c;
      if (++column == columns) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row == rows) {
    row = rows - 1;
    if (InTextMode()) {
      // Up one line; the new bottom line blank in grey on black.
      for (int p = 0; p < 2; ++p) {
        uint8_t* plane = vga_.MutablePlane(p);
        for (uint32_t r = 1; r < rows; ++r) {
          for (uint32_t col = 0; col < columns; ++col)
            plane[CellOffset(r - 1, col)] = plane[CellOffset(r, col)];
        }
        for (uint32_t col = 0; col < columns; ++col)
          plane[CellOffset(rows - 1, col)] = p == 0 ? kBlank : kGreyOnBlack;
      }
    }
  }
  SetCursor(static_cast<uint8_t>(row), static_cast<uint8_t>(column), now);
}

bool VideoBios::ShowsText() const {
  if (!InTextMode()) return false;
  const uint8_t* chars = vga_.Plane(0);
  for (uint32_t cell = 0; cell < Rows() * Columns(); ++cell) {
    const uint8_t c = chars[CellOffset(0, cell)];
    if (c != 0x00 && c != kBlank && c != 0xFF) return true;
  }
  return false;
}

}  // namespace pc::video_bios
