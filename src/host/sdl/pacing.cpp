/*
 * Converts between virtual and wall time through one pair of anchors, and plans how an audio chunk
 * joins its queue.
 */
#include "host/sdl/pacing.h"

#include <algorithm>

namespace sdlhost {

uint64_t Pacer::WallFor(uint64_t virt) const {
  if (virt >= virtAnchor_) return wallAnchor_ + (virt - virtAnchor_);
  uint64_t back = virtAnchor_ - virt;
  // Clamped at 0, as the unsigned difference would wrap.
  return back > wallAnchor_ ? 0 : wallAnchor_ - back;
}

uint64_t Pacer::VirtualFor(uint64_t wall) const {
  if (wall >= wallAnchor_) return virtAnchor_ + (wall - wallAnchor_);
  uint64_t back = wallAnchor_ - wall;
  return back > virtAnchor_ ? 0 : virtAnchor_ - back;
}

void Pacer::Keep(uint64_t virt, uint64_t wall) {
  uint64_t due = WallFor(virt);
  if (wall > due && wall - due > kMaxLagNs) Start(virt, wall - kMaxLagNs);
}

AudioPlan PlanAudio(size_t queuedFrames, size_t chunkFrames, size_t cushionFrames,
                    size_t highFrames) {
  AudioPlan plan;
  if (queuedFrames == 0) plan.silenceFrames = std::min(cushionFrames, highFrames);
  size_t total = queuedFrames + plan.silenceFrames + chunkFrames;
  // Queue 0, chunk 800, cushion 1000, high 1500: 1000 of silence makes 1800, so 300 are skipped.
  if (total > highFrames) plan.skipFrames = std::min(chunkFrames, total - highFrames);
  return plan;
}

}  // namespace sdlhost
