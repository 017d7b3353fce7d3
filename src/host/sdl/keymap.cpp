/*
 * Translates keys in two steps. Lookup finds the AtKey for an SDL scan code: a plain code, a code
 * flagged as extended, or one of the special kinds Pause and PrintScreen. The functions of
 * host::common then make the bytes for a press, a release or a repeat from it. Lookup is the one
 * table behind all three, so a key added there gets all its sequences at once, and SdlKeyCodes
 * hands the same three functions on as callbacks.
 */
#include "host/sdl/keymap.h"

#include "pc/scan_codes.h"

namespace host::sdl {
namespace {

using host::common::AtKey;
using namespace pc::scan_code;
// In set 1, Home and keypad 7 share the code 47h and differ only by the E0 prefix, so a key moved
// between Grey and a plain AtKey::Code becomes another key to the machine.
constexpr auto Grey = [](uint8_t code) { return AtKey::Code(code, true); };

// Set 1 make codes by physical key.
AtKey Lookup(SDL_Scancode key) {
  // SDL numbers the letters in alphabetical order, while set 1 numbers them along the keyboard
  // rows, so they need a table and not an offset. The table must stay alphabetical: SDL_SCANCODE_C
  // is 2 past A and picks kC.
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    static constexpr uint8_t kLetters[26] = {kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM,
                                             kN, kO, kP, kQ, kR, kS, kT, kU, kV, kW, kX, kY, kZ};
    return AtKey::Code(kLetters[key - SDL_SCANCODE_A]);
  }
  // Both sides number this row in the same order with 0 last, so an offset is enough: 5 is 4 past
  // 1 and gives k1 + 4.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0)  // 1..9 then 0
    return AtKey::Code(static_cast<uint8_t>(k1 + (key - SDL_SCANCODE_1)));
  // The run ends at F10 because set 1 puts F11 and F12 elsewhere, at 57h and 58h; they have their
  // own cases below.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
    return AtKey::Code(static_cast<uint8_t>(kF1 + (key - SDL_SCANCODE_F1)));
  // SDL scan codes name a key's place and not its character, so the user's keyboard layout plays
  // no part here.
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return AtKey::Code(kEsc);
    case SDL_SCANCODE_MINUS:
      return AtKey::Code(kMinus);
    case SDL_SCANCODE_EQUALS:
      return AtKey::Code(kEquals);
    case SDL_SCANCODE_BACKSPACE:
      return AtKey::Code(kBackspace);
    case SDL_SCANCODE_TAB:
      return AtKey::Code(kTab);
    case SDL_SCANCODE_LEFTBRACKET:
      return AtKey::Code(kLeftBracket);
    case SDL_SCANCODE_RIGHTBRACKET:
      return AtKey::Code(kRightBracket);
    case SDL_SCANCODE_RETURN:
      return AtKey::Code(kEnter);
    case SDL_SCANCODE_LCTRL:
      return AtKey::Code(kLeftCtrl);
    case SDL_SCANCODE_SEMICOLON:
      return AtKey::Code(kSemicolon);
    case SDL_SCANCODE_APOSTROPHE:
      return AtKey::Code(kApostrophe);
    case SDL_SCANCODE_GRAVE:
      return AtKey::Code(kGrave);
    case SDL_SCANCODE_LSHIFT:
      return AtKey::Code(kLeftShift);
    case SDL_SCANCODE_BACKSLASH:
      return AtKey::Code(kBackslash);
    case SDL_SCANCODE_NONUSHASH:
      return AtKey::Code(kBackslash);  // same position on ISO keyboards
    case SDL_SCANCODE_COMMA:
      return AtKey::Code(kComma);
    case SDL_SCANCODE_PERIOD:
      return AtKey::Code(kPeriod);
    case SDL_SCANCODE_SLASH:
      return AtKey::Code(kSlash);
    case SDL_SCANCODE_RSHIFT:
      return AtKey::Code(kRightShift);
    case SDL_SCANCODE_KP_MULTIPLY:
      return AtKey::Code(kPadMultiply);
    case SDL_SCANCODE_LALT:
      return AtKey::Code(kLeftAlt);
    case SDL_SCANCODE_SPACE:
      return AtKey::Code(kSpace);
    case SDL_SCANCODE_CAPSLOCK:
      return AtKey::Code(kCapsLock);
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return AtKey::Code(kNumLock);
    case SDL_SCANCODE_SCROLLLOCK:
      return AtKey::Code(kScrollLock);
    // The pad keys give the same code whether Num Lock is on or off; choosing between digit and
    // cursor movement is left to the machine's side.
    case SDL_SCANCODE_KP_7:
      return AtKey::Code(kPad7);
    case SDL_SCANCODE_KP_8:
      return AtKey::Code(kPad8);
    case SDL_SCANCODE_KP_9:
      return AtKey::Code(kPad9);
    case SDL_SCANCODE_KP_MINUS:
      return AtKey::Code(kPadMinus);
    case SDL_SCANCODE_KP_4:
      return AtKey::Code(kPad4);
    case SDL_SCANCODE_KP_5:
      return AtKey::Code(kPad5);
    case SDL_SCANCODE_KP_6:
      return AtKey::Code(kPad6);
    case SDL_SCANCODE_KP_PLUS:
      return AtKey::Code(kPadPlus);
    case SDL_SCANCODE_KP_1:
      return AtKey::Code(kPad1);
    case SDL_SCANCODE_KP_2:
      return AtKey::Code(kPad2);
    case SDL_SCANCODE_KP_3:
      return AtKey::Code(kPad3);
    case SDL_SCANCODE_KP_0:
      return AtKey::Code(kPad0);
    case SDL_SCANCODE_KP_PERIOD:
      return AtKey::Code(kPadPeriod);
    case SDL_SCANCODE_NONUSBACKSLASH:
      // The extra ISO key beside left Shift has a code of its own, unlike the one above that
      // shares kBackslash.
      return AtKey::Code(kIntlBackslash);
    case SDL_SCANCODE_F11:
      return AtKey::Code(kF11);
    case SDL_SCANCODE_F12:
      return AtKey::Code(kF12);
    // The grey keys.
    case SDL_SCANCODE_KP_ENTER:
      return Grey(kPadEnter);
    case SDL_SCANCODE_RCTRL:
      return Grey(kRightCtrl);
    case SDL_SCANCODE_KP_DIVIDE:
      return Grey(kPadDivide);
    case SDL_SCANCODE_RALT:
      return Grey(kRightAlt);
    case SDL_SCANCODE_HOME:
      return Grey(kHome);
    case SDL_SCANCODE_UP:
      return Grey(kUp);
    case SDL_SCANCODE_PAGEUP:
      return Grey(kPageUp);
    case SDL_SCANCODE_LEFT:
      return Grey(kLeft);
    case SDL_SCANCODE_RIGHT:
      return Grey(kRight);
    case SDL_SCANCODE_END:
      return Grey(kEnd);
    case SDL_SCANCODE_DOWN:
      return Grey(kDown);
    case SDL_SCANCODE_PAGEDOWN:
      return Grey(kPageDown);
    case SDL_SCANCODE_INSERT:
      return Grey(kInsert);
    case SDL_SCANCODE_DELETE:
      return Grey(kDelete);
    case SDL_SCANCODE_LGUI:
      return Grey(kLeftWindows);
    case SDL_SCANCODE_RGUI:
      return Grey(kRightWindows);
    case SDL_SCANCODE_APPLICATION:
      return Grey(kMenu);
    case SDL_SCANCODE_PAUSE:
      // An AT keyboard sends a long sequence starting with E1 for Pause and a pair of E0 codes for
      // Print Screen. One code and a flag cannot describe either, so each has its own Kind.
      return {AtKey::Kind::Pause};
    case SDL_SCANCODE_PRINTSCREEN:
      return {AtKey::Kind::PrintScreen};
    default:
      // A default AtKey stands for a key without a case, such as F13.
      return {};
  }
}

}  // namespace

ScanBytes MakeBytes(SDL_Scancode key) { return host::common::MakeBytes(Lookup(key)); }
ScanBytes BreakBytes(SDL_Scancode key) { return host::common::BreakBytes(Lookup(key)); }
ScanBytes RepeatBytes(SDL_Scancode key) { return host::common::RepeatBytes(Lookup(key)); }

// The lambdas capture nothing, so they stay valid however long the result is kept.
host::common::KeyCodes SdlKeyCodes() {
  return {SDL_NUM_SCANCODES, [](int k) { return MakeBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return BreakBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return RepeatBytes(static_cast<SDL_Scancode>(k)); }};
}

}  // namespace host::sdl
