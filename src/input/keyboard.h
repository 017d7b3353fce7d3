#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The program's own handler for IRQ 1 and the wait for a key or a click.
void InstallKeyboardHandler(Program& p);
void RemoveKeyboardHandler(Program& p);
void KeyboardInterruptHandler(Program& p);
void MaskKeyboardIrq(Program& p);
void UnmaskKeyboardIrq(Program& p);
// Returns the scan code that ended the wait, or 0 when a click ended it.
uint8_t WaitInput(Program& p, uint16_t viewSlot);

}  // namespace lumo
