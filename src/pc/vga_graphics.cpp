// Graphics controller registers. Writing one recomputes the access path, so the per-byte
// memory code in vga_memory.cpp only combines precomputed words.
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void VgaMemory::GraphicsWrite(uint8_t value) {
  if (gcIndex_ >= gc::kCount) return;
  gc_[gcIndex_] = value;
  if (gcIndex_ == gc::kBitMask) {
    path_.bitMask = value * 0x01010101u;  // drawing sets it for nearly every byte
    return;
  }
  UpdateGraphicsPath();
}

uint8_t VgaMemory::GraphicsRead() const { return gcIndex_ < gc::kCount ? gc_[gcIndex_] : 0xFF; }

void VgaMemory::UpdateGraphicsPath() {
  path_.setReset = ExpandPlanes(gc_[gc::kSetReset] & gc::kPlaneBits);
  path_.enableSetReset = ExpandPlanes(gc_[gc::kEnableSetReset] & gc::kPlaneBits);
  path_.compareColour = ExpandPlanes(gc_[gc::kColourCompare] & gc::kPlaneBits);
  path_.compareCare = ExpandPlanes(gc_[gc::kColourDontCare] & gc::kPlaneBits);
  path_.rotate = gc_[gc::kDataRotate] & gc::kRotateCount;
  path_.function = (gc_[gc::kDataRotate] & gc::kFunctionSelect) >> gc::kFunctionShift;
  path_.readMap = gc_[gc::kReadMapSelect] & gc::kReadMapMask;
  const gc::Mode mode = GraphicsMode();
  path_.writeMode = mode.writeMode;
  path_.colourCompare = mode.colourCompare;
  path_.bitMask = gc_[gc::kBitMask] * 0x01010101u;
  path_.windowLimit = WindowSize() > 0x10000 ? 0xFFFF : WindowSize() - 1;
  UpdateLatchCopy();
}

}  // namespace pc
