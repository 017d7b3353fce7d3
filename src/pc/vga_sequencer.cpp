// Sequencer: which planes CPU writes reach, and the chain-4 addressing of mode 13h.
#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void Vga::SequencerWrite(uint8_t value) {
  if (seq_[seqIndex_] == value) return;
  seq_[seqIndex_] = value;
  if (seqIndex_ == seq::kClocking) dirty_ = true;  // screen off blanks the picture
  UpdateSequencerPath();
}

void Vga::UpdateSequencerPath() {
  path_.mapMask = seq_[seq::kMapMask] & seq::kMapMaskPlanes;
  path_.chain4 = (seq_[seq::kMemoryMode] & seq::kMemoryModeChain4) != 0;
  UpdateLatchCopy();
}

}  // namespace pc
