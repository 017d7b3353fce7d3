// Sequencer: the character clock, which planes CPU writes reach, and the chain-4 and odd/even
// addressing of modes 13h and 03h.
#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void Vga::SequencerWrite(uint8_t value, uint64_t now) {
  if (seq_[seqIndex_] == value) return;
  seq_[seqIndex_] = value;
  if (seqIndex_ == seq::kClocking) {
    dirty_ = true;  // screen off blanks the picture; the character width moves the beam
    RetimeBeam(now);
  }
  if (seqIndex_ == seq::kCharacterMap) dirty_ = true;
  UpdateSequencerPath();
}

void Vga::UpdateSequencerPath() {
  path_.mapMask = seq_[seq::kMapMask] & seq::kMapMaskPlanes;
  path_.chain4 = (seq_[seq::kMemoryMode] & seq::kMemoryModeChain4) != 0;
  path_.oddEven = !path_.chain4 && !(seq_[seq::kMemoryMode] & seq::kMemoryModeNoOddEven);
  UpdateLatchCopy();
}

}  // namespace pc
