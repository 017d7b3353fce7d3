#pragma once
// Virtual time against the wall clock, and the bounds on queued sound: pure arithmetic, so the
// policies can be checked without a window or a sound card.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace host::common {

// Ties the machine's virtual clock to the wall clock (both in nanoseconds). The machine runs
// ahead of the wall clock only by sleeping it off; when it falls behind (a slow frame, the
// process stopped) it catches up at full speed for at most kMaxLagNs, and past that the tie is
// moved, so that the machine does not race through seconds of missed time.
//
// A host may let the machine run up to a lead ahead: a wait no longer than the lead (a frame's
// own, or the idle wait for the next frame's changed picture) ends that much before its time,
// so that a picture is shown as soon as the machine has made it rather than when the wall
// clock reaches its retrace. A longer wait (the program idle until something is due) ends on
// time, so that input arriving while the machine sleeps finds it where the wall clock is.
class Pacer {
 public:
  static constexpr uint64_t kMaxLagNs = 100'000'000;

  explicit Pacer(uint64_t leadNs = 0) : leadNs_(leadNs) {}

  void Start(uint64_t virt, uint64_t wall) {
    virtAnchor_ = virt;
    wallAnchor_ = wall;
    tied_ = true;
  }
  // Ties the clocks unless they are tied already; Untie lets the next call tie them afresh.
  void StartOnce(uint64_t virt, uint64_t wall) {
    if (!tied_) Start(virt, wall);
  }
  void Untie() { tied_ = false; }
  // Where a host's wait for virtual time `until` ends on the wall clock, the machine being at
  // `virt` at wall time `wall`: the clocks tied (StartOnce) and kept (Keep) first.
  uint64_t WaitUntil(uint64_t virt, uint64_t until, uint64_t wall) {
    StartOnce(virt, wall);
    Keep(virt, wall);
    return WaitEnd(virt, until);
  }
  // The wall time at which a wait from `virt` to `until` ends: until's own, or the lead before
  // it for a wait no longer than the lead.
  uint64_t WaitEnd(uint64_t virt, uint64_t until) const;
  // Where input arriving at wall time `wall` ends a wait from `virt` to `until`: at the virtual
  // time the wall clock stands for, but never before the machine's own time (it may be ahead by
  // the lead) nor past the wait's end. Nothing where it cannot end the wait sooner (a frame's
  // own wait): the picture then keeps its time, and the input reaches the machine at the same
  // virtual time in the frame's Service.
  std::optional<uint64_t> InputEnds(uint64_t virt, uint64_t until, uint64_t wall) const;
  // The wall time at which virtual time `virt` is due.
  uint64_t WallFor(uint64_t virt) const;
  // The virtual time the wall clock `wall` stands for.
  uint64_t VirtualFor(uint64_t wall) const;
  // Called with the machine's time `virt` at wall time `wall`: re-ties the clocks when the
  // machine is more than kMaxLagNs behind.
  void Keep(uint64_t virt, uint64_t wall);

 private:
  uint64_t leadNs_;
  uint64_t virtAnchor_ = 0;
  uint64_t wallAnchor_ = 0;
  bool tied_ = false;
};

// What to do with each chunk of rendered sound so that the queue ahead of the sound card stays
// within bounds. The music comes in blocks well ahead of the clock and the card takes it in
// periods, so the queue swings widely; what matters is its low point. After an underrun (an
// empty queue) a cushion of silence goes first. When even the low point stays above
// kSteadyFrames for a while (the card runs slower than the clock, or the machine caught up
// after a stall), the surplus is dropped from the oldest part of a chunk; and the queue never
// grows past kMostFrames.
struct AudioPlan {
  size_t silenceFrames = 0;  // queued before the chunk
  size_t skipFrames = 0;     // dropped from the start of the chunk
  bool operator==(const AudioPlan&) const = default;
};

class AudioQueue {
 public:
  static constexpr size_t kCushionFrames = 480;   // 10 ms at 48 kHz
  static constexpr size_t kSteadyFrames = 48000;  // 1 s: half the music's lead
  static constexpr size_t kMostFrames = 129'600;  // 2.7 s: the lead and a card period
  static constexpr int kWindowChunks = 64;        // about 3 s of the player's chunks

  // `queued`: frames waiting ahead of the card now; `chunk`: frames about to be queued.
  AudioPlan Plan(size_t queued, size_t chunk);

 private:
  size_t lowest_ = SIZE_MAX;  // the queue's low point in this window
  int seen_ = 0;
};

// The latest sound, up to a fixed number of stereo frames, oldest first: a ring, so that keeping
// it costs one copy of what is added and nothing else.
class SoundHistory {
 public:
  explicit SoundHistory(size_t mostFrames) : samples_(mostFrames * 2) {}
  void Add(const int16_t* samples, size_t frames);
  size_t Frames() const { return held_; }
  // The newest `frames` (at most Frames()), interleaved, oldest first.
  std::vector<int16_t> Newest(size_t frames) const;

 private:
  std::vector<int16_t> samples_;
  size_t next_ = 0;  // the sample written next
  size_t held_ = 0;  // frames
};

}  // namespace host::common
