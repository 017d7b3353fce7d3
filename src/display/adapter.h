#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// Every use of the video adapter and the video BIOS goes through these operations; the ports
// and registers they program are those of pc/vga_registers.h.
void SetVideoMode(Program& p, uint8_t mode);
void WaitVerticalRetrace(Program& p);
void WaitScanLines(Program& p, uint16_t n);
void SetAttributeColour(Program& p, uint8_t index, uint8_t value);
void SetDacColour(Program& p, uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
void LoadDac256(Program& p, const uint8_t* palette);  // 768 bytes
void SetLineWidth(Program& p, uint16_t bytes);
void SetSplitLine(Program& p, uint16_t line);
void SetStartAddress(Program& p, uint16_t offset);
void SetWriteMode(Program& p, uint8_t mode);
void SetBitMask(Program& p, uint8_t mask);
void SetSetReset(Program& p, uint8_t colour);
void SetEnableSetReset(Program& p, uint8_t planes);
void SetMapMask(Program& p, uint8_t planes);
void WriteVideo(Program& p, uint16_t offset, uint8_t value);
void CopyVideo(Program& p, uint16_t from, uint16_t to, uint16_t count);

}  // namespace lumo

namespace lumo {

// Bare accesses of the video window, for the places that move latches on their own terms (the
// software pointer's save and restore) or work a byte a pixel (the 256-colour title pictures).
// Inline: the title pictures take one call a pixel.
inline uint8_t ReadVideoByte(Program& p, uint16_t offset) { return p.m.VideoRead(offset); }
inline void StoreVideoByte(Program& p, uint16_t offset, uint8_t value) {
  p.m.VideoWrite(offset, value);
}

}  // namespace lumo
