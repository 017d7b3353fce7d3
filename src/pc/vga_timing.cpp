// Beam position from the clock: the dot clock counts dots since time 0; 800 dots make a line,
// 449 lines a frame. The input status bits are a function of that position alone.
#include "pc/vga.h"
#include "pc/vga_registers.h"

namespace pc {

using namespace vga_reg;

namespace {

// Dots per nanosecond as a fraction: 25175 / 1'000'000.
constexpr uint64_t kDotsNum = VgaTiming::kDotClockHz / 1000;
constexpr uint64_t kDotsDen = 1'000'000;
constexpr uint64_t kDotsPerFrame = uint64_t{VgaTiming::kDotsPerLine} * VgaTiming::kLinesPerFrame;

// Dots completed by time t, floor(t * 25175 / 10^6), split so that no product overflows.
uint64_t DotAt(uint64_t t) { return t / kDotsDen * kDotsNum + t % kDotsDen * kDotsNum / kDotsDen; }

// The first time at which DotAt reaches d: ceil(d * 10^6 / 25175), split the same way.
uint64_t TimeOfDot(uint64_t d) {
  return d / kDotsNum * kDotsDen + (d % kDotsNum * kDotsDen + kDotsNum - 1) / kDotsNum;
}

uint8_t StatusAtDot(uint64_t dot, uint32_t displayed, uint32_t retraceStart, uint32_t retraceEnd) {
  const uint64_t line = dot / VgaTiming::kDotsPerLine % VgaTiming::kLinesPerFrame;
  const uint64_t x = dot % VgaTiming::kDotsPerLine;
  uint8_t status = 0;
  if (line >= displayed || x >= VgaTiming::kActiveDots) status |= kStatusDisplayDisabled;
  if (line >= retraceStart && line < retraceEnd) status |= kStatusVerticalRetrace;
  return status;
}

}  // namespace

Vga::VerticalTiming Vga::Vertical() const {
  // The BIOS's line counts: 350 lines in mode 10h, 400 in the others.
  if (mode_ == 0x10) return {350, 387, 389};
  return {400, 412, 414};
}

uint8_t Vga::Status(uint64_t now) const {
  if (now >= statusFrom_ && now < statusUntil_) return statusValue_;
  const VerticalTiming v = Vertical();
  uint64_t dot = DotAt(now);
  const uint8_t current = StatusAtDot(dot, v.displayedLines, v.retraceStart, v.retraceEnd);
  // Walk the dots at which something may change: the end of the active part of a displayed
  // line, the start of a line, and below the picture only the lines where retrace starts or
  // ends and the frame's end. Each step is a dot after `now`, so the time is after it too.
  for (;;) {
    const uint64_t lineStart = dot - dot % VgaTiming::kDotsPerLine;
    const uint64_t line = dot / VgaTiming::kDotsPerLine % VgaTiming::kLinesPerFrame;
    const uint64_t x = dot % VgaTiming::kDotsPerLine;
    if (line < v.displayedLines) {
      dot = x < VgaTiming::kActiveDots ? lineStart + VgaTiming::kActiveDots
                                       : lineStart + VgaTiming::kDotsPerLine;
    } else {
      uint64_t next = VgaTiming::kLinesPerFrame;
      if (v.retraceStart > line && v.retraceStart < next) next = v.retraceStart;
      if (v.retraceEnd > line && v.retraceEnd < next) next = v.retraceEnd;
      dot = lineStart + (next - line) * VgaTiming::kDotsPerLine;
    }
    if (StatusAtDot(dot, v.displayedLines, v.retraceStart, v.retraceEnd) != current) break;
  }
  // A polling program reads again at once, and the machine then asks for the next change:
  // both are answered from this stretch.
  statusFrom_ = now;
  statusUntil_ = TimeOfDot(dot);
  statusValue_ = current;
  return current;
}

uint64_t Vga::NextStatusChange(uint64_t now) const {
  Status(now);
  return statusUntil_;
}

uint64_t Vga::NextRetraceStart(uint64_t now) const {
  const uint64_t frameStart = DotAt(now) / kDotsPerFrame * kDotsPerFrame;
  const uint64_t retraceDot = uint64_t{Vertical().retraceStart} * VgaTiming::kDotsPerLine;
  const uint64_t t = TimeOfDot(frameStart + retraceDot);
  return t > now ? t : TimeOfDot(frameStart + kDotsPerFrame + retraceDot);
}

}  // namespace pc
