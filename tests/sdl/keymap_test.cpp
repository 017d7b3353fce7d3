#if LUMO_HAVE_SDL
#include "host/sdl/keymap.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace host::sdl {
namespace {

using Bytes = std::vector<uint8_t>;
Bytes ToVector(const ScanBytes& s) { return Bytes(s.begin(), s.end()); }

struct KeyCase {
  SDL_Scancode key;
  Bytes make;
  Bytes brk;
};

TEST(KeyMap, SendsTheBytesOfAnAtKeyboard) {
  const KeyCase cases[] = {
      {SDL_SCANCODE_ESCAPE, {0x01}, {0x81}},
      {SDL_SCANCODE_1, {0x02}, {0x82}},
      {SDL_SCANCODE_0, {0x0B}, {0x8B}},
      {SDL_SCANCODE_BACKSPACE, {0x0E}, {0x8E}},
      {SDL_SCANCODE_Q, {0x10}, {0x90}},
      {SDL_SCANCODE_A, {0x1E}, {0x9E}},
      {SDL_SCANCODE_M, {0x32}, {0xB2}},
      {SDL_SCANCODE_Z, {0x2C}, {0xAC}},
      {SDL_SCANCODE_RETURN, {0x1C}, {0x9C}},
      {SDL_SCANCODE_SPACE, {0x39}, {0xB9}},
      {SDL_SCANCODE_LCTRL, {0x1D}, {0x9D}},
      {SDL_SCANCODE_LSHIFT, {0x2A}, {0xAA}},
      {SDL_SCANCODE_RSHIFT, {0x36}, {0xB6}},
      {SDL_SCANCODE_LALT, {0x38}, {0xB8}},
      {SDL_SCANCODE_F1, {0x3B}, {0xBB}},
      {SDL_SCANCODE_F10, {0x44}, {0xC4}},
      {SDL_SCANCODE_F11, {0x57}, {0xD7}},
      {SDL_SCANCODE_F12, {0x58}, {0xD8}},
      {SDL_SCANCODE_KP_7, {0x47}, {0xC7}},
      {SDL_SCANCODE_KP_8, {0x48}, {0xC8}},
      {SDL_SCANCODE_KP_2, {0x50}, {0xD0}},
      {SDL_SCANCODE_KP_PERIOD, {0x53}, {0xD3}},
      {SDL_SCANCODE_KP_MULTIPLY, {0x37}, {0xB7}},
      // The grey keys: the keypad's or the left-hand key's code behind E0.
      {SDL_SCANCODE_UP, {0xE0, 0x48}, {0xE0, 0xC8}},
      {SDL_SCANCODE_DOWN, {0xE0, 0x50}, {0xE0, 0xD0}},
      {SDL_SCANCODE_LEFT, {0xE0, 0x4B}, {0xE0, 0xCB}},
      {SDL_SCANCODE_RIGHT, {0xE0, 0x4D}, {0xE0, 0xCD}},
      {SDL_SCANCODE_HOME, {0xE0, 0x47}, {0xE0, 0xC7}},
      {SDL_SCANCODE_END, {0xE0, 0x4F}, {0xE0, 0xCF}},
      {SDL_SCANCODE_PAGEUP, {0xE0, 0x49}, {0xE0, 0xC9}},
      {SDL_SCANCODE_PAGEDOWN, {0xE0, 0x51}, {0xE0, 0xD1}},
      {SDL_SCANCODE_INSERT, {0xE0, 0x52}, {0xE0, 0xD2}},
      {SDL_SCANCODE_DELETE, {0xE0, 0x53}, {0xE0, 0xD3}},
      {SDL_SCANCODE_KP_ENTER, {0xE0, 0x1C}, {0xE0, 0x9C}},
      {SDL_SCANCODE_KP_DIVIDE, {0xE0, 0x35}, {0xE0, 0xB5}},
      {SDL_SCANCODE_RCTRL, {0xE0, 0x1D}, {0xE0, 0x9D}},
      {SDL_SCANCODE_RALT, {0xE0, 0x38}, {0xE0, 0xB8}},
      {SDL_SCANCODE_PRINTSCREEN, {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {SDL_SCANCODE_PAUSE, {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
      // Keys an AT keyboard does not have send nothing.
      {SDL_SCANCODE_F13, {}, {}},
      {SDL_SCANCODE_VOLUMEUP, {}, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.key));
    EXPECT_EQ(ToVector(MakeBytes(c.key)), c.make);
    EXPECT_EQ(ToVector(BreakBytes(c.key)), c.brk);
  }
}

// Over every key SDL knows: a release is the press with bit 7 set behind the same prefix, and
// no two keys press alike (a slip in the table shows up as a clash).
TEST(KeyMap, EveryKeyBreaksAsItMakesAndNoTwoKeysClash) {
  std::map<int, SDL_Scancode> seen;  // make bytes packed into one number
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    auto key = static_cast<SDL_Scancode>(k);
    if (key == SDL_SCANCODE_PAUSE || key == SDL_SCANCODE_PRINTSCREEN) continue;
    Bytes make = ToVector(MakeBytes(key)), brk = ToVector(BreakBytes(key));
    SCOPED_TRACE(SDL_GetScancodeName(key));
    ASSERT_EQ(make.size(), brk.size());
    if (make.empty()) continue;
    EXPECT_EQ(ToVector(RepeatBytes(key)), make);
    ASSERT_LE(make.size(), 2u);
    if (make.size() == 2) {
      EXPECT_EQ(make[0], 0xE0);
      EXPECT_EQ(brk[0], 0xE0);
    }
    EXPECT_LT(make.back(), 0x80);
    EXPECT_EQ(brk.back(), make.back() | 0x80);
    // The ISO key beside Enter sits where the US backslash is.
    if (key == SDL_SCANCODE_NONUSHASH) continue;
    auto [it, fresh] = seen.emplace(make.size() == 2 ? 0xE000 | make[1] : make[0], key);
    EXPECT_TRUE(fresh) << "same bytes as " << SDL_GetScancodeName(it->second);
  }
  EXPECT_GT(seen.size(), 95u);
}

}  // namespace
}  // namespace host::sdl
#endif
