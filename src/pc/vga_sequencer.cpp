// Sequencer: the character clock, which planes CPU writes reach, and the chain-4 and odd/even
// addressing of modes 13h and 03h.
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void VgaMemory::SequencerWrite(uint8_t value, VgaBeam& beam, uint64_t now) {
  if (seqIndex_ >= seq::kCount || seq_[seqIndex_] == value) return;
  seq_[seqIndex_] = value;
  // Screen off blanks the picture; the character width moves the beam; the maps change glyphs.
  if (seqIndex_ == seq::kClocking || seqIndex_ == seq::kCharacterMap) dirty_ = true;
  UpdateSequencerPath();
  if (seqIndex_ == seq::kClocking) beam.RetimeFrom(*this, now);
}

uint8_t VgaMemory::SequencerRead() const {
  return seqIndex_ < seq::kCount ? seq_[seqIndex_] : 0xFF;
}

void VgaMemory::UpdateSequencerPath() {
  const seq::MemoryMode memoryMode = MemoryMode();
  path_.mapMask = seq_[seq::kMapMask] & seq::kMapMaskPlanes;
  path_.chain4 = memoryMode.chain4;
  path_.oddEven = memoryMode.oddEven;
  UpdateLatchCopy();
}

}  // namespace pc
