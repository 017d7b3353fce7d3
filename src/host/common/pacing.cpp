/*
 * Maps virtual to wall time and back through one pair of anchors, and bounds queued and remembered
 * sound. Pacer's waits and input times go through that mapping, which moves only when Start sets
 * new anchors. AudioQueue only plans what to pad or drop, and SoundHistory keeps a ring of
 * interleaved stereo samples.
 */
#include "host/common/pacing.h"

#include <algorithm>

namespace host::common {

uint64_t Pacer::WallFor(uint64_t virt) const {
  if (virt >= virtAnchor_) return wallAnchor_ + (virt - virtAnchor_);
  uint64_t back = virtAnchor_ - virt;
  return back > wallAnchor_ ? 0 : wallAnchor_ - back;
}

uint64_t Pacer::VirtualFor(uint64_t wall) const {
  if (wall >= wallAnchor_) return virtAnchor_ + (wall - wallAnchor_);
  uint64_t back = wallAnchor_ - wall;
  return back > virtAnchor_ ? 0 : virtAnchor_ - back;
}

uint64_t Pacer::WaitEnd(uint64_t virt, uint64_t until) const {
  const uint64_t due = WallFor(until);
  if (until > virt && until - virt > leadNs_) return due;
  return due > leadNs_ ? due - leadNs_ : 0;
}

std::optional<uint64_t> Pacer::InputEnds(uint64_t virt, uint64_t until, uint64_t wall) const {
  if (until <= virt) return std::nullopt;
  const uint64_t at = std::clamp(VirtualFor(wall), virt, until);
  if (at == until) return std::nullopt;
  return at;
}

void Pacer::Keep(uint64_t virt, uint64_t wall) {
  uint64_t due = WallFor(virt);
  // A machine 250 ms behind is tied again as 100 ms behind, so 150 ms of missed time is given up.
  if (wall > due && wall - due > kMaxLagNs) Start(virt, wall - kMaxLagNs);
}

AudioPlan AudioQueue::Plan(size_t queued, size_t chunk) {
  AudioPlan plan;
  if (queued == 0) {
    plan.silenceFrames = kCushionFrames;
    lowest_ = SIZE_MAX;
    seen_ = 0;
  } else {
    lowest_ = std::min(lowest_, queued);
    if (++seen_ >= kWindowChunks) {
      // With a low point of 50000 frames the surplus is 2000, of which this chunk can give up at
      // most its own length.
      if (lowest_ > kSteadyFrames) plan.skipFrames = std::min(chunk, lowest_ - kSteadyFrames);
      lowest_ = SIZE_MAX;
      seen_ = 0;
    }
  }
  size_t total = queued + plan.silenceFrames + chunk - plan.skipFrames;
  // Queued 129000 plus a chunk of 1000 makes 130000, so 400 frames are dropped.
  if (total > kMostFrames) plan.skipFrames = std::min(chunk, plan.skipFrames + total - kMostFrames);
  return plan;
}

void SoundHistory::Add(const int16_t* samples, size_t frames) {
  const size_t size = samples_.size();
  if (size == 0) return;
  size_t n = frames * 2;
  if (n > size) {  // only the newest fit
    samples += n - size;
    n = size;
  }
  const size_t first = std::min(n, size - next_);
  std::copy(samples, samples + first, samples_.begin() + static_cast<ptrdiff_t>(next_));
  std::copy(samples + first, samples + n, samples_.begin());
  next_ = (next_ + n) % size;
  held_ = std::min(held_ + n / 2, size / 2);
}

std::vector<int16_t> SoundHistory::Newest(size_t frames) const {
  const size_t size = samples_.size();
  const size_t n = std::min(frames, held_) * 2;
  std::vector<int16_t> out(n);
  // Adding size keeps the unsigned difference from wrapping, and the fallback to 1 avoids a
  // division by zero for an empty ring.
  const size_t from = (next_ + size - n) % (size ? size : 1);
  const size_t first = std::min(n, size - from);
  std::copy_n(samples_.begin() + static_cast<ptrdiff_t>(from), first, out.begin());
  std::copy_n(samples_.begin(), n - first, out.begin() + static_cast<ptrdiff_t>(first));
  return out;
}

}  // namespace host::common
