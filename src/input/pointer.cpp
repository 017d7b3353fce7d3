/*
 * Draws a mouse pointer straight into planar video memory and restores what lay beneath it.
 * ShowPointer first copies the eight bytes under the pointer to PointerSave, then paints the
 * shape; HidePointer copies them back. There is one save area, so a show needs a hide before the
 * next show, and BuildPointerMask must have run before the first. Without a mouse, showing and
 * hiding do nothing.
 */
#include "input/pointer.h"

#include "display/adapter.h"
#include "display/layout.h"
#include "input/state.h"

namespace lumo {
namespace {

// Memory line 350: the end of MainArea, where a pointer row continues in BottomPanel.
constexpr uint16_t kMainAreaEnd = MainArea + MainAreaLines * MemoryLineBytes;

bool Present(const Program& p) { return VarsOf<InputState>(p).MousePresent == -1; }

}  // namespace

// clang-format off
const uint8_t PointerBitmap[64] = {
    0, 1, 0, 1, 0, 0, 0, 0,
    0, 0, 1, 0, 0, 0, 0, 0,
    0, 1, 0, 1, 0, 0, 0, 0,
    0, 0, 0, 0, 1, 1, 1, 0,
    0, 0, 0, 0, 1, 0, 0, 1,
    0, 0, 0, 0, 1, 0, 0, 1,
    0, 0, 0, 0, 0, 1, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

void BuildPointerMask(Program& p) {
  // The leftmost pixel lands in bit 7: row 0, with pixels 1 and 3 set, becomes 0x50.
  for (int r = 0; r < 8; ++r) {
    uint8_t mask = 0;
    for (int j = 0; j < 8; ++j) mask |= static_cast<uint8_t>(PointerBitmap[8 * r + 7 - j] << j);
    VarsOf<InputState>(p).PointerMask[r] = mask;
  }
}

uint16_t PointerRowAddress(uint16_t panColumn, uint16_t line, uint16_t column, uint16_t row) {
  if (line < 350) {
    uint16_t m = static_cast<uint16_t>(line * MemoryLineBytes + panColumn + MemoryLineBytes * row);
    // Rows below the last line of MainArea continue in BottomPanel, which does not pan.
    if (m < kMainAreaEnd) return m;
    return static_cast<uint16_t>(m - kMainAreaEnd + column - panColumn);
  }
  return static_cast<uint16_t>((line - 350) * MemoryLineBytes + column + MemoryLineBytes * row);
}

void ShowPointer(Program& p, uint16_t panColumn, uint16_t line, uint16_t column) {
  if (!Present(p)) return;
  // In write mode 1 a read loads the latches of all four planes and the store writes them out,
  // ignoring its data, so one pair copies eight pixels.
  SetWriteMode(p, 1);
  for (uint16_t r = 0; r < 8; ++r) {
    ReadVideoByte(p, PointerRowAddress(panColumn, line, column, r));
    StoreVideoByte(p, static_cast<uint16_t>(PointerSave + r), 0);
  }
  SetWriteMode(p, 0);
  SetSetReset(p, 0x0F);
  SetEnableSetReset(p, 0x0F);
  for (uint16_t r = 0; r < 7; ++r) {  // row 7 of the shape is empty
    SetBitMask(p, VarsOf<InputState>(p).PointerMask[r]);
    uint16_t at = PointerRowAddress(panColumn, line, column, r);
    // The read fills the latches, which supply the pixels that the bit mask leaves out.
    ReadVideoByte(p, at);
    StoreVideoByte(p, at, 0);
  }
}

void HidePointer(Program& p, uint16_t panColumn, uint16_t line, uint16_t column) {
  if (!Present(p)) return;
  SetWriteMode(p, 1);
  for (uint16_t r = 0; r < 8; ++r) {
    ReadVideoByte(p, static_cast<uint16_t>(PointerSave + r));
    StoreVideoByte(p, PointerRowAddress(panColumn, line, column, r), 0);
  }
}

void MovePointer(Program& p, uint16_t column, uint16_t line, uint16_t pan) {
  if (!Present(p)) return;
  // Hide first: it needs the old position fields, and the show after it must save a background
  // without the pointer.
  HidePointerAgain(p);
  ShowPointer(p, static_cast<uint16_t>(column + pan), line, column);
  auto& in = VarsOf<InputState>(p);
  in.PointerPan = pan;
  in.PointerX = column;
  in.PointerY = line;
}

void ShowPointerAgain(Program& p) {
  const auto& in = VarsOf<InputState>(p);
  ShowPointer(p, static_cast<uint16_t>(in.PointerX + in.PointerPan), in.PointerY, in.PointerX);
}

void HidePointerAgain(Program& p) {
  const auto& in = VarsOf<InputState>(p);
  HidePointer(p, static_cast<uint16_t>(in.PointerX + in.PointerPan), in.PointerY, in.PointerX);
}

}  // namespace lumo
