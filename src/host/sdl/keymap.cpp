#include "host/sdl/keymap.h"

namespace sdlhost {
namespace {

struct KeyCode {
  uint8_t code = 0;  // 0: the key is not on an AT keyboard
  bool extended = false;
};

// Set 1 make codes by physical key. The grey keys beside the main block and the right-hand
// modifiers share their codes with keypad or left-hand keys and are told apart by an E0 prefix.
KeyCode Lookup(SDL_Scancode key) {
  if (key >= SDL_SCANCODE_A && key <= SDL_SCANCODE_Z) {
    static constexpr uint8_t kLetters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                             0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                             0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    return {kLetters[key - SDL_SCANCODE_A]};
  }
  if (key >= SDL_SCANCODE_1 && key <= SDL_SCANCODE_0)  // 1..9 then 0: codes 02h..0Bh
    return {static_cast<uint8_t>(0x02 + (key - SDL_SCANCODE_1))};
  if (key >= SDL_SCANCODE_F1 && key <= SDL_SCANCODE_F10)
    return {static_cast<uint8_t>(0x3B + (key - SDL_SCANCODE_F1))};
  switch (key) {
    case SDL_SCANCODE_ESCAPE:
      return {0x01};
    case SDL_SCANCODE_MINUS:
      return {0x0C};
    case SDL_SCANCODE_EQUALS:
      return {0x0D};
    case SDL_SCANCODE_BACKSPACE:
      return {0x0E};
    case SDL_SCANCODE_TAB:
      return {0x0F};
    case SDL_SCANCODE_LEFTBRACKET:
      return {0x1A};
    case SDL_SCANCODE_RIGHTBRACKET:
      return {0x1B};
    case SDL_SCANCODE_RETURN:
      return {0x1C};
    case SDL_SCANCODE_LCTRL:
      return {0x1D};
    case SDL_SCANCODE_SEMICOLON:
      return {0x27};
    case SDL_SCANCODE_APOSTROPHE:
      return {0x28};
    case SDL_SCANCODE_GRAVE:
      return {0x29};
    case SDL_SCANCODE_LSHIFT:
      return {0x2A};
    case SDL_SCANCODE_BACKSLASH:
      return {0x2B};
    case SDL_SCANCODE_NONUSHASH:
      return {0x2B};  // same position on ISO keyboards
    case SDL_SCANCODE_COMMA:
      return {0x33};
    case SDL_SCANCODE_PERIOD:
      return {0x34};
    case SDL_SCANCODE_SLASH:
      return {0x35};
    case SDL_SCANCODE_RSHIFT:
      return {0x36};
    case SDL_SCANCODE_KP_MULTIPLY:
      return {0x37};
    case SDL_SCANCODE_LALT:
      return {0x38};
    case SDL_SCANCODE_SPACE:
      return {0x39};
    case SDL_SCANCODE_CAPSLOCK:
      return {0x3A};
    case SDL_SCANCODE_NUMLOCKCLEAR:
      return {0x45};
    case SDL_SCANCODE_SCROLLLOCK:
      return {0x46};
    case SDL_SCANCODE_KP_7:
      return {0x47};
    case SDL_SCANCODE_KP_8:
      return {0x48};
    case SDL_SCANCODE_KP_9:
      return {0x49};
    case SDL_SCANCODE_KP_MINUS:
      return {0x4A};
    case SDL_SCANCODE_KP_4:
      return {0x4B};
    case SDL_SCANCODE_KP_5:
      return {0x4C};
    case SDL_SCANCODE_KP_6:
      return {0x4D};
    case SDL_SCANCODE_KP_PLUS:
      return {0x4E};
    case SDL_SCANCODE_KP_1:
      return {0x4F};
    case SDL_SCANCODE_KP_2:
      return {0x50};
    case SDL_SCANCODE_KP_3:
      return {0x51};
    case SDL_SCANCODE_KP_0:
      return {0x52};
    case SDL_SCANCODE_KP_PERIOD:
      return {0x53};
    case SDL_SCANCODE_NONUSBACKSLASH:
      return {0x56};
    case SDL_SCANCODE_F11:
      return {0x57};
    case SDL_SCANCODE_F12:
      return {0x58};
    // The grey keys.
    case SDL_SCANCODE_KP_ENTER:
      return {0x1C, true};
    case SDL_SCANCODE_RCTRL:
      return {0x1D, true};
    case SDL_SCANCODE_KP_DIVIDE:
      return {0x35, true};
    case SDL_SCANCODE_RALT:
      return {0x38, true};
    case SDL_SCANCODE_HOME:
      return {0x47, true};
    case SDL_SCANCODE_UP:
      return {0x48, true};
    case SDL_SCANCODE_PAGEUP:
      return {0x49, true};
    case SDL_SCANCODE_LEFT:
      return {0x4B, true};
    case SDL_SCANCODE_RIGHT:
      return {0x4D, true};
    case SDL_SCANCODE_END:
      return {0x4F, true};
    case SDL_SCANCODE_DOWN:
      return {0x50, true};
    case SDL_SCANCODE_PAGEDOWN:
      return {0x51, true};
    case SDL_SCANCODE_INSERT:
      return {0x52, true};
    case SDL_SCANCODE_DELETE:
      return {0x53, true};
    case SDL_SCANCODE_LGUI:
      return {0x5B, true};
    case SDL_SCANCODE_RGUI:
      return {0x5C, true};
    case SDL_SCANCODE_APPLICATION:
      return {0x5D, true};
    default:
      return {};
  }
}

}  // namespace

ScanBytes MakeBytes(SDL_Scancode key) {
  ScanBytes out;
  if (key == SDL_SCANCODE_PAUSE) {  // a Ctrl+NumLock sequence behind E1, all sent at once
    for (uint8_t b : {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}) out.Add(b);
    return out;
  }
  if (key == SDL_SCANCODE_PRINTSCREEN) {  // a fake left shift, then the key
    for (uint8_t b : {0xE0, 0x2A, 0xE0, 0x37}) out.Add(b);
    return out;
  }
  KeyCode k = Lookup(key);
  if (k.code == 0) return out;
  if (k.extended) out.Add(0xE0);
  out.Add(k.code);
  return out;
}

ScanBytes BreakBytes(SDL_Scancode key) {
  ScanBytes out;
  if (key == SDL_SCANCODE_PAUSE) return out;
  if (key == SDL_SCANCODE_PRINTSCREEN) {
    for (uint8_t b : {0xE0, 0xB7, 0xE0, 0xAA}) out.Add(b);
    return out;
  }
  KeyCode k = Lookup(key);
  if (k.code == 0) return out;
  if (k.extended) out.Add(0xE0);
  out.Add(k.code | 0x80);
  return out;
}

ScanBytes RepeatBytes(SDL_Scancode key) {
  if (key == SDL_SCANCODE_PAUSE) return {};
  return MakeBytes(key);
}

hostcommon::KeyCodes SdlKeyCodes() {
  return {SDL_NUM_SCANCODES, [](int k) { return MakeBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return BreakBytes(static_cast<SDL_Scancode>(k)); },
          [](int k) { return RepeatBytes(static_cast<SDL_Scancode>(k)); }};
}

}  // namespace sdlhost
