#pragma once
// The beam: where it is at a moment of the virtual clock, and so the input status bits and the
// start of each vertical retrace. It knows the registers only through the BeamTiming they give.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class VgaMemory;

// The beam's timing as the registers of the moment give it: the dot clock of the miscellaneous
// output register, the character width of the sequencer's clocking mode and the CRT
// controller's totals, display ends and vertical retrace. Derived whenever one of those is
// written.
struct BeamTiming {
  uint32_t clockKHz = 0;      // 25175 or 28322
  uint32_t charDots = 0;      // dots a character clock: 8 or 9, twice that at half clock
  uint32_t dotsPerLine = 0;   // horizontal total, in dots
  uint32_t activeDots = 0;    // the displayed part of a line
  uint32_t lines = 0;         // vertical total
  uint32_t displayed = 0;     // lines 0..displayed-1 carry the picture
  uint32_t retraceStart = 0;  // first line with the retrace bit set
  uint32_t retraceEnd = 0;    // first line after the retrace (at most `lines`)
  bool operator==(const BeamTiming&) const = default;
};

// The frame rate of the BIOS's graphics modes (10h, 13h): a 25.175 MHz dot clock, 800 dots a
// line, 449 lines a frame, 70.086 frames a second. The adapter itself takes its timing from its
// registers (BeamTiming).
struct VgaTiming {
  static constexpr uint64_t kDotClockHz = 25'175'000;
  static constexpr uint32_t kDotsPerLine = 800;
  static constexpr uint32_t kLinesPerFrame = 449;
};

// Beam position: dots counted at the current clock since an anchor, where the beam was at dot
// anchorDot_ of its frame. A change of timing moves the anchor to the moment of the change, so
// the beam goes on from where it was.
//
// The status queries are const, as reading a status register is to a program, but remember the
// stretch of the last look (the `mutable` members): that cache is the beam's alone, and a change
// of timing forgets it.
class VgaBeam {
 public:
  // Takes on `next` from `now` on; nothing happens when it is the timing in force.
  void Retime(const BeamTiming& next, uint64_t now);
  // The same with the timing `registers` give (VgaMemory::Timing): what a write to one of the
  // registers it comes from calls.
  void RetimeFrom(const VgaMemory& registers, uint64_t now);
  const BeamTiming& Timing() const { return timing_; }
  // Moves on whenever the timing changes.
  uint32_t TimingChanges() const { return timingChanges_; }

  // Input status at `now`: bit 0 display disabled (horizontal or vertical blank), bit 3 vertical
  // retrace. A polling program looks again and again within one stretch of time in which the
  // status stays the same: those looks are answered here.
  uint8_t Status(uint64_t now) const {
    if (now >= statusFrom_ && now < statusUntil_) return statusValue_;
    if (now >= statusUntil_ && NextStretch(now)) return statusValue_;
    return StatusAfterChange(now);
  }
  // The first time after `now` at which bit 0 or bit 3 of the status changes.
  uint64_t NextStatusChange(uint64_t now) const {
    Status(now);
    return statusUntil_;
  }
  // From `at`, where a stretch begins: the first edge from there on (`at` itself included) at
  // which the status becomes one with (status & mask) == want, that lies at `limit` or later,
  // or that begins a stretch of `shortest` ns or less; `before` becomes the status ahead of
  // it. The edges are walked in beam dots, a frame's table over and over, not in time.
  uint64_t PassStretches(uint64_t at, uint8_t mask, uint8_t want, uint64_t limit, uint64_t shortest,
                         uint8_t& before) const;
  // The first start of a vertical retrace strictly after `now`.
  uint64_t NextRetraceStart(uint64_t now) const;

 private:
  uint64_t BeamDotAt(uint64_t t) const;      // dots since the anchor's frame start
  uint64_t TimeOfBeamDot(uint64_t d) const;  // the first time BeamDotAt reaches d
  uint8_t StatusAt(uint32_t line, uint32_t x) const;
  // Where the status changes within a frame, for the timing of the moment (statusEdges_).
  void FindStatusEdges();
  // Status for a time outside the stretch of the last look: finds the stretch it falls in.
  uint8_t StatusAfterChange(uint64_t now) const;
  // A polling program comes to the stretch after the last look's, mostly: its start is known,
  // so only its end need be worked out, without a division. False when `now` is past it too
  // (or the last look left no stretch to go on from).
  bool NextStretch(uint64_t now) const {
    const size_t n = statusEdges_.size();
    if (statusUntil_ == 0 || n == 0) return false;
    size_t k = statusEdge_ + 1;
    uint64_t base = frameBase_;
    if (k == n) k = 0, base += frameDots_;
    if (k > n) k = 0;  // the last look was before the first edge of all
    const StatusEdge& e = statusEdges_[k];
    uint64_t whole = untilWhole_ + e.lengthWhole;
    uint32_t left = untilLeft_ + e.lengthLeft;
    if (left >= timing_.clockKHz) left -= timing_.clockKHz, ++whole;
    const uint64_t until = whole + (left != 0);
    if (now >= until) return false;
    frameBase_ = base;
    statusEdge_ = k;
    statusValue_ = e.status;
    untilWhole_ = whole;
    untilLeft_ = left;
    statusFrom_ = now;
    statusUntil_ = until;
    return true;
  }
  // Sets the end of the stretch of the last look to beam dot `dot`.
  void SetStatusUntil(uint64_t dot) const;

  BeamTiming timing_;
  uint32_t timingChanges_ = 0;
  uint64_t anchorCount_ = 0;  // dots the clock had counted from time 0 at the anchor
  uint64_t anchorDot_ = 0;    // the beam's dot within its frame at the anchor
  // The beam dots within a frame at which the status changes, in order, each with the status
  // from there on; a status that never changes has none. The stretch of the last look is
  // statusEdges_[statusEdge_] on, in the frame that began at beam dot frameBase_ + the first
  // edge's dot (so that a frame's stretches run from one edge to the same edge a frame on).
  struct StatusEdge {
    uint32_t dot;
    uint8_t status;
    // The stretch's length in dots times 10^6, in whole clock periods and what is left:
    // moving on to the next stretch then takes no division.
    uint32_t lengthWhole, lengthLeft;
  };
  std::vector<StatusEdge> statusEdges_;
  uint64_t frameDots_ = 0;
  // The stretch of time [statusFrom_, statusUntil_) over which the input status stays
  // statusValue_, from the last look.
  mutable uint64_t statusFrom_ = 0, statusUntil_ = 0;
  mutable uint8_t statusValue_ = 0;
  mutable uint64_t frameBase_ = 0;
  mutable size_t statusEdge_ = 0;
  // The clock's count at that end, times 10^6: untilWhole_ * clockKHz + untilLeft_.
  mutable uint64_t untilWhole_ = 0;
  mutable uint32_t untilLeft_ = 0;
};

}  // namespace pc
