// The video window: CPU reads fill the latches, CPU writes pass rotation, set/reset, the ALU
// and the bit mask, then land in the planes the map mask (and chain-4 or odd/even) select. And
// the mode set's load of every register at once.
#include "pc/vga_memory.h"

#include <algorithm>
#include <array>
#include <cstring>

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

uint8_t VgaMemory::CompareLatches() const {
  // A bit is 1 where every cared-for plane matches the compare colour.
  const uint32_t differ = (latches_ ^ path_.compareColour) & path_.compareCare;
  const uint32_t any = differ | (differ >> 16);
  return static_cast<uint8_t>(~(any | (any >> 8)));
}

void VgaMemory::UpdateLatchCopy() {
  const bool plain = !path_.chain4 && !path_.oddEven && path_.windowLimit == 0xFFFF;
  path_.latchCopy = plain && path_.writeMode == 1 && path_.mapMask == 0x0F;
  // Write modes 0, 2 and 3 as the drawing code uses them: no rotation, no logical function.
  path_.direct = plain && path_.writeMode != 1 && path_.function == 0 && path_.rotate == 0;
  path_.special = !plain || path_.colourCompare;
}

void VgaMemory::Move(uint16_t from, uint16_t to, uint16_t count) {
  if (count == 0) return;
  const uint32_t f = from, t = to, n = count;
  // The latch copy of write mode 1 moves every plane's bytes as they are, as long as no byte
  // is read after the move has written it (a move to a higher overlapping place spreads its
  // first bytes instead) and no offset wraps.
  const bool whole = path_.latchCopy && !path_.special && f + n <= 0x10000 && t + n <= 0x10000 &&
                     (t <= f || t >= f + n);
  if (!whole) {
    for (uint32_t k = 0; k < n; ++k) {
      Read(static_cast<uint16_t>(f + k));
      Write(static_cast<uint16_t>(t + k), 0);
    }
    return;
  }
  for (auto& plane : planes_) std::memmove(&plane[t], &plane[f], n);
  const uint32_t last = f + n - 1;  // not written over: the latches hold what was read there
  latches_ = PlaneBytes(last);
  for (uint32_t b = t >> kBlockShift; b <= (t + n - 1) >> kBlockShift; ++b) blockStamp_[b] = stamp_;
  dirty_ = true;
}

void VgaMemory::Load(const VgaRegisterSet& r) {
  misc_ = r.misc;
  seq_ = r.seq;
  crtc_ = r.crtc;
  attr_ = r.attr;
  gc_ = r.gc;
  seqIndex_ = gcIndex_ = crtcIndex_ = 0;
  attrFlipFlop_ = false;
  attrIndex_ = attr::kPaletteAddressSource;  // the screen on
  dacMask_ = 0xFF;
  dacWriteIndex_ = dacWriteComponent_ = dacReadIndex_ = dacReadComponent_ = 0;
  dacReading_ = false;
  UpdateSequencerPath();
  UpdateGraphicsPath();
  dirty_ = true;
}

void VgaMemory::Clear() {
  for (auto& plane : planes_) plane.fill(0);
  latches_ = 0;
  dirty_ = true;
}

void VgaMemory::GatherLine(uint32_t address, uint32_t columns, uint8_t* bytes) const {
  const uint32_t first = std::min<uint32_t>(columns, 0x10000 - address);
  for (const auto& plane : planes_) {
    std::memcpy(bytes, &plane[address], first);
    std::memcpy(bytes + first, &plane[0], columns - first);  // past the wrap
    bytes += columns;
  }
}

uint16_t VgaMemory::WindowSegment() const {
  static constexpr uint16_t kSegments[] = {0xA000, 0xA000, 0xB000, 0xB800};
  return kSegments[(gc_[gc::kMisc] & gc::kMiscMemoryMap) >> gc::kMiscMemoryMapShift];
}

uint32_t VgaMemory::WindowSize() const {
  static constexpr uint32_t kSizes[] = {0x20000, 0x10000, 0x8000, 0x8000};
  return kSizes[(gc_[gc::kMisc] & gc::kMiscMemoryMap) >> gc::kMiscMemoryMapShift];
}

uint8_t VgaMemory::ReadThroughPath(uint16_t offset) {
  if (offset > path_.windowLimit) return 0xFF;  // outside the window nothing answers
  // Chain-4 takes the plane from offset bits 0-1 and odd/even from bit 0; both leave those bits
  // out of the plane offset. The latches load from all four planes at that offset.
  uint32_t at = offset, plane = path_.readMap;
  if (path_.chain4) {
    at = offset & ~3u;
    plane = offset & 3u;
  } else if (path_.oddEven) {
    at = offset & ~1u;
    plane = (path_.readMap & 2u) | (offset & 1u);
  }
  latches_ = PlaneBytes(at);
  if (path_.colourCompare) return CompareLatches();
  return planes_[plane][at];
}

void VgaMemory::WriteThroughPath(uint16_t offset, uint8_t value) {
  if (path_.direct) {
    // Taken out first: the byte stores below could otherwise be the path's own bytes.
    const uint8_t planes = path_.mapMask, mode = path_.writeMode;
    const uint32_t bytes = value * 0x01010101u;
    uint32_t data = path_.setReset, mask = path_.bitMask;
    if (mode == 0) {
      data = (bytes & ~path_.enableSetReset) | (path_.setReset & path_.enableSetReset);
    } else if (mode == 2) {
      data = kColourPlanes[value & gc::kPlaneBits];
    } else {
      mask &= bytes;
    }
    const uint32_t result = (data & mask) | (latches_ & ~mask);
    if (planes == 0) return;
    blockStamp_[offset >> kBlockShift] = stamp_;
    dirty_ = true;
    if (planes == 0x0F) {
      planes_[0][offset] = static_cast<uint8_t>(result);
      planes_[1][offset] = static_cast<uint8_t>(result >> 8);
      planes_[2][offset] = static_cast<uint8_t>(result >> 16);
      planes_[3][offset] = static_cast<uint8_t>(result >> 24);
      return;
    }
    for (int p = 0; p < 4; ++p)
      if (planes & (1u << p)) planes_[p][offset] = static_cast<uint8_t>(result >> (8 * p));
    return;
  }
  if (offset > path_.windowLimit) return;
  uint8_t planes = path_.mapMask;
  uint32_t at = offset;
  if (path_.chain4) {
    planes &= 1u << (offset & 3);
    at = offset & ~3u;
  } else if (path_.oddEven) {
    planes &= (offset & 1) ? 0x0A : 0x05;
    at = offset & ~1u;
  }
  if (planes == 0) return;
  blockStamp_[at >> kBlockShift] = stamp_;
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
    if (planes & (1u << p)) planes_[p][at] = static_cast<uint8_t>(result >> (8 * p));
  }
}

}  // namespace pc
