/*
 * Calls the resident music player through interrupt 66h, with the function number in AH and data
 * passed as offsets into the segment that Registers puts in DS.
 */
#include "frame/entry.h"
#include "frame/state.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

constexpr uint8_t kMusicPlayer = 0x66;

void CallPlayer(Program& p, pc::Regs& r) { p.m.Int(kMusicPlayer, r); }

}  // namespace

void MusicInit(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(0);
  r.si = p.Address(p.s.frame.ConfigRecord).off;
  CallPlayer(p, r);
}

void MusicPlay(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(1);
  r.dx = p.Address(p.s.frame.ModuleName.chars).off;
  CallPlayer(p, r);
  // Paired with the DropExitStep in MusicStop.
  AddExitStep(p, MusicStop);
}

void MusicStop(Program& p) {
  pc::Regs r = p.Registers();
  r.set_ah(2);
  CallPlayer(p, r);
  DropExitStep(p, MusicStop);
}

}  // namespace lumo
