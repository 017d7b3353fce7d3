// Beam position from the clock: the dot clock counts dots, the CRT controller's totals make
// lines and frames of them, and the input status bits are a function of the position alone.
#include <algorithm>

#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

constexpr uint64_t kNsPerMs = 1'000'000;

// Dots a clock of `kHz` has counted by time t: floor(t * kHz / 10^6), split so that no product
// overflows.
uint64_t DotCount(uint64_t t, uint64_t kHz) {
  return t / kNsPerMs * kHz + t % kNsPerMs * kHz / kNsPerMs;
}

// The first time at which DotCount reaches d: ceil(d * 10^6 / kHz), split the same way. The
// clock is one of two, each a constant here, so that a polling program's every look costs no
// division by a variable.
template <uint64_t kHz>
uint64_t TimeOfCountAt(uint64_t d) {
  return d / kHz * kNsPerMs + (d % kHz * kNsPerMs + kHz - 1) / kHz;
}
uint64_t TimeOfCount(uint64_t d, uint64_t kHz) {
  return kHz == 25'175 ? TimeOfCountAt<25'175>(d) : TimeOfCountAt<28'322>(d);
}

}  // namespace

BeamTiming Vga::DeriveTiming() const {
  BeamTiming b;
  b.clockKHz = (misc_ & kMiscClock28) ? 28'322 : 25'175;
  b.charDots = (seq_[seq::kClocking] & seq::kClocking8Dots) ? 8 : 9;
  if (seq_[seq::kClocking] & seq::kClockingHalfClock) b.charDots *= 2;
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

void Vga::RetimeBeam(uint64_t now) {
  const BeamTiming next = DeriveTiming();
  if (next == timing_) return;
  uint64_t line = 0, x = 0;
  if (timing_.lines != 0) {
    // The beam goes on from the same line and character clock.
    const uint64_t dot = BeamDotAt(now) % (uint64_t{timing_.dotsPerLine} * timing_.lines);
    line = dot / timing_.dotsPerLine;
    const uint64_t inLine = dot % timing_.dotsPerLine;
    x = inLine / timing_.charDots * next.charDots +
        inLine % timing_.charDots * next.charDots / timing_.charDots;
    if (x >= next.dotsPerLine) x = 0, ++line;
    if (line >= next.lines) line = 0;
  }
  timing_ = next;
  anchorCount_ = DotCount(now, timing_.clockKHz);
  anchorDot_ = line * timing_.dotsPerLine + x;
  ++timingChanges_;
  statusUntil_ = 0;
  frameBase_ = 0;
}

uint64_t Vga::BeamDotAt(uint64_t t) const {
  const uint64_t count = DotCount(t, timing_.clockKHz);
  return anchorDot_ + (count > anchorCount_ ? count - anchorCount_ : 0);
}

uint64_t Vga::TimeOfBeamDot(uint64_t d) const {
  return TimeOfCount(std::max(d, anchorDot_) - anchorDot_ + anchorCount_, timing_.clockKHz);
}

uint8_t Vga::StatusAt(uint32_t line, uint32_t x) const {
  const BeamTiming& b = timing_;
  uint8_t status = 0;
  if (line >= b.displayed || x >= b.activeDots) status |= kStatusDisplayDisabled;
  if (line >= b.retraceStart && line < b.retraceEnd) status |= kStatusVerticalRetrace;
  return status;
}

uint8_t Vga::Status(uint64_t now) const {
  if (now >= statusFrom_ && now < statusUntil_) return statusValue_;
  const BeamTiming& b = timing_;
  const uint64_t frameDots = uint64_t{b.dotsPerLine} * b.lines;
  const uint64_t dot = BeamDotAt(now);
  // Mostly the frame, and the line or the next, of the last look.
  if (dot < frameBase_ || dot - frameBase_ >= frameDots) {
    frameBase_ = dot - dot % frameDots;
    lastLine_ = 0;
  }
  const uint32_t pos = static_cast<uint32_t>(dot - frameBase_);
  uint32_t line = lastLine_;
  const uint32_t lineStart = line * b.dotsPerLine;
  if (pos < lineStart || pos - lineStart >= 2 * b.dotsPerLine) {
    line = pos / b.dotsPerLine;
  } else if (pos - lineStart >= b.dotsPerLine) {
    ++line;
  }
  lastLine_ = line;
  uint32_t x = pos - line * b.dotsPerLine;
  const uint8_t current = StatusAt(line, x);
  // Walk the places where something may change: the end of the active part of a displayed
  // line, the start of a line, and below the picture only the lines where retrace starts or
  // ends and the frame's end. Each step is a dot after `now`, so the time is after it too. A
  // status that never changes (registers that make no blank) is looked at again a frame on.
  uint64_t base = frameBase_;
  for (;;) {
    if (line < b.displayed) {
      if (x < b.activeDots) {
        x = b.activeDots;
      } else {
        x = 0;
        ++line;
      }
    } else {
      uint32_t next = b.lines;
      if (b.retraceStart > line && b.retraceStart < next) next = b.retraceStart;
      if (b.retraceEnd > line && b.retraceEnd < next) next = b.retraceEnd;
      line = next;
      x = 0;
    }
    if (line == b.lines) {
      line = 0;
      base += frameDots;
    }
    if (StatusAt(line, x) != current || base + line * b.dotsPerLine + x >= dot + frameDots) break;
  }
  // A polling program reads again at once, and the machine then asks for the next change:
  // both are answered from this stretch.
  statusFrom_ = now;
  statusUntil_ =
      TimeOfBeamDot(std::min(base + line * uint64_t{b.dotsPerLine} + x, dot + frameDots));
  statusValue_ = current;
  return current;
}

uint64_t Vga::NextStatusChange(uint64_t now) const {
  Status(now);
  return statusUntil_;
}

uint64_t Vga::NextRetraceStart(uint64_t now) const {
  const uint64_t frameDots = uint64_t{timing_.dotsPerLine} * timing_.lines;
  const uint64_t frameStart = BeamDotAt(now) / frameDots * frameDots;
  const uint64_t retraceDot = uint64_t{timing_.retraceStart} * timing_.dotsPerLine;
  const uint64_t t = TimeOfBeamDot(frameStart + retraceDot);
  return t > now ? t : TimeOfBeamDot(frameStart + frameDots + retraceDot);
}

}  // namespace pc
