#pragma once
#include <cstdint>

#include "archive/state.h"
#include "display/state.h"
#include "frame/state.h"
#include "input/state.h"
#include "menu/state.h"
#include "pc/machine.h"
#include "reader/state.h"

namespace lumo {

// All of the program's variables: its data segment. Zero when the program starts.
struct State {
  FrameState frame;
  DisplayState display;
  ReaderState reader;
  MenuState menu;
  InputState input;
  ArchiveState archive;
};
static_assert(sizeof(State) < 65536, "the data segment is one 64 KiB segment");

// The running program: its state, which lives in the machine's memory at the data segment,
// and the machine it runs on. Every operation of the program takes it.
class Program {
 public:
  // Loads a fresh program into the machine: its data segment zeroed.
  explicit Program(pc::Machine& machine);

  pc::Machine& m;
  State& s;

  uint16_t DataSegment() const { return pc::Machine::kProgramSegment; }
  // The far address of a variable in the data segment.
  pc::FarPtr Address(const void* variable) const;
  // Registers with DS set to the data segment, as the program's code always has them.
  pc::Regs Registers() const {
    pc::Regs r;
    r.ds = DataSegment();
    r.es = DataSegment();
    r.ss = DataSegment();
    return r;
  }
};

}  // namespace lumo
