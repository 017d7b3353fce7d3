#pragma once
#include "pc/machine.h"
#include "runtime/program.h"

namespace lumo {

// Runs the reader on `machine` from its entry point to its end and reports how it ended. This is
// the only place that catches the program's end; a closed window ends the program in order.
pc::ProgramEnd RunReader(pc::Machine& machine);

// The program's entry point: the start-up stages, the menu, the shut-down stages.
void Main(Program& p);

// Fills ConfigRecord from "lumo.cfg" or ends the program with its message.
void LoadConfig(Program& p);

// The calls to the resident music player on interrupt 66h.
void MusicInit(Program& p);
void MusicPlay(Program& p);
void MusicStop(Program& p);

}  // namespace lumo
