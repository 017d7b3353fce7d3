/*
 * Translates SDL's physical keys into the bytes of scan code set 1. Lookup is the single table: it
 * gives each key a plain code, a code with the E0 prefix, or a special kind, and the shared
 * hostcommon functions turn that into make, break or repeat bytes. SdlKeyCodes bundles the three
 * translations for the input feed. Since SDL scan codes name positions and not characters, the
 * user's keyboard layout has no influence.
 */
#include "host/sdl/keymap.h"

namespace sdlhost {
namespace {

using hostcommon::AtKey;
// Passes true as the second argument of AtKey::Code, which marks a grey key; the plain keys leave
// it out.
constexpr auto Grey = [](uint8_t code) { return AtKey::Code(code, true); };

// Set 1 make codes by physical key.
AtKey Lookup(SDL_Scancode key) {
  // SDL numbers the letters in alphabetical order, while set 1 numbers them along the keyboard
  // rows, so they need a table: Q is index 16 and gives 10h, the start of the top row.
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return AtKey::Code(kLetters[key - SDL_SCANCODE_A]);
  }
  // SDL puts 0 after 9, as the keyboard does, so one offset serves all ten: 0 gives 02h + 9 = 0Bh.
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0)  // 1..9 then 0: codes 02h..0Bh
    return AtKey::Code(static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1)));
  // Stops at F10, which gives 3Bh + 9 = 44h. The next code, 45h, belongs to Num Lock, so F11 and
  // F12 have their own cases below.
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
    return AtKey::Code(static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1)));
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return AtKey::Code(0x01);
    case SDL_SCANCODE_MINUS:
      return AtKey::Code(0x0C);
    case SDL_SCANCODE_EQUALS:
      return AtKey::Code(0x0D);
    case SDL_SCANCODE_BACKSPACE:
      return AtKey::Code(0x0E);
    case SDL_SCANCODE_TAB:
      return AtKey::Code(0x0F);
    case SDL_SCANCODE_LEFTBRACKET:
      return AtKey::Code(0x1A);
    case SDL_SCANCODE_RIGHTBRACKET:
      return AtKey::Code(0x1B);
    case SDL_SCANCODE_RETURN:
      return AtKey::Code(0x1C);
    case SDL_SCANCODE_LCTRL:
      return AtKey::Code(0x1D);
    case SDL_SCANCODE_SEMICOLON:
      return AtKey::Code(0x27);
    case SDL_SCANCODE_APOSTROPHE:
      return AtKey::Code(0x28);
    case SDL_SCANCODE_GRAVE:
      return AtKey::Code(0x29);
    case SDL_SCANCODE_LSHIFT:
      return AtKey::Code(0x2A);
    case SDL_SCANCODE_BACKSLASH:
      return AtKey::Code(0x2B);
    case SDL_SCANCODE_NONUSHASH:
      return AtKey::Code(0x2B);  // same position on ISO keyboards
    case SDL_SCANCODE_COMMA:
      return AtKey::Code(0x33);
    case SDL_SCANCODE_PERIOD:
      return AtKey::Code(0x34);
    case SDL_SCANCODE_SLASH:
      return AtKey::Code(0x35);
    case SDL_SCANCODE_RSHIFT:
      return AtKey::Code(0x36);
    case SDL_SCANCODE_KP_MULTIPLY:
      return AtKey::Code(0x37);
    case SDL_SCANCODE_LALT:
      return AtKey::Code(0x38);
    case SDL_SCANCODE_SPACE:
      return AtKey::Code(0x39);
    case SDL_SCANCODE_CAPSLOCK:
      return AtKey::Code(0x3A);
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return AtKey::Code(0x45);
    case SDL_SCANCODE_SCROLLLOCK:
      return AtKey::Code(0x46);
    // The numeric pad shares its codes with the grey cursor keys below; only the prefix tells them
    // apart. Pad 7 is 47h and Home is E0 47h, so swapping the two forms would confuse the keys.
    case SDL_SCANCODE_KP_7:
      return AtKey::Code(0x47);
    case SDL_SCANCODE_KP_8:
      return AtKey::Code(0x48);
    case SDL_SCANCODE_KP_9:
      return AtKey::Code(0x49);
    case SDL_SCANCODE_KP_MINUS:
      return AtKey::Code(0x4A);
    case SDL_SCANCODE_KP_4:
      return AtKey::Code(0x4B);
    case SDL_SCANCODE_KP_5:
      return AtKey::Code(0x4C);
    case SDL_SCANCODE_KP_6:
      return AtKey::Code(0x4D);
    case SDL_SCANCODE_KP_PLUS:
      return AtKey::Code(0x4E);
    case SDL_SCANCODE_KP_1:
      return AtKey::Code(0x4F);
    case SDL_SCANCODE_KP_2:
      return AtKey::Code(0x50);
    case SDL_SCANCODE_KP_3:
      return AtKey::Code(0x51);
    case SDL_SCANCODE_KP_0:
      return AtKey::Code(0x52);
    case SDL_SCANCODE_KP_PERIOD:
      return AtKey::Code(0x53);
    // The extra key of ISO keyboards, between left Shift and Z.
    case SDL_SCANCODE_NONUSBACKSLASH:
      return AtKey::Code(0x56);
    case SDL_SCANCODE_F11:
      return AtKey::Code(0x57);
    case SDL_SCANCODE_F12:
      return AtKey::Code(0x58);
    // The grey keys.
    case SDL_SCANCODE_KP_ENTER:
      // The prefix alone separates this from the main Enter key, which has the same 1Ch; right
      // Ctrl and right Alt pair with their left keys in the same way.
      return Grey(0x1C);
    case SDL_SCANCODE_RCTRL:
      return Grey(0x1D);
    case SDL_SCANCODE_KP_DIVIDE:
      return Grey(0x35);
    case SDL_SCANCODE_RALT:
      return Grey(0x38);
    case SDL_SCANCODE_HOME:
      return Grey(0x47);
    case SDL_SCANCODE_UP:
      return Grey(0x48);
    case SDL_SCANCODE_PAGEUP:
      return Grey(0x49);
    case SDL_SCANCODE_LEFT:
      return Grey(0x4B);
    case SDL_SCANCODE_RIGHT:
      return Grey(0x4D);
    case SDL_SCANCODE_END:
      return Grey(0x4F);
    case SDL_SCANCODE_DOWN:
      return Grey(0x50);
    case SDL_SCANCODE_PAGEDOWN:
      return Grey(0x51);
    case SDL_SCANCODE_INSERT:
      return Grey(0x52);
    case SDL_SCANCODE_DELETE:
      return Grey(0x53);
    case SDL_SCANCODE_LGUI:
      return Grey(0x5B);
    case SDL_SCANCODE_RGUI:
      return Grey(0x5C);
    case SDL_SCANCODE_APPLICATION:
      return Grey(0x5D);
    // Has a kind of its own because a code with a break and a repeat does not describe it: it
    // sends nothing on release and does not repeat.
    case SDL_SCANCODE_PAUSE:
      return {AtKey::Kind::Pause};
    case SDL_SCANCODE_PRINTSCREEN:
      return {AtKey::Kind::PrintScreen};
    default:
      // A default AtKey stands for a key without a code, and its byte lists come out empty.
      return {};
  }
}

}  // namespace

// All three go through Lookup, so a key added there gets matching press, release and repeat bytes
// at once.
ScanBytes MakeBytes(SDL_Scancode key) { return hostcommon::MakeBytes(Lookup(key)); }
ScanBytes BreakBytes(SDL_Scancode key) { return hostcommon::BreakBytes(Lookup(key)); }
ScanBytes RepeatBytes(SDL_Scancode key) { return hostcommon::RepeatBytes(Lookup(key)); }

// The lambdas capture nothing, so the result may outlive this call. They take plain ints and cast
// them back; SDL's scan codes lie below SDL_NUM_SCANCODES.
hostcommon::KeyCodes SdlKeyCodes() {
  return {SDL_NUM_SCANCODES, [](int k) { return MakeBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return BreakBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return RepeatBytes(static_cast<SDL_Scancode>(k)); }};
}

}  // namespace sdlhost
