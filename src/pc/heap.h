#pragma once
#include <cstdint>
#include <optional>
#include <vector>

namespace pc {

// DOS's memory blocks: a heap of fixed size above the program's data segment, handed out first
// fit in paragraphs (16 bytes).
class Heap {
 public:
  Heap(uint16_t start, uint32_t paragraphs) : start_(start), paragraphs_(paragraphs) {}

  // The segment of a new block, or nothing and the largest block there is room for.
  std::optional<uint16_t> Allocate(uint16_t paragraphs, uint16_t& largest);
  bool Free(uint16_t segment);  // false when no block starts there

  uint32_t FreeBytes() const;
  uint16_t Start() const { return start_; }

 private:
  struct Block {
    uint16_t seg;
    uint16_t paragraphs;
  };
  uint16_t start_;
  uint32_t paragraphs_;
  std::vector<Block> blocks_;  // sorted by segment
};

}  // namespace pc
