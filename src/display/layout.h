#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The reading screen's video memory in mode 10h: memory lines of 160 bytes (1280 pixels), a
// split after screen line 249. Screen lines 0..249 show MainArea at the pan, lines 250..349 show
// BottomPanel; the rest holds pictures kept off screen for latch copies.

constexpr uint16_t MemoryLineBytes = 160;

// Lines 0..99. Bytes 0..79 of a line: the panel picture, shown below the split; bytes 80..159:
// two rows of the page border picture, never shown.
constexpr uint16_t BottomPanel = 0;
constexpr uint16_t BottomPanelLines = 100;
// Memory lines 100..349, shown above the split from the start address on.
constexpr uint16_t MainArea = 16000;
constexpr uint16_t MainAreaLines = 250;
// The logo strip: 27 rows of 80 bytes.
constexpr uint16_t LogoStore = 56000;
constexpr uint16_t LogoStoreStride = 80;
constexpr uint16_t LogoRows = 27;
// Page border picture rows 202..220: 19 rows of 40 bytes.
constexpr uint16_t FrameStrip = 58160;
constexpr uint16_t FrameStripStride = 40;
constexpr uint16_t FrameStripRows = 19;
// The 8x8 pixels under the pointer: 8 rows of 1 byte.
constexpr uint16_t PointerSave = 59760;
constexpr uint16_t PointerSaveRows = 8;
// The 304x16 pixels under the menu highlight: 16 rows of 38 bytes.
constexpr uint16_t HighlightSave = 59768;
constexpr uint16_t HighlightSaveStride = 38;
constexpr uint16_t HighlightSaveRows = 16;

// Four page slots of 40 bytes (320 pixels) side by side in every MainArea line; a spread is two
// adjacent slots, and the view shows two of them starting at slot ViewSlot.
constexpr uint16_t PageSlotCount = 4;
constexpr uint16_t PageSlotBytes = 40;
// MainArea line 27, where the page area of slot 0 begins (memory line 127).
constexpr uint16_t PageArea = 20320;
constexpr uint16_t PageAreaFirstLine = 27;  // MainArea lines 27..245
constexpr uint16_t PageAreaLines = 219;
// The top-left byte of slot s's page area.
constexpr uint16_t PageSlot(uint16_t slot) {
  return static_cast<uint16_t>(PageArea + PageSlotBytes * slot);
}

// Pixel x of row y of a picture at `base` with 80 bytes a row takes the colour's low four bits.
// The caller has set write mode 2. Callers that address 160-byte memory lines pass 2y.
void PlotPixel(Program& p, uint16_t base, uint16_t x, uint16_t y, uint8_t colour);
// As PlotPixel, with rows 160 bytes apart.
void PlotPixelWide(Program& p, uint16_t base, uint16_t x, uint16_t y, uint8_t colour);
// Copies two page slots of MainArea lines 27..246 from byte `from` to byte `to` of the lines
// (0 or 80), all four planes through the latches. Leaves write mode 1.
void CopySpread(Program& p, uint16_t from, uint16_t to);

}  // namespace lumo
