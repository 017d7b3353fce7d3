// CRT controller: all its registers are kept; the beam's timing is derived from the totals,
// display ends and retrace registers (with the clock select and the character width), the
// scan-out's addressing from the rest.
#include <algorithm>

#include "pc/vga_memory.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void VgaMemory::CrtcWrite(uint8_t value, VgaBeam& beam, uint64_t now) {
  if (crtcIndex_ >= crtc::kCount) return;
  uint8_t& reg = crtc_[crtcIndex_];
  if (crtcIndex_ <= crtc::kProtectedLast && (crtc_[crtc::kRetraceEnd] & crtc::kRetraceEndProtect)) {
    // Write protection spares only line compare bit 8 in the overflow register.
    if (crtcIndex_ != crtc::kOverflow) return;
    value = static_cast<uint8_t>((reg & ~crtc::kOverflowLineCompare8) |
                                 (value & crtc::kOverflowLineCompare8));
  }
  if (reg == value) return;
  reg = value;
  dirty_ = true;
  switch (crtcIndex_) {
    case crtc::kHorizontalTotal:
    case crtc::kHorizontalDisplayEnd:
    case crtc::kVerticalTotal:
    case crtc::kOverflow:
    case crtc::kRetraceStart:
    case crtc::kRetraceEnd:
    case crtc::kDisplayEnd:
      return beam.RetimeFrom(*this, now);
    default:
      return;
  }
}

uint8_t VgaMemory::CrtcRead() const { return crtcIndex_ < crtc::kCount ? crtc_[crtcIndex_] : 0xFF; }

BeamTiming VgaMemory::Timing() const {
  BeamTiming b;
  b.clockKHz = (misc_ & kMiscClock28) ? 28'322 : 25'175;
  const seq::ClockingMode clocking = Clocking();
  b.charDots = clocking.eightDots ? 8 : 9;
  if (clocking.halfClock) b.charDots *= 2;
  b.dotsPerLine = (crtc_[crtc::kHorizontalTotal] + 5u) * b.charDots;
  b.activeDots = std::min((crtc_[crtc::kHorizontalDisplayEnd] + 1u) * b.charDots, b.dotsPerLine);
  const uint8_t overflow = crtc_[crtc::kOverflow];
  auto tenBits = [overflow](uint8_t low, uint8_t bit8, uint8_t bit9) {
    return low | ((overflow & bit8) ? 0x100u : 0u) | ((overflow & bit9) ? 0x200u : 0u);
  };
  b.lines = tenBits(crtc_[crtc::kVerticalTotal], crtc::kOverflowTotal8, crtc::kOverflowTotal9) + 2;
  b.displayed = std::min(
      tenBits(crtc_[crtc::kDisplayEnd], crtc::kOverflowDisplayEnd8, crtc::kOverflowDisplayEnd9) + 1,
      b.lines);
  // A retrace programmed past the total would leave the monitor without sync; here the beam
  // then retraces on the frame's last line, so that frames still come.
  b.retraceStart = std::min(
      tenBits(crtc_[crtc::kRetraceStart], crtc::kOverflowRetrace8, crtc::kOverflowRetrace9),
      b.lines - 1);
  // The retrace ends at the first line after its start whose low four bits match 11h's.
  uint32_t length = (crtc_[crtc::kRetraceEnd] - b.retraceStart) & crtc::kRetraceEndLine;
  if (length == 0) length = 16;
  b.retraceEnd = std::min(b.retraceStart + length, b.lines);
  return b;
}

uint16_t VgaMemory::StartAddress() const {
  return static_cast<uint16_t>(crtc_[crtc::kStartAddressHigh] << 8 | crtc_[crtc::kStartAddressLow]);
}

uint16_t VgaMemory::LineCompare() const {
  return static_cast<uint16_t>(crtc_[crtc::kLineCompare] |
                               (crtc_[crtc::kOverflow] & crtc::kOverflowLineCompare8) << 4 |
                               MaxScanLine().lineCompare9 << 9);
}

uint16_t VgaMemory::LineBytes() const { return static_cast<uint16_t>(crtc_[crtc::kOffset] * 2); }

}  // namespace pc
