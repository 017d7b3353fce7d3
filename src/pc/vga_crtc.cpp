// CRT controller: all 25 registers are kept; the beam's timing is derived from the totals,
// display ends and retrace registers, the scan-out's addressing from the rest.
#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

void Vga::CrtcWrite(uint8_t value, uint64_t now) {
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
      RetimeBeam(now);
      break;
    default:
      break;
  }
}

uint8_t Vga::CrtcRead() const { return crtcIndex_ < crtc::kCount ? crtc_[crtcIndex_] : 0xFF; }

uint16_t Vga::StartAddress() const {
  return static_cast<uint16_t>(crtc_[crtc::kStartAddressHigh] << 8 | crtc_[crtc::kStartAddressLow]);
}

uint16_t Vga::LineCompare() const {
  return static_cast<uint16_t>(crtc_[crtc::kLineCompare] |
                               (crtc_[crtc::kOverflow] & crtc::kOverflowLineCompare8) << 4 |
                               (crtc_[crtc::kMaxScanLine] & crtc::kMaxScanLineCompare9) << 3);
}

uint16_t Vga::LineBytes() const { return static_cast<uint16_t>(crtc_[crtc::kOffset] * 2); }

}  // namespace pc
