// Port decoding: routes each port of the adapter to its unit, and the mode set's load of every
// register at once.
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

uint8_t VgaMemory::In(uint16_t port) {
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
      return SequencerRead();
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
    default:
      return 0xFF;  // nothing answers on the bus
  }
}

bool VgaMemory::Out(uint16_t port, uint8_t value) {
  switch (port) {
    case kAttribute:
      AttributeWrite(value);
      return false;
    case kMiscWrite:
      misc_ = value;
      return true;
    case kSequencerIndex:
      seqIndex_ = value & seq::kIndexMask;
      return false;
    case kSequencerData:
      return SequencerWrite(value);
    case kDacMask:
    case kDacReadIndex:
    case kDacWriteIndex:
    case kDacData:
      DacOut(port, value);
      return false;
    case kGraphicsIndex:
      gcIndex_ = value & gc::kIndexMask;
      return false;
    case kGraphicsData:
      GraphicsWrite(value);
      return false;
    case kCrtcIndex:
      crtcIndex_ = value & crtc::kIndexMask;
      return false;
    case kCrtcData:
      return CrtcWrite(value);
    default:
      return false;  // feature control and unused ports
  }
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

}  // namespace pc
