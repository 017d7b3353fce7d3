#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The three pictures that dress the reading screen: the logo strip, the bottom panel and the page
// border. Loaded once into video memory, then brought onto MainArea by latch copies.

// The loaders run behind a black palette after the split is set, in this order. Each reads its
// entry one pixel a byte (low four bits) and plots the pixels in write mode 2, leaving it set.
// Pixels the entry is too short to supply are drawn in colour 0.
void LoadLogo(Program& p);          // "logo.raw" rows 0..26 to LogoStore
void LoadFramePicture(Program& p);  // "szp.raw" to BottomPanel's right halves, MainArea line 0
                                    // and FrameStrip
void LoadBottomPanel(Program& p);   // "dol.raw" to BottomPanel's left halves

// Copies the logo strip onto MainArea lines 0..26 so that it shows unmoved at start address
// 16000 + pan (pan 0..80). Leaves write mode 1.
void DrawLogo(Program& p, uint16_t pan);
// Copies the page border onto MainArea lines 27..245 of page slot `slot` (0..3). Leaves write
// mode 1.
void DrawPageFrame(Program& p, uint16_t slot);

}  // namespace lumo
