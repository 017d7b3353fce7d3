#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The program's own 8x8 mouse pointer, drawn in colour 15 into planar video memory.
extern const uint8_t PointerBitmap[64];

void BuildPointerMask(Program& p);
// The video memory offset of pointer row r at pan column P, line L (mouse units), column C.
uint16_t PointerRowAddress(uint16_t panColumn, uint16_t line, uint16_t column, uint16_t row);
void ShowPointer(Program& p, uint16_t panColumn, uint16_t line, uint16_t column);
void HidePointer(Program& p, uint16_t panColumn, uint16_t line, uint16_t column);
void MovePointer(Program& p, uint16_t column, uint16_t line, uint16_t pan);
// Show and hide at the place where the pointer was last drawn.
void ShowPointerAgain(Program& p);
void HidePointerAgain(Program& p);

}  // namespace lumo
