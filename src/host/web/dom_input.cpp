/*
 * Turns a browser key into a small number and that number into keyboard bytes, and scales canvas
 * positions to screen pixels. A key's number is its index in one constant table: KeyNumber finds
 * it by the DOM code, and the functions in WebKeyCodes take it back to the table entry to build
 * the make, break and repeat bytes. Both directions share the table, so they agree whatever its
 * order. Nothing here keeps state between calls.
 */
#include "host/web/dom_input.h"

#include <algorithm>
#include <cmath>

#include "pc/scan_codes.h"

namespace host::web {
namespace {

using host::common::AtKey;
using namespace pc::scan_code;

// One row of the table; its position is the key number, so no number is stored in it.
struct Entry {
  std::string_view code;
  AtKey key;
};

constexpr AtKey C(uint8_t code) { return AtKey::Code(code); }
// For keys that set 1 sends behind an E0 prefix. The flag is what tells the numpad's Enter from
// the main one, or an arrow key from the numpad key with the same base code.
constexpr AtKey Grey(uint8_t code) { return AtKey::Code(code, true); }

// Set 1 make codes by DOM code. Entry 0 stands for "no key".
constexpr Entry kKeys[] = {
    {"", {}},
    {"Escape", C(kEsc)},
    {"Digit1", C(k1)},
    {"Digit2", C(k2)},
    {"Digit3", C(k3)},
    {"Digit4", C(k4)},
    {"Digit5", C(k5)},
    {"Digit6", C(k6)},
    {"Digit7", C(k7)},
    {"Digit8", C(k8)},
    {"Digit9", C(k9)},
    {"Digit0", C(k0)},
    {"Minus", C(kMinus)},
    {"Equal", C(kEquals)},
    {"Backspace", C(kBackspace)},
    {"Tab", C(kTab)},
    {"KeyQ", C(kQ)},
    {"KeyW", C(kW)},
    {"KeyE", C(kE)},
    {"KeyR", C(kR)},
    {"KeyT", C(kT)},
    {"KeyY", C(kY)},
    {"KeyU", C(kU)},
    {"KeyI", C(kI)},
    {"KeyO", C(kO)},
    {"KeyP", C(kP)},
    {"BracketLeft", C(kLeftBracket)},
    {"BracketRight", C(kRightBracket)},
    {"Enter", C(kEnter)},
    {"ControlLeft", C(kLeftCtrl)},
    {"KeyA", C(kA)},
    {"KeyS", C(kS)},
    {"KeyD", C(kD)},
    {"KeyF", C(kF)},
    {"KeyG", C(kG)},
    {"KeyH", C(kH)},
    {"KeyJ", C(kJ)},
    {"KeyK", C(kK)},
    {"KeyL", C(kL)},
    {"Semicolon", C(kSemicolon)},
    {"Quote", C(kApostrophe)},
    {"Backquote", C(kGrave)},
    {"ShiftLeft", C(kLeftShift)},
    {"Backslash", C(kBackslash)},
    {"KeyZ", C(kZ)},
    {"KeyX", C(kX)},
    {"KeyC", C(kC)},
    {"KeyV", C(kV)},
    {"KeyB", C(kB)},
    {"KeyN", C(kN)},
    {"KeyM", C(kM)},
    {"Comma", C(kComma)},
    {"Period", C(kPeriod)},
    {"Slash", C(kSlash)},
    {"ShiftRight", C(kRightShift)},
    {"NumpadMultiply", C(kPadMultiply)},
    {"AltLeft", C(kLeftAlt)},
    {"Space", C(kSpace)},
    {"CapsLock", C(kCapsLock)},
    {"F1", C(kF1)},
    {"F2", C(kF2)},
    {"F3", C(kF3)},
    {"F4", C(kF4)},
    {"F5", C(kF5)},
    {"F6", C(kF6)},
    {"F7", C(kF7)},
    {"F8", C(kF8)},
    {"F9", C(kF9)},
    {"F10", C(kF10)},
    {"NumLock", C(kNumLock)},
    {"ScrollLock", C(kScrollLock)},
    {"Numpad7", C(kPad7)},
    {"Numpad8", C(kPad8)},
    {"Numpad9", C(kPad9)},
    {"NumpadSubtract", C(kPadMinus)},
    {"Numpad4", C(kPad4)},
    {"Numpad5", C(kPad5)},
    {"Numpad6", C(kPad6)},
    {"NumpadAdd", C(kPadPlus)},
    {"Numpad1", C(kPad1)},
    {"Numpad2", C(kPad2)},
    {"Numpad3", C(kPad3)},
    {"Numpad0", C(kPad0)},
    {"NumpadDecimal", C(kPadPeriod)},
    {"IntlBackslash", C(kIntlBackslash)},
    {"F11", C(kF11)},
    {"F12", C(kF12)},
    // The grey keys.
    {"NumpadEnter", Grey(kPadEnter)},
    {"ControlRight", Grey(kRightCtrl)},
    {"NumpadDivide", Grey(kPadDivide)},
    {"AltRight", Grey(kRightAlt)},
    {"Home", Grey(kHome)},
    {"ArrowUp", Grey(kUp)},
    {"PageUp", Grey(kPageUp)},
    {"ArrowLeft", Grey(kLeft)},
    {"ArrowRight", Grey(kRight)},
    {"End", Grey(kEnd)},
    {"ArrowDown", Grey(kDown)},
    {"PageDown", Grey(kPageDown)},
    {"Insert", Grey(kInsert)},
    {"Delete", Grey(kDelete)},
    {"MetaLeft", Grey(kLeftWindows)},
    {"MetaRight", Grey(kRightWindows)},
    {"ContextMenu", Grey(kMenu)},
    {"Pause", {AtKey::Kind::Pause}},
    {"PrintScreen", {AtKey::Kind::PrintScreen}},
};
// Entry 0 is counted too, so real key numbers run from 1 to kCount - 1.
constexpr int kCount = static_cast<int>(std::size(kKeys));

// Numbers outside the table, and 0, give an empty AtKey instead of reading past the array.
AtKey At(int key) { return key > 0 && key < kCount ? kKeys[key].key : AtKey{}; }

}  // namespace

// The match is exact and case-sensitive: "Escape" gives 1, "Digit1" gives 2, and a code that is
// not listed gives 0.
int KeyNumber(std::string_view code) {
  if (code.empty()) return 0;
  for (int i = 1; i < kCount; ++i)
    if (kKeys[i].code == code) return i;
  return 0;
}

host::common::KeyCodes WebKeyCodes() {
  // The lambdas capture nothing and read only the constant table, so they stay valid for as long
  // as the feed holds them.
  return {kCount, [](int k) { return host::common::MakeBytes(At(k)); },
          [](int k) { return host::common::BreakBytes(At(k)); },
          [](int k) { return host::common::RepeatBytes(At(k)); }};
}

// Each axis is scaled on its own, so the canvas need not have the screen's proportions.
ScreenPoint CanvasToScreen(double x, double y, double w, double h) {
  auto map = [](double v, double size, int pixels) {
    // Written as a negation so that a NaN size fails as well as zero or a negative one. A position
    // that is not finite also gives 0, because converting NaN to int is undefined.
    if (!(size > 0) || !std::isfinite(v)) return 0;
    // On a canvas 960 wide, x = 480 gives 480 * 640 / 960 = 320. At the right edge, x = 960 gives
    // 640, which the clamp holds to 639; x = -0.5 floors to -1 and becomes 0. Clamping before the
    // cast keeps huge values within int.
    double p = std::floor(v * pixels / size);
    return static_cast<int>(std::clamp(p, 0.0, pixels - 1.0));
  };
  return {map(x, w, 640), map(y, h, 350)};
}

}  // namespace host::web
