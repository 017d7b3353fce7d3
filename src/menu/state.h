#pragma once
#include <cstdint>

#include "frame/types.h"

namespace lumo {

struct IndexRecord {
  CountedString<38> Title;
  CountedString<38> FileName;
};
static_assert(sizeof(IndexRecord) == 78);

// Variables of the contents menu.
struct MenuState {
  IndexRecord ArticleIndex[118];  // item number n is ArticleIndex[n - 1]
  uint16_t MenuSide;
  uint16_t MenuRow;
  uint16_t HighlightColumn;
  uint16_t HighlightRow;
  uint16_t PageBeforeTurn;
};

}  // namespace lumo
