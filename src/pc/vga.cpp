// Port decoding: routes each adapter port to its unit.
#include "pc/vga.h"

#include <algorithm>

#include "pc/vga_bios.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

Vga::Vga() { video_bios::LoadMode(*this, 0x03, 0); }

// Most cases return a stored register, but a read of input status 1 also resets the attribute
// flip-flop, so reads are not free of side effects.
uint8_t Vga::In(uint16_t port, uint64_t now) {
  switch (port) {
    case kAttribute:
      return attrIndex_;
    case kAttributeRead:
      return AttributeRead();
    case kMiscWrite:  // input status 0: no switch sense, no pending interrupt
      return 0x00;
    case kSequencerIndex:
      return seqIndex_;
    case kSequencerData:
      return seq_[seqIndex_];
    case kDacMask:
    case kDacReadIndex:
    case kDacWriteIndex:
    case kDacData:
      return DacIn(port);
    case kFeatureRead:
      return 0x00;
    case kMiscRead:
      return misc_;
    case kGraphicsIndex:
      return gcIndex_;
    case kGraphicsData:
      return GraphicsRead();
    case kCrtcIndex:
      return crtcIndex_;
    case kCrtcData:
      return CrtcRead();
    case kInputStatus1:
      return ReadInputStatus(now);
    default:
      return 0xFF;  // nothing answers on the bus
  }
}

// Of the handlers, only those for the miscellaneous, sequencer and CRTC data writes get `now`,
// since these registers feed the beam's timing.
void Vga::Out(uint16_t port, uint8_t value, uint64_t now) {
  switch (port) {
    case kAttribute:
      AttributeWrite(value);
      break;
    case kMiscWrite:
      misc_ = value;
      RetimeBeam(now);
      break;
    case kSequencerIndex:
      seqIndex_ = value & seq::kIndexMask;
      break;
    case kSequencerData:
      SequencerWrite(value, now);
      break;
    case kDacMask:
    case kDacReadIndex:
    case kDacWriteIndex:
    case kDacData:
      DacOut(port, value);
      break;
    case kGraphicsIndex:
      gcIndex_ = value & gc::kIndexMask;
      break;
    case kGraphicsData:
      GraphicsWrite(value);
      break;
    case kCrtcIndex:
      crtcIndex_ = value & crtc::kIndexMask;
      break;
    case kCrtcData:
      CrtcWrite(value, now);
      break;
    default:
      break;  // feature control and unused ports
  }
}

// Replaces the registers directly, past the write handlers, so the state derived from them has to
// be rebuilt here; DAC entries and memory stay as they are.
void Vga::Load(const Registers& r, uint64_t now) {
  misc_ = r.misc;
  // A mode gives five values for the eight entries, so the last three become 0 instead of keeping
  // old contents.
  seq_.fill(0);
  std::copy(r.seq.begin(), r.seq.end(), seq_.begin());
  crtc_ = r.crtc;
  attr_ = r.attr;
  gc_ = r.gc;
  seqIndex_ = gcIndex_ = crtcIndex_ = 0;
  attrFlipFlop_ = false;
  attrIndex_ = attr::kPaletteAddressSource;  // the screen on
  dacMask_ = 0xFF;
  dacWriteIndex_ = dacWriteComponent_ = dacReadIndex_ = dacReadComponent_ = 0;
  dacReading_ = false;
  // The access path and the beam's timing are computed from the registers, so these calls must
  // follow the copies above.
  UpdateSequencerPath();
  UpdateGraphicsPath();
  RetimeBeam(now);
  dirty_ = true;
  shownValid_ = false;
}

void Vga::ClearMemory() {
  for (auto& plane : planes_) plane.fill(0);
  latches_ = 0;
  dirty_ = true;
  // The fill stamps no blocks, so without this RenderChanges could take its old lines for
  // unchanged.
  shownValid_ = false;
}

}  // namespace pc
