// Beam position from the clock: the dot clock counts dots, the CRT controller's totals make
// lines and frames of them, and the input status bits are a function of the position alone.
#include "pc/vga_beam.h"

#include <algorithm>

#include "pc/vga_memory.h"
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

void VgaBeam::Retime(const BeamTiming& next, uint64_t now) {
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
  frameBase_ = 0;
  statusEdge_ = 0;
  FindStatusEdges();
}

void VgaBeam::RetimeFrom(const VgaMemory& registers, uint64_t now) {
  Retime(registers.Timing(), now);
}

uint64_t VgaBeam::BeamDotAt(uint64_t t) const {
  const uint64_t count = DotCount(t, timing_.clockKHz);
  return anchorDot_ + (count > anchorCount_ ? count - anchorCount_ : 0);
}

uint64_t VgaBeam::TimeOfBeamDot(uint64_t d) const {
  return TimeOfCount(std::max(d, anchorDot_) - anchorDot_ + anchorCount_, timing_.clockKHz);
}

uint8_t VgaBeam::StatusAt(uint32_t line, uint32_t x) const {
  const BeamTiming& b = timing_;
  uint8_t status = 0;
  if (line >= b.displayed || x >= b.activeDots) status |= kStatusDisplayDisabled;
  if (line >= b.retraceStart && line < b.retraceEnd) status |= kStatusVerticalRetrace;
  return status;
}

void VgaBeam::FindStatusEdges() {
  // The places where something may change: the end of the active part of a displayed line,
  // the start of a line, and below the picture the lines where retrace starts or ends.
  const BeamTiming& b = timing_;
  frameDots_ = uint64_t{b.dotsPerLine} * b.lines;
  statusEdges_.clear();
  for (uint32_t line = 0; line < b.lines; ++line) {
    for (uint32_t x : {0u, b.activeDots}) {
      if (x >= b.dotsPerLine) continue;
      const uint8_t status = StatusAt(line, x);
      if (statusEdges_.empty() || statusEdges_.back().status != status)
        statusEdges_.push_back({line * b.dotsPerLine + x, status, 0, 0});
    }
  }
  // The frame's last stretch runs on into the next frame's first: one stretch, unless they
  // differ.
  if (statusEdges_.size() > 1 && statusEdges_.back().status == statusEdges_.front().status)
    statusEdges_.erase(statusEdges_.begin());
  if (statusEdges_.size() == 1) statusEdges_.clear();
  for (size_t k = 0; k < statusEdges_.size(); ++k) {
    const uint64_t end =
        k + 1 < statusEdges_.size() ? statusEdges_[k + 1].dot : statusEdges_[0].dot + frameDots_;
    const uint64_t scaled = (end - statusEdges_[k].dot) * kNsPerMs;
    statusEdges_[k].lengthWhole = static_cast<uint32_t>(scaled / b.clockKHz);
    statusEdges_[k].lengthLeft = static_cast<uint32_t>(scaled % b.clockKHz);
  }
  statusUntil_ = 0;
}

void VgaBeam::SetStatusUntil(uint64_t dot) const {
  // As TimeOfBeamDot: the first time the count reaches the dot's, ceil(count * 10^6 / kHz).
  const uint64_t kHz = timing_.clockKHz;
  const uint64_t count = std::max(dot, anchorDot_) - anchorDot_ + anchorCount_;
  const uint64_t part = count % kHz * kNsPerMs;
  untilWhole_ = count / kHz * kNsPerMs + part / kHz;
  untilLeft_ = static_cast<uint32_t>(part % kHz);
  statusUntil_ = untilWhole_ + (untilLeft_ != 0);
}

uint8_t VgaBeam::StatusAfterChange(uint64_t now) const {
  statusFrom_ = now;
  if (statusEdges_.empty()) {
    const uint64_t dot = BeamDotAt(now);
    // Registers that make no blank: looked at again a frame on.
    statusValue_ = StatusAt(0, 0);
    SetStatusUntil(dot + frameDots_);
    return statusValue_;
  }
  const size_t n = statusEdges_.size();
  const uint64_t first = statusEdges_[0].dot;
  auto endOf = [&](size_t k) {  // the dot, from the frame's base, where stretch k ends
    return k + 1 < n ? uint64_t{statusEdges_[k + 1].dot} : first + frameDots_;
  };
  const uint64_t dot = BeamDotAt(now);
  if (dot < first) {
    // Before the first edge of all: the tail of the frame the beam started in.
    frameBase_ = 0;
    statusEdge_ = n;
    statusValue_ = statusEdges_.back().status;
    SetStatusUntil(first);
    return statusValue_;
  }
  if (statusEdge_ >= n) statusEdge_ = 0;
  if (dot < frameBase_ + first || dot - frameBase_ >= first + frameDots_) {
    frameBase_ = (dot - first) / frameDots_ * frameDots_;  // another frame than the last look's
    statusEdge_ = 0;
  }
  const uint64_t pos = dot - frameBase_;
  if (pos < statusEdges_[statusEdge_].dot) statusEdge_ = 0;
  if (pos >= endOf(statusEdge_)) {
    // A polling program comes to the next stretch; a later look searches.
    size_t k = statusEdge_ + 1;
    if (pos >= endOf(k)) {
      k = static_cast<size_t>(
              std::upper_bound(statusEdges_.begin(), statusEdges_.end(), pos,
                               [](uint64_t v, const StatusEdge& e) { return v < e.dot; }) -
              statusEdges_.begin()) -
          1;
    }
    statusEdge_ = k;
  }
  statusValue_ = statusEdges_[statusEdge_].status;
  SetStatusUntil(frameBase_ + endOf(statusEdge_));
  return statusValue_;
}

uint64_t VgaBeam::PassStretches(uint64_t at, uint8_t mask, uint8_t want, uint64_t limit,
                                uint64_t shortest, uint8_t& before) const {
  const size_t n = statusEdges_.size();
  uint8_t status = Status(at);
  if (n == 0 || statusEdge_ >= n || at >= limit || status == before) return at;
  // The stretch of `at` must begin there: its edge's time is `at` itself.
  size_t k = statusEdge_;
  uint64_t base = frameBase_;
  uint64_t dot = base + statusEdges_[k].dot;
  if (TimeOfBeamDot(dot) != at) return at;
  const uint64_t limitDot = BeamDotAt(limit - 1) + 1;  // edges from here on lie at `limit` on
  uint8_t ahead = before;
  bool moved = false;
  while ((status & mask) != want && dot < limitDot && statusEdges_[k].lengthWhole > shortest) {
    ahead = status;
    if (++k == n) k = 0, base += frameDots_;
    dot = base + statusEdges_[k].dot;
    status = statusEdges_[k].status;
    moved = true;
  }
  if (!moved) return at;
  before = ahead;
  return TimeOfBeamDot(dot);
}

uint64_t VgaBeam::NextRetraceStart(uint64_t now) const {
  const uint64_t frameDots = uint64_t{timing_.dotsPerLine} * timing_.lines;
  const uint64_t frameStart = BeamDotAt(now) / frameDots * frameDots;
  const uint64_t retraceDot = uint64_t{timing_.retraceStart} * timing_.dotsPerLine;
  const uint64_t t = TimeOfBeamDot(frameStart + retraceDot);
  return t > now ? t : TimeOfBeamDot(frameStart + frameDots + retraceDot);
}

}  // namespace pc
