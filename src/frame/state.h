#pragma once
#include <cstdint>

#include "frame/types.h"

namespace lumo {

// Variables of the program frame.
struct FrameState {
  uint8_t ConfigRecord[12];
  CountedString<255> ModuleName;
  // Set once the keyboard handler is installed or the music started, so that every way out of
  // the program (fatal stop, closed window) can put the machine back as it was found.
  uint8_t KeyboardHandlerInstalled;
  uint8_t MusicStarted;
  // Run-time library scratch: names and text handed to DOS must lie in the data segment.
  uint8_t DosName[256];
  uint8_t DosText[256];
};

}  // namespace lumo
