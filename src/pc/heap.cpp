/*
 * Hands out paragraph blocks from the gaps between the blocks in use; free space is not stored but
 * worked out from neighbouring blocks, so erasing a block is enough to merge it with the gaps
 * around it.
 */
#include "pc/heap.h"

#include <algorithm>

namespace pc {

std::optional<uint16_t> Heap::Allocate(uint16_t paragraphs, uint16_t& largest) {
  // First fit between the blocks already handed out.
  const uint32_t want = paragraphs;
  uint32_t at = start_, widest = 0;
  auto pos = blocks_.begin();
  for (; pos != blocks_.end(); ++pos) {
    uint32_t gap = pos->seg - at;
    if (gap >= want) break;
    widest = std::max(widest, gap);
    at = pos->seg + pos->paragraphs;
  }
  if (pos == blocks_.end()) {
    const uint32_t end = start_ + paragraphs_;
    const uint32_t gap = end > at ? end - at : 0;
    if (gap < want) {
      largest = static_cast<uint16_t>(std::max(widest, gap));
      return std::nullopt;
    }
  }
  // Inserting before pos keeps blocks_ sorted by segment, which the gap arithmetic relies on.
  blocks_.insert(pos, Block{static_cast<uint16_t>(at), paragraphs});
  return static_cast<uint16_t>(at);
}

bool Heap::Free(uint16_t segment) {
  auto it = std::find_if(blocks_.begin(), blocks_.end(),
                         [&](const Block& b) { return b.seg == segment; });
  if (it == blocks_.end()) return false;
  blocks_.erase(it);
  return true;
}

uint32_t Heap::FreeBytes() const {
  uint32_t used = 0;
  for (const auto& b : blocks_) used += b.paragraphs;
  return (paragraphs_ - used) * 16;
}

}  // namespace pc
