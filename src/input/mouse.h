#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The mouse driver on interrupt 33h, as the program uses it.
int16_t ResetMouse(Program& p);
void HideMouseCursor(Program& p);
void SetMouseRange(Program& p, uint16_t minX, uint16_t minY, uint16_t maxX, uint16_t maxY);
uint16_t ReadMouseX(Program& p);
uint16_t ReadMouseY(Program& p);
bool LeftButtonDown(Program& p);
bool RightButtonDown(Program& p);
// Reads position and buttons into MouseColumn, MouseY and MouseClick; moves the pointer.
void PollMouse(Program& p, uint16_t viewSlot);

}  // namespace lumo
