#pragma once
#include <cstdint>

namespace lumo {

// Variables of the page reader, shared with the contents menu.
struct ReaderState {
  uint8_t PageBuffer[30001];
  int16_t CurrentPage;
  int16_t PageCount;
  int16_t ViewSlot;
  uint8_t MenuMode;
  uint8_t LastKey;
};

}  // namespace lumo
