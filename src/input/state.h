#pragma once
#include <cstdint>

#include "display/state.h"
#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// Variables of the input subsystem: keyboard, mouse and the software pointer.
struct InputState {
  uint8_t LastScanCode;  // written by the keyboard interrupt handler
  pc::FarPtr SavedKeyboardVector;
  int16_t MousePresent;
  uint16_t MouseColumn;
  uint16_t MouseY;
  uint16_t MouseClick;
  uint8_t PointerMask[8];
  uint16_t PointerX;
  uint16_t PointerY;
  uint16_t PointerPan;
};

template <>
struct DataAt<InputState> {
  static constexpr size_t offset = After<InputState, DisplayState>();
};

}  // namespace lumo
