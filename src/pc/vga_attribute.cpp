// Attribute controller: one port for index and data, told apart by a flip-flop that every
// 3C0h write toggles and every read of input status 1 resets to "index".
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void VgaMemory::AttributeWrite(uint8_t value) {
  attrFlipFlop_ = !attrFlipFlop_;
  if (attrFlipFlop_) {
    const uint8_t index = value & (attr::kIndexMask | attr::kPaletteAddressSource);
    if ((index ^ attrIndex_) & attr::kPaletteAddressSource) dirty_ = true;  // blanks or shows
    attrIndex_ = index;
    return;
  }
  const uint8_t reg = attrIndex_ & attr::kIndexMask;
  if (reg >= attr::kCount) return;
  // The palette is the CPU's only while the screen is off (palette address source 0).
  if (reg < attr::kPaletteCount && (attrIndex_ & attr::kPaletteAddressSource)) return;
  if (attr_[reg] == value) return;
  attr_[reg] = value;
  dirty_ = true;
}

uint8_t VgaMemory::AttributeRead() const {
  const uint8_t reg = attrIndex_ & attr::kIndexMask;
  return reg < attr::kCount ? attr_[reg] : 0xFF;
}

bool VgaMemory::DisplayEnabled() const {
  return (attrIndex_ & attr::kPaletteAddressSource) && !Clocking().screenOff;
}

}  // namespace pc
