#include "pc/mouse.h"

#include <utility>

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

void MouseDriver::Interrupt(Regs& r) {
  using namespace mouse_call;
  switch (r.ax) {
    case kReset:  // reset: driver present, two buttons, full-screen limits
      r.ax = 0xFFFF;
      r.bx = 2;
      minX_ = 0;
      maxX_ = 639;
      minY_ = 0;
      maxY_ = 349 + kLineBias;
      return;
    case kShowCursor:  // the driver draws no cursor: the program draws its own pointer
    case kHideCursor:
      return;
    case kReadState:
      r.bx = buttons_;
      if (buttons_ & (kLeftButton | kRightButton)) buttonReported_ = true;
      r.cx = X();
      r.dx = Y();
      return;
    case kHorizontalRange:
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

bool MouseDriver::HeldButtonGoesOn(uint64_t frame, bool inputArrived) {
  const bool reported = std::exchange(buttonReported_, false);
  // New input is looked at first, whatever the buttons.
  if (inputArrived || !reported || frame == repeatFrame_) return false;
  repeatFrame_ = frame;
  return true;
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
