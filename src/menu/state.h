/*
 * Holds the contents menu's variables and places them in the program's data at an offset worked
 * out from ReaderState.
 */
#pragma once
#include <cstdint>

#include "reader/state.h"
#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// Variables of the contents menu.
struct MenuState {
  uint16_t MenuSide;
  uint16_t MenuRow;
  uint16_t HighlightColumn;
  uint16_t HighlightRow;
  uint16_t PageBeforeTurn;
};

template <>
struct DataAt<MenuState> {
  static constexpr size_t offset = After<MenuState, ReaderState>();
};

}  // namespace lumo
