#include "input/keyboard.h"

#include "input/mouse.h"
#include "input/state.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

constexpr uint16_t kKeyboardData = 0x60, kSystemControl = 0x61;
constexpr uint16_t kPicCommand = 0x20, kPicMask = 0x21;
constexpr uint16_t kVector9Offset = 0x24, kVector9Segment = 0x26;

// Lets the machine know the program has nothing to do until input comes (DOS idle call).
void DosIdle(Program& p) {
  pc::Regs r = p.Registers();
  p.m.Int(0x28, r);
}

}  // namespace

void KeyboardInterruptHandler(Program& p) {
  uint8_t code = p.m.In(kKeyboardData);
  uint8_t control = p.m.In(kSystemControl);
  p.m.Out(kSystemControl, control | 0x80);  // acknowledge pulse
  p.m.Out(kSystemControl, control);
  VarsOf<InputState>(p).LastScanCode = code;
  p.m.Out(kPicCommand, 0x20);  // end of interrupt
}

void MaskKeyboardIrq(Program& p) { p.m.Out(kPicMask, p.m.In(kPicMask) | 0x02); }
void UnmaskKeyboardIrq(Program& p) { p.m.Out(kPicMask, p.m.In(kPicMask) & 0xFD); }

void InstallKeyboardHandler(Program& p) {
  MaskKeyboardIrq(p);
  auto& saved = VarsOf<InputState>(p).SavedKeyboardVector;
  saved.offset = p.m.Peek16(0, kVector9Offset);
  saved.segment = p.m.Peek16(0, kVector9Segment);
  pc::FarPtr handler = p.m.RegisterHandler([&p] { KeyboardInterruptHandler(p); });
  p.m.DisableInterrupts();
  p.m.Poke16(0, kVector9Offset, handler.off);
  p.m.Poke16(0, kVector9Segment, handler.seg);
  p.m.EnableInterrupts();
  AddExitStep(p, RemoveKeyboardHandler);
  UnmaskKeyboardIrq(p);
}

void RemoveKeyboardHandler(Program& p) {
  MaskKeyboardIrq(p);
  const auto& saved = VarsOf<InputState>(p).SavedKeyboardVector;
  p.m.DisableInterrupts();
  p.m.Poke16(0, kVector9Offset, saved.offset);
  p.m.Poke16(0, kVector9Segment, saved.segment);
  p.m.EnableInterrupts();
  DropExitStep(p, RemoveKeyboardHandler);
  UnmaskKeyboardIrq(p);
}

uint8_t WaitInput(Program& p, uint16_t viewSlot) {
  auto& in = VarsOf<InputState>(p);
  in.LastScanCode = 0;
  for (;;) {
    if (in.LastScanCode != 0) break;
    if (in.MouseClick != 0) break;
    PollMouse(p, viewSlot);
    // Nothing to do until input comes: let the machine know, once a pass.
    DosIdle(p);
  }
  return in.LastScanCode;
}

}  // namespace lumo
