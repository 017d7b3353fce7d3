// DAC: 256 entries of three 6-bit components, written and read a component at a time; the
// index moves on after every third byte.
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void VgaMemory::DacOut(uint16_t port, uint8_t value) {
  switch (port) {
    case kDacMask:
      if (dacMask_ != value) dirty_ = true;
      dacMask_ = value;
      break;
    case kDacReadIndex:
      dacReadIndex_ = value;
      dacReadComponent_ = 0;
      dacReading_ = true;
      break;
    case kDacWriteIndex:
      dacWriteIndex_ = value;
      dacWriteComponent_ = 0;
      dacReading_ = false;
      break;
    default: {  // data
      uint8_t& slot = dac_[dacWriteIndex_ * 3 + dacWriteComponent_];
      value &= dac::kComponentBits;
      if (slot != value) dirty_ = true;
      slot = value;
      if (++dacWriteComponent_ == 3) {
        dacWriteComponent_ = 0;
        ++dacWriteIndex_;  // 255 wraps to 0
      }
      break;
    }
  }
}

uint8_t VgaMemory::DacIn(uint16_t port) {
  switch (port) {
    case kDacMask:
      return dacMask_;
    case kDacReadIndex:
      return dacReading_ ? dac::kStateRead : 0x00;
    case kDacWriteIndex:
      return dacWriteIndex_;
    default: {  // data
      const uint8_t value = dac_[dacReadIndex_ * 3 + dacReadComponent_];
      if (++dacReadComponent_ == 3) {
        dacReadComponent_ = 0;
        ++dacReadIndex_;
      }
      return value;
    }
  }
}

}  // namespace pc
