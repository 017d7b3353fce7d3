#pragma once
#include <array>
#include <cstdint>

namespace pc {

// The machine's timed sources, each with the virtual time (ns) it is next due, UINT64_MAX when
// it has nothing coming. A handful of fixed entries and the earliest picked by a scan: nothing
// allocated or sorted on the way of the clock. A new timed source is one more entry.
class EventQueue {
 public:
  // In the order the machine serves those due at the same moment.
  enum Source : uint8_t {
    kRetrace,   // the next frame
    kHost,      // the host's next timed input
    kKeyboard,  // the next scan code byte the controller may deliver
    kResident,  // a resident's sound running low: wakes a waiting machine, stops no clock
    kSourceCount,
  };
  static constexpr unsigned Bit(Source s) { return 1u << s; }
  static constexpr unsigned kAll = (1u << kSourceCount) - 1;
  // The sources the clock of a running program stops for.
  static constexpr unsigned kStopsClock = 1u << kRetrace | 1u << kHost | 1u << kKeyboard;

  uint64_t Due(Source s) const { return due_[s]; }
  void Set(Source s, uint64_t due) {
    due_[s] = due;
    if (Bit(s) & kStopsClock) deadline_ = Earliest(kStopsClock);
  }
  // The earliest of the sources that stop the clock: Spend's one comparison.
  uint64_t Deadline() const { return deadline_; }
  uint64_t Earliest(unsigned sources) const {
    uint64_t t = UINT64_MAX;
    for (int s = 0; s < kSourceCount; ++s)
      if (sources & (1u << s) && due_[s] < t) t = due_[s];
    return t;
  }
  // The first source, in serving order, among `sources` that is due by `now`; kSourceCount
  // when none is.
  Source FirstDue(uint64_t now, unsigned sources = kStopsClock) const {
    for (int s = 0; s < kSourceCount; ++s)
      if (sources & (1u << s) && due_[s] <= now) return static_cast<Source>(s);
    return kSourceCount;
  }

 private:
  std::array<uint64_t, kSourceCount> due_ = [] {
    std::array<uint64_t, kSourceCount> none{};
    none.fill(UINT64_MAX);
    return none;
  }();
  uint64_t deadline_ = UINT64_MAX;
};

}  // namespace pc
