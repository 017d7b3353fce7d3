#include "input/mouse.h"

#include "input/pointer.h"
#include "input/state.h"

namespace lumo {
namespace {

pc::Regs MouseCall(Program& p, uint16_t function, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r = p.Registers();
  r.ax = function;
  r.cx = cx;
  r.dx = dx;
  p.m.Int(0x33, r);
  return r;
}

}  // namespace

int16_t ResetMouse(Program& p) { return static_cast<int16_t>(MouseCall(p, 0).ax); }
void HideMouseCursor(Program& p) { MouseCall(p, 2); }

void SetMouseRange(Program& p, uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY) {
  MouseCall(p, 7, minX, maxX);
  MouseCall(p, 8, minY, maxY);
}

uint16_t ReadMouseX(Program& p) { return MouseCall(p, 3).cx; }
uint16_t ReadMouseY(Program& p) { return MouseCall(p, 3).dx; }
bool LeftButtonDown(Program& p) { return MouseCall(p, 3).bx & 1; }
bool RightButtonDown(Program& p) { return MouseCall(p, 3).bx & 2; }

void PollMouse(Program& p, uint16_t viewSlot) {
  auto& in = VarsOf<InputState>(p);
  if (in.MousePresent != -1) {
    in.MouseClick = 0;
    return;
  }
  in.MouseColumn = ReadMouseX(p) >> 3;
  in.MouseY = ReadMouseY(p);
  if (in.MouseColumn != in.PointerX || in.MouseY != in.PointerY)
    MovePointer(p, in.MouseColumn, in.MouseY, static_cast<uint16_t>(viewSlot * 40));
  if (LeftButtonDown(p)) in.MouseClick = 1;
  if (RightButtonDown(p)) in.MouseClick = 2;
}

}  // namespace lumo
