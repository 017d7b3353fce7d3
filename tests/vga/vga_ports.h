/*
 * Turns single register writes into the port sequences the adapter expects, an index followed by
 * its data. The split, start address, attribute and DAC helpers build on such pairs, and the tests
 * reach the registers through them.
 */
#pragma once
// Register access as the program does it, over the adapter's ports.
#include <cstdint>

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace vga_test {

inline void Seq(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(pc::vga_reg::kSequencerIndex, index, 0);
  v.Out(pc::vga_reg::kSequencerData, value, 0);
}
inline void Gc(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(pc::vga_reg::kGraphicsIndex, index, 0);
  v.Out(pc::vga_reg::kGraphicsData, value, 0);
}
inline void Crtc(pc::Vga& v, uint8_t index, uint8_t value) {
  v.Out(pc::vga_reg::kCrtcIndex, index, 0);
  v.Out(pc::vga_reg::kCrtcData, value, 0);
}
inline uint8_t CrtcRead(pc::Vga& v, uint8_t index) {
  v.Out(pc::vga_reg::kCrtcIndex, index, 0);
  return v.In(pc::vga_reg::kCrtcData, 0);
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
  // The status read puts the flip-flop on index, whatever came before.
  v.In(pc::vga_reg::kInputStatus1, 0);
  v.Out(pc::vga_reg::kAttribute, index, 0);
  v.Out(pc::vga_reg::kAttribute, value, 0);
  v.In(pc::vga_reg::kInputStatus1, 0);
  // The index written above had bit 5 clear, which blanks the screen; this turns it on again and
  // leaves the flip-flop on data.
  v.Out(pc::vga_reg::kAttribute, 0x20, 0);
}
inline void DacEntry(pc::Vga& v, uint8_t entry, uint8_t r, uint8_t g, uint8_t b) {
  v.Out(pc::vga_reg::kDacWriteIndex, entry, 0);
  v.Out(pc::vga_reg::kDacData, r, 0);
  v.Out(pc::vga_reg::kDacData, g, 0);
  v.Out(pc::vga_reg::kDacData, b, 0);
}

}  // namespace vga_test
