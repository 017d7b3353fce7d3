#pragma once
#include <cstdint>

namespace lumo {

class Program;
// A routine that puts back something the program changed in the machine.
using ExitStep = void (*)(Program& p);

// Variables of the run-time library.
struct RuntimeState {
  // Names and text handed to DOS must lie in the data segment.
  uint8_t DosName[256];
  uint8_t DosText[256];
  // The exit steps registered so far, in the order of registration; room for more than the
  // program has.
  ExitStep ExitSteps[8];
  uint8_t ExitStepCount;
};

}  // namespace lumo
