/*
 * Answers the program's mouse calls from what the host last gave Set: the place is stored
 * unclamped and limited only when X and Y are read, so a new range acts at once.
 */
#include "pc/mouse.h"

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

void MouseDriver::Interrupt(Regs& r) {
  using namespace mouse_call;
  switch (r.ax) {
    case kReset:  // reset: driver present, two buttons, cursor hidden, full-screen limits
      r.ax = 0xFFFF;
      r.bx = 2;
      cursor_ = -1;
      minX_ = 0;
      maxX_ = 639;
      minY_ = 0;
      maxY_ = 349 + kLineBias;
      return;
    case kShowCursor:
      if (cursor_ < 1) ++cursor_;
      return;
    case kHideCursor:
      --cursor_;
      return;
    case kReadState:
      r.bx = buttons_;
      r.cx = X();
      r.dx = Y();
      return;
    case kHorizontalRange:
      // The bounds may come in either order; sorting them keeps minX_ at or below maxX_, as Clamp
      // needs.
      minX_ = r.cx < r.dx ? r.cx : r.dx;
      maxX_ = r.cx < r.dx ? r.dx : r.cx;
      return;
    case kVerticalRange:
      minY_ = r.cx < r.dx ? r.cx : r.dx;
      maxY_ = r.cx < r.dx ? r.dx : r.cx;
      return;
    default:
      return;
  }
}

bool MouseDriver::Set(int x, int y, uint8_t buttons) {
  // Masked before the comparison, so a change in other bits alone returns false.
  buttons &= 3;
  if (x == hostX_ && y == hostY_ && buttons == buttons_) return false;
  hostX_ = x;
  hostY_ = y;
  buttons_ = buttons;
  return true;
}

}  // namespace pc
