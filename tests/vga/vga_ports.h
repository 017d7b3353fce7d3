#pragma once
// Register access as the program does it, over the adapter's ports.
#include <cstdint>

#include "pc/vga.h"

namespace vga_test {

inline void Seq(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(0x3C4, index, 0);
  v.Out(0x3C5, value, 0);
}
inline void Gc(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(0x3CE, index, 0);
  v.Out(0x3CF, value, 0);
}
inline void Crtc(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(0x3D4, index, 0);
  v.Out(0x3D5, value, 0);
}
inline uint8_t CrtcRead(pc::Vga& v, uint8_t index) {
  v.Out(0x3D4, index, 0);
  return v.In(0x3D5, 0);
}
// The program's split-line sequence: bits 8 and 9 by read-change-write.
inline void SplitLine(pc::Vga& v, uint16_t line) {
  Crtc(v, 0x18, line & 0xFF);
  Crtc(v, 0x07, (CrtcRead(v, 0x07) & ~0x10) | ((line >> 4) & 0x10));
  Crtc(v, 0x09, (CrtcRead(v, 0x09) & ~0x40) | ((line >> 3) & 0x40));
}
inline void StartAddress(pc::Vga& v, uint16_t offset) {
  Crtc(v, 0x0C, offset >> 8);
  Crtc(v, 0x0D, offset & 0xFF);
}
inline void AttributeColour(pc::Vga& v, uint8_t index, uint8_t value) {
  v.In(0x3DA, 0);
  v.Out(0x3C0, index, 0);
  v.Out(0x3C0, value, 0);
  v.In(0x3DA, 0);
  v.Out(0x3C0, 0x20, 0);
}
inline void DacEntry(pc::Vga& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
  v.Out(0x3C8, entry, 0);
  v.Out(0x3C9, r, 0);
  v.Out(0x3C9, g, 0);
  v.Out(0x3C9, b, 0);
}

}  // namespace vga_test
