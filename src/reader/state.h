#pragma once
#include <cstdint>

#include "input/state.h"
#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

struct IndexRecord {
  CountedString<38> Title;
  CountedString<38> FileName;
};
static_assert(sizeof(IndexRecord) == 78);

// Variables of the page reader, shared with the contents menu, which loads the article index
// that the reader opens articles by.
struct ReaderState {
  uint8_t PageBuffer[30001];
  int16_t CurrentPage;
  int16_t PageCount;
  int16_t ViewSlot;
  uint8_t MenuMode;
  uint8_t LastKey;
  IndexRecord ArticleIndex[118];  // item number n is ArticleIndex[n - 1]
};

template <>
struct DataAt<ReaderState> {
  static constexpr size_t offset = After<ReaderState, InputState>();
};

}  // namespace lumo
