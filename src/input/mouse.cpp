/*
 * Talks to the mouse driver through one helper that loads registers and raises the interrupt.
 * PollMouse builds on the read calls to update the shared input state and redraw the pointer.
 */
#include "input/mouse.h"

#include "input/pointer.h"
#include "input/state.h"
#include "pc/interrupts.h"

namespace lumo {
namespace {

using namespace pc::mouse_call;

pc::Regs MouseCall(Program& p, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r = p.Registers();
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  p.m.Int(kVector, r);
  return r;
}

}  // namespace

int16_t ResetMouse(Program& p) { return static_cast<int16_t>(MouseCall(p, kReset).ax); }
void HideMouseCursor(Program& p) { MouseCall(p, kHideCursor); }

void SetMouseRange(Program& p, uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY) {
  MouseCall(p, kHorizontalRange, minX, maxX);
  MouseCall(p, kVerticalRange, minY, maxY);
}

uint16_t ReadMouseX(Program& p) { return MouseCall(p, kReadState).cx; }
uint16_t ReadMouseY(Program& p) { return MouseCall(p, kReadState).dx; }
bool LeftButtonDown(Program& p) { return MouseCall(p, kReadState).bx & kLeftButton; }
bool RightButtonDown(Program& p) { return MouseCall(p, kReadState).bx & kRightButton; }

void PollMouse(Program& p, uint16_t viewSlot) {
  auto& in = VarsOf<InputState>(p);
  // The driver's reset answers -1 when a mouse is there; without one, no click can be reported.
  if (in.MousePresent != -1) {
    in.MouseClick = 0;
    return;
  }
  // Pixels become 8-pixel columns: 639 gives 79.
  in.MouseColumn = ReadMouseX(p) >> 3;
  in.MouseY = ReadMouseY(p);
  // Redraws only on a change, which spares video memory. One view slot is 40 columns.
  if (in.MouseColumn != in.PointerX || in.MouseY != in.PointerY)
    MovePointer(p, in.MouseColumn, in.MouseY, static_cast<uint16_t>(viewSlot * 40));
  // A click stays set after the button is released until the caller clears it; with both buttons
  // down, right wins.
  if (LeftButtonDown(p)) in.MouseClick = 1;
  if (RightButtonDown(p)) in.MouseClick = 2;
}

}  // namespace lumo
