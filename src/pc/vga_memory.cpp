// The A000h window: CPU reads fill the latches, CPU writes pass rotation, set/reset, the ALU
// and the bit mask, then land in the planes the map mask (and chain-4) select.
#include <array>

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

// Write mode 2's colour, a byte a plane.
constexpr std::array<uint32_t, 16> kColourPlanes = [] {
  std::array<uint32_t, 16> table{};
  for (int c = 0; c < 16; ++c) table[c] = ExpandPlanes(static_cast<uint8_t>(c));
  return table;
}();

uint8_t RotateRight(uint8_t value, uint8_t count) {
  return static_cast<uint8_t>((value >> count) | (value << ((8 - count) & 7)));
}

}  // namespace

uint8_t Vga::CompareLatches() const {
  // A bit is 1 where every cared-for plane matches the compare colour.
  const uint32_t differ = (latches_ ^ path_.compareColour) & path_.compareCare;
  const uint32_t any = differ | (differ >> 16);
  return static_cast<uint8_t>(~(any | (any >> 8)));
}

void Vga::UpdateLatchCopy() {
  path_.latchCopy = path_.writeMode == 1 && path_.mapMask == 0x0F && !path_.chain4;
}

void Vga::WriteThroughPath(uint16_t offset, uint8_t value) {
  uint8_t planes = path_.mapMask;
  if (path_.chain4) planes &= 1u << (offset & 3);
  if (planes == 0) return;
  blockStamp_[offset >> kBlockShift] = stamp_;
  dirty_ = true;
  const uint32_t latch = latches_;

  uint32_t data;
  uint32_t mask = path_.bitMask;
  switch (path_.writeMode) {
    case 0:
      data = RotateRight(value, path_.rotate) * 0x01010101u;
      data = (data & ~path_.enableSetReset) | (path_.setReset & path_.enableSetReset);
      break;
    case 1:
      data = latch;
      mask = 0xFFFFFFFF;  // the latches go out whole, past the ALU and the bit mask
      break;
    case 2:
      data = kColourPlanes[value & gc::kPlaneBits];
      break;
    default:  // 3: the rotated byte narrows the bit mask; the colour is set/reset
      mask &= RotateRight(value, path_.rotate) * 0x01010101u;
      data = path_.setReset;
      break;
  }
  if (path_.writeMode != 1) {
    switch (path_.function) {
      case 1:
        data &= latch;
        break;
      case 2:
        data |= latch;
        break;
      case 3:
        data ^= latch;
        break;
      default:
        break;
    }
  }
  const uint32_t result = (data & mask) | (latch & ~mask);
  for (int p = 0; p < 4; ++p) {
    if (planes & (1u << p)) planes_[p][offset] = static_cast<uint8_t>(result >> (8 * p));
  }
}

}  // namespace pc
