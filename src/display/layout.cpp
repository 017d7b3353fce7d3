#include "display/layout.h"

#include "display/adapter.h"

namespace lumo {
namespace {

constexpr uint16_t kSpreadBytes = 80;
constexpr uint16_t kSpreadLines = 220;

// One pixel of the byte at `offset`: the bit mask keeps the other seven as the latches hold them.
void PlotAt(Program& p, uint16_t offset, uint16_t x, uint8_t colour) {
  SetBitMask(p, static_cast<uint8_t>(0x80 >> (x % 8)));
  WriteVideo(p, offset, colour);
}

}  // namespace

void PlotPixel(Program& p, uint16_t base, uint16_t x, uint16_t y, uint8_t colour) {
  PlotAt(p, static_cast<uint16_t>(base + 80u * y + x / 8), x, colour);
}

void PlotPixelWide(Program& p, uint16_t base, uint16_t x, uint16_t y, uint8_t colour) {
  PlotAt(p, static_cast<uint16_t>(base + 160u * y + x / 8), x, colour);
}

void CopySpread(Program& p, uint16_t from, uint16_t to) {
  SetWriteMode(p, 1);
  for (uint16_t row = 0; row < kSpreadLines; ++row) {
    uint16_t line = static_cast<uint16_t>(PageArea + MemoryLineBytes * row);
    CopyVideo(p, static_cast<uint16_t>(line + from), static_cast<uint16_t>(line + to),
              kSpreadBytes);
  }
}

}  // namespace lumo
