/*
 * Calls the resident music player by interrupt, with the function in AH and the offset of its data
 * in SI or DX.
 */
#include "pc/interrupts.h"
#include "runtime/runtime.h"
#include "startup/entry.h"
#include "startup/state.h"

namespace lumo {
namespace {

using namespace pc::music_call;

void CallPlayer(Program& p, pc::Regs& r) { p.m.Int(kVector, r); }

}  // namespace

void MusicInit(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(kInit);
  r.si = p.Address(p.s.startup.ConfigRecord).off;
  CallPlayer(p, r);
}

void MusicPlay(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(kPlay);
  r.dx = p.Address(p.s.startup.ModuleName.chars).off;
  CallPlayer(p, r);
  // Stops the music when a closed window ends the program early; MusicStop itself drops the step.
  AddExitStep(p, MusicStop);
}

void MusicStop(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(kStop);
  CallPlayer(p, r);
  DropExitStep(p, MusicStop);
}

}  // namespace lumo
