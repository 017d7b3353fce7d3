/*
 * Catches keyboard interrupts and lets the program wait for a key or a click. Once
 * InstallKeyboardHandler has redirected the vector, the handler leaves codes in LastScanCode,
 * which WaitInput clears and then watches while polling the mouse. RemoveKeyboardHandler puts back
 * the vector saved at installation, so it must come after it.
 */
#include "input/keyboard.h"

#include "input/mouse.h"
#include "input/state.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

using namespace pc::ports;
constexpr uint16_t kVector9Offset = VectorOffset(kKeyboardVector);
constexpr uint16_t kVector9Segment = VectorSegment(kKeyboardVector);

// Lets the machine know the program has nothing to do until input comes (DOS idle call).
void DosIdle(Program& p) {
  pc::Regs r = p.Registers();
  p.m.Int(pc::dos_call::kIdleVector, r);
}

}  // namespace

void KeyboardInterruptHandler(Program& p) {
  uint8_t code = p.m.In(kKeyboardData);
  uint8_t control = p.m.In(kSystemControl);
  // Raises the acknowledge bit and then restores the old value; the keyboard needs this pulse
  // before it sends more.
  p.m.Out(kSystemControl, control | kKeyboardAcknowledge);
  p.m.Out(kSystemControl, control);
  // Releases are stored too, with bit 7 set: letting go of Esc leaves 0x81 and also ends a wait.
  VarsOf<InputState>(p).LastScanCode = code;
  // Without this the interrupt controller would hold back further keyboard interrupts.
  p.m.Out(kPicCommand, kEndOfInterrupt);
}

void MaskKeyboardIrq(Program& p) { p.m.Out(kPicMask, p.m.In(kPicMask) | kKeyboardIrqBit); }
void UnmaskKeyboardIrq(Program& p) {
  p.m.Out(kPicMask, static_cast<uint8_t>(p.m.In(kPicMask) & ~kKeyboardIrqBit));
}

void InstallKeyboardHandler(Program& p) {
  MaskKeyboardIrq(p);
  auto& saved = VarsOf<InputState>(p).SavedKeyboardVector;
  saved.off = p.m.Peek16(0, kVector9Offset);
  saved.seg = p.m.Peek16(0, kVector9Segment);
  pc::FarPtr handler = p.m.RegisterHandler([&p] { KeyboardInterruptHandler(p); });
  // The vector is two words; an interrupt between the writes would jump to a mix of old and new
  // address.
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
  p.m.Poke16(0, kVector9Offset, saved.off);
  p.m.Poke16(0, kVector9Segment, saved.seg);
  p.m.EnableInterrupts();
  DropExitStep(p, RemoveKeyboardHandler);
  UnmaskKeyboardIrq(p);
}

uint8_t WaitInput(Program& p, uint16_t viewSlot) {
  auto& in = VarsOf<InputState>(p);
  // Only the key is cleared: a click still set in MouseClick ends the wait at once, so callers
  // clear it first.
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
