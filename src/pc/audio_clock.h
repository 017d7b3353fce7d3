#pragma once
#include <cstdint>

namespace pc {

// How many audio frames at `rate` lie before virtual time `ns`: floor(ns * rate / 1e9), exact and
// free of overflow, so that sound rendered in pieces adds up to the same total as in one go.
inline uint64_t AudioFramesAt(uint64_t ns, uint32_t rate) {
  constexpr uint64_t kSecond = 1'000'000'000;
  return ns / kSecond * rate + ns % kSecond * rate / kSecond;
}

// The virtual time at which audio frame `frame` at `rate` begins: the first ns with
// AudioFramesAt(ns, rate) == frame.
inline uint64_t AudioFrameTime(uint64_t frame, uint32_t rate) {
  constexpr uint64_t kSecond = 1'000'000'000;
  return frame / rate * kSecond + (frame % rate * kSecond + rate - 1) / rate;
}

}  // namespace pc
