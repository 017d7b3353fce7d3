#pragma once
// The keyboard as the machine hears it: SDL's physical keys turned into the scan code set 1 bytes
// an AT keyboard sends, and that keyboard's typematic repeat.
#include <SDL_scancode.h>

#include <array>
#include <cstdint>

namespace sdlhost {

// The bytes of one key transition: at most six (Pause).
struct ScanBytes {
  std::array<uint8_t, 6> bytes{};
  uint8_t size = 0;

  bool empty() const { return size == 0; }
  const uint8_t* begin() const { return bytes.data(); }
  const uint8_t* end() const { return bytes.data() + size; }
  void Add(uint8_t b) { bytes[size++] = b; }
};

// What a key sends when pressed; empty for a key an AT keyboard does not have.
ScanBytes MakeBytes(SDL_Scancode key);
// What it sends when released: the make code with bit 7 set, behind the same E0 prefix. Pause
// sends nothing on release.
ScanBytes BreakBytes(SDL_Scancode key);
// What it sends for each typematic repeat: its make code again. Pause does not repeat.
ScanBytes RepeatBytes(SDL_Scancode key);

// The keyboard's own repeat of the last key pressed: first after 500 ms, then 10.9 times a
// second, until that key is released or another is pressed. Times are virtual nanoseconds.
class Typematic {
 public:
  static constexpr uint64_t kDelayNs = 500'000'000;
  static constexpr uint64_t kPeriodNs = 91'743'119;  // 1 s / 10.9

  void Press(SDL_Scancode key, uint64_t now);
  void Release(SDL_Scancode key);
  void ReleaseAll() { held_ = SDL_SCANCODE_UNKNOWN; }
  // The key to repeat now, if a repeat is due by `now`; at most one a call, so a host that was
  // away for a while does not get a burst (the real keyboard's buffer would overflow too).
  SDL_Scancode TakeDue(uint64_t now);
  // When the next repeat is due; UINT64_MAX when no key repeats.
  uint64_t NextDue() const { return held_ == SDL_SCANCODE_UNKNOWN ? UINT64_MAX : next_; }

 private:
  SDL_Scancode held_ = SDL_SCANCODE_UNKNOWN;
  uint64_t next_ = 0;
};

}  // namespace sdlhost
