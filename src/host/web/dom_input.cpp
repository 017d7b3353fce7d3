/*
 * Translates browser input into the machine's terms with one key table and one scaling function. A
 * key's index in the table is its number: KeyNumber finds the index for a DOM code, and the
 * callbacks from WebKeyCodes turn that index back into an AtKey and then into bytes. The numbers
 * follow the order of the table, so they hold no meaning outside it. CanvasToScreen works apart
 * from the table, and nothing here keeps state between calls.
 */
#include "host/web/dom_input.h"

#include <algorithm>
#include <cmath>

namespace webhost {
namespace {

using hostcommon::AtKey;

struct Entry {
  std::string_view code;
  AtKey key;
};

constexpr AtKey C(uint8_t code) { return AtKey::Code(code); }
// The flag tells apart keys that share a code: Enter and NumpadEnter are both 0x1C, and only the
// second is grey.
constexpr AtKey Grey(uint8_t code) { return AtKey::Code(code, true); }

// Set 1 make codes by DOM code. Entry 0 stands for "no key".
constexpr Entry kKeys[] = {
    {"", {}},
    {"Escape", C(0x01)},       {"Digit1", C(0x02)},      {"Digit2", C(0x03)},
    {"Digit3", C(0x04)},       {"Digit4", C(0x05)},      {"Digit5", C(0x06)},
    {"Digit6", C(0x07)},       {"Digit7", C(0x08)},      {"Digit8", C(0x09)},
    {"Digit9", C(0x0A)},       {"Digit0", C(0x0B)},      {"Minus", C(0x0C)},
    {"Equal", C(0x0D)},        {"Backspace", C(0x0E)},   {"Tab", C(0x0F)},
    {"KeyQ", C(0x10)},         {"KeyW", C(0x11)},        {"KeyE", C(0x12)},
    {"KeyR", C(0x13)},         {"KeyT", C(0x14)},        {"KeyY", C(0x15)},
    {"KeyU", C(0x16)},         {"KeyI", C(0x17)},        {"KeyO", C(0x18)},
    {"KeyP", C(0x19)},         {"BracketLeft", C(0x1A)}, {"BracketRight", C(0x1B)},
    {"Enter", C(0x1C)},        {"ControlLeft", C(0x1D)}, {"KeyA", C(0x1E)},
    {"KeyS", C(0x1F)},         {"KeyD", C(0x20)},        {"KeyF", C(0x21)},
    {"KeyG", C(0x22)},         {"KeyH", C(0x23)},        {"KeyJ", C(0x24)},
    {"KeyK", C(0x25)},         {"KeyL", C(0x26)},        {"Semicolon", C(0x27)},
    {"Quote", C(0x28)},        {"Backquote", C(0x29)},   {"ShiftLeft", C(0x2A)},
    {"Backslash", C(0x2B)},    {"KeyZ", C(0x2C)},        {"KeyX", C(0x2D)},
    {"KeyC", C(0x2E)},         {"KeyV", C(0x2F)},        {"KeyB", C(0x30)},
    {"KeyN", C(0x31)},         {"KeyM", C(0x32)},        {"Comma", C(0x33)},
    {"Period", C(0x34)},       {"Slash", C(0x35)},       {"ShiftRight", C(0x36)},
    {"NumpadMultiply", C(0x37)}, {"AltLeft", C(0x38)},   {"Space", C(0x39)},
    {"CapsLock", C(0x3A)},     {"F1", C(0x3B)},          {"F2", C(0x3C)},
    {"F3", C(0x3D)},           {"F4", C(0x3E)},          {"F5", C(0x3F)},
    {"F6", C(0x40)},           {"F7", C(0x41)},          {"F8", C(0x42)},
    {"F9", C(0x43)},           {"F10", C(0x44)},         {"NumLock", C(0x45)},
    {"ScrollLock", C(0x46)},   {"Numpad7", C(0x47)},     {"Numpad8", C(0x48)},
    {"Numpad9", C(0x49)},      {"NumpadSubtract", C(0x4A)}, {"Numpad4", C(0x4B)},
    {"Numpad5", C(0x4C)},      {"Numpad6", C(0x4D)},     {"NumpadAdd", C(0x4E)},
    {"Numpad1", C(0x4F)},      {"Numpad2", C(0x50)},     {"Numpad3", C(0x51)},
    {"Numpad0", C(0x52)},      {"NumpadDecimal", C(0x53)}, {"IntlBackslash", C(0x56)},
    {"F11", C(0x57)},          {"F12", C(0x58)},
    // The grey keys.
    {"NumpadEnter", Grey(0x1C)}, {"ControlRight", Grey(0x1D)}, {"NumpadDivide", Grey(0x35)},
    {"AltRight", Grey(0x38)},  {"Home", Grey(0x47)},     {"ArrowUp", Grey(0x48)},
    {"PageUp", Grey(0x49)},    {"ArrowLeft", Grey(0x4B)}, {"ArrowRight", Grey(0x4D)},
    {"End", Grey(0x4F)},       {"ArrowDown", Grey(0x50)}, {"PageDown", Grey(0x51)},
    {"Insert", Grey(0x52)},    {"Delete", Grey(0x53)},   {"MetaLeft", Grey(0x5B)},
    {"MetaRight", Grey(0x5C)}, {"ContextMenu", Grey(0x5D)},
    {"Pause", {AtKey::Kind::Pause}}, {"PrintScreen", {AtKey::Kind::PrintScreen}},
};
// Entry 0 is counted, so real key numbers run from 1 to kCount - 1.
constexpr int kCount = static_cast<int>(std::size(kKeys));

// Zero, negative and too large numbers give the same empty key as entry 0, so a callback cannot
// read outside the table.
AtKey At(int key) { return key > 0 && key < kCount ? kKeys[key].key : AtKey{}; }

}  // namespace

int KeyNumber(std::string_view code) {
  if (code.empty()) return 0;
  // Starts at 1 so that entry 0 is not a match; a code the table lacks falls through to 0, which
  // At maps to the empty key.
  for (int i = 1; i < kCount; ++i)
    if (kKeys[i].code == code) return i;
  return 0;
}

hostcommon::KeyCodes WebKeyCodes() {
  // The callbacks capture nothing and look the key up anew by its number, so the result depends on
  // no object's lifetime.
  return {kCount, [](int k) { return hostcommon::MakeBytes(At(k)); },
          [](int k) { return hostcommon::BreakBytes(At(k)); },
          [](int k) { return hostcommon::RepeatBytes(At(k)); }};
}

ScreenPoint CanvasToScreen(double x, double y, double w, double h) {
  // Scales one axis: on a canvas 1280 wide, x = 1279.5 gives 639.75 and so pixel 639, while x =
  // 1280 gives 640 and is held to 639.
  auto map = [](double v, double size, int pixels) {
    // Written as a negation so that a NaN size is caught along with zero and negative ones. A NaN
    // position would pass through the clamp and make the cast to int undefined.
    if (!(size > 0) || !std::isfinite(v)) return 0;
    double p = std::floor(v * pixels / size);
    // Clamped while still a double, because converting a value beyond int's range is undefined.
    return static_cast<int>(std::clamp(p, 0.0, pixels - 1.0));
  };
  // The axes scale separately, so a canvas shown stretched still maps corner to corner.
  return {map(x, w, 640), map(y, h, 350)};
}

}  // namespace webhost
