#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The six 320x50 header pictures of the contents menu pages, kept in main memory in planar form
// (PlaneBlocks) so that drawing one is a plane-by-plane block copy.

// Entry i (pictures 1..6 at [0..5]) is the menu page, counted from 1, that shows picture i.
inline constexpr uint8_t SectionPageMap[6] = {1, 2, 4, 6, 5, 7};

// Reserves the six PlaneBlocks on the heap and fills them from "dzial.raw". A heap too small
// for them ends the program with run-time error 203.
void LoadSectionPictures(Program& p);
// Draws the picture of menu page `page` (from 0) over MainArea lines 27..76 of page slot `slot`,
// if the page has one. Leaves write mode 0, and in every case all planes in the map mask, enable
// set/reset FFh and bit mask FFh.
void DrawSectionPicture(Program& p, int16_t page, uint16_t slot);

}  // namespace lumo
