#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// Text from the 8x16 font in FontTable, of which rows 0..11 are drawn, straight into planar video
// memory. A cell is one byte column wide and 12 memory lines high.

// Reads the 4096-byte font entry into FontTable.
void LoadFont(Program& p);
// Glyph row 0 goes to memory line 12 * row + lineOffset + 1, byte `column`. The glyph's set bits
// take `colour`; the others keep what lies underneath. Leaves write mode 3, bit mask FFh and
// set/reset `colour` set.
void DrawGlyph(Program& p, uint16_t column, uint16_t row, uint16_t lineOffset, uint8_t colour,
               uint8_t character);
// As DrawGlyph with the glyph's clear bits taking the colour instead.
void DrawGlyphInverted(Program& p, uint16_t column, uint16_t row, uint16_t lineOffset,
                       uint8_t colour, uint8_t character);

}  // namespace lumo
