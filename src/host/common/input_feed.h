#pragma once
// Keys and mouse buttons as a host hands them to the machine: the bytes an AT keyboard sends, its
// typematic repeat, and presses that last at least as long as a person's.
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace pc {
class Machine;
}

namespace host::common {

// The scan code set 1 bytes of one key transition: at most six (Pause).
struct ScanBytes {
  std::array<uint8_t, 6> bytes{};
  uint8_t size = 0;

  bool empty() const { return size == 0; }
  const uint8_t* begin() const { return bytes.data(); }
  const uint8_t* end() const { return bytes.data() + size; }
  void Add(uint8_t b) { bytes[size++] = b; }
};

// A key of the AT keyboard: its set 1 make code, behind an E0 prefix for the grey keys beside the
// main block and the right-hand modifiers (which share their codes with keypad or left-hand
// keys). Pause and Print Screen send sequences of their own.
struct AtKey {
  enum class Kind : uint8_t { None, Plain, Pause, PrintScreen };
  Kind kind = Kind::None;  // None: not a key of the AT keyboard
  uint8_t code = 0;
  bool extended = false;

  static constexpr AtKey Code(uint8_t code, bool extended = false) {
    return {Kind::Plain, code, extended};
  }
};
ScanBytes MakeBytes(AtKey key);
// The make code with bit 7 set, behind the same prefix; nothing for Pause.
ScanBytes BreakBytes(AtKey key);
// The make code again; nothing for Pause, which does not repeat.
ScanBytes RepeatBytes(AtKey key);

// A host numbers its physical keys 1..count-1 (0: none) and says what each sends.
struct KeyCodes {
  int count = 0;
  ScanBytes (*make)(int key) = nullptr;     // empty for a key an AT keyboard does not have
  ScanBytes (*release)(int key) = nullptr;  // the make code with bit 7 set, behind its prefix
  ScanBytes (*repeat)(int key) = nullptr;   // empty for a key that does not repeat
};

// The keyboard's own repeat of the last key pressed: first after 500 ms, then 10.9 times a
// second, until that key is released or another is pressed. Times are virtual nanoseconds.
class Typematic {
 public:
  static constexpr uint64_t kDelayNs = 500'000'000;
  static constexpr uint64_t kPeriodNs = 91'743'119;  // 1 s / 10.9

  // `repeats`: whether the key repeats at all; one that does not still stops the old repeat.
  void Press(int key, bool repeats, uint64_t now);
  void Release(int key);
  void ReleaseAll() { held_ = 0; }
  // The key to repeat now (0: none), if a repeat is due by `now`; at most one a call, so a host
  // that was away for a while does not get a burst (the real keyboard's buffer would overflow).
  int TakeDue(uint64_t now);
  // When the next repeat is due; UINT64_MAX when no key repeats.
  uint64_t NextDue() const { return held_ == 0 ? UINT64_MAX : next_; }

 private:
  int held_ = 0;
  uint64_t next_ = 0;
};

// Presses go to the machine at once. A press shorter than a person's reaches the machine as
// kMinHoldNs long (as lumo-headless's script presses do): a program that looks at the keyboard
// and the buttons a few times a frame would otherwise miss a tap whose release follows at once
// (an input tool, a remote desktop, a browser's synthetic events). Releases keep their order,
// and every call hands over those due by its `now` before its own change.
class InputFeed {
 public:
  static constexpr uint64_t kMinHoldNs = 50'000'000;

  explicit InputFeed(KeyCodes codes);

  void KeyDown(pc::Machine& machine, int key, uint64_t now);
  void KeyUp(pc::Machine& machine, int key, uint64_t now);
  // `bit`: 1 left, 2 right.
  void Button(pc::Machine& machine, uint8_t bit, bool down, uint64_t now);
  // A position on the 640x350 screen.
  void MoveMouse(pc::Machine& machine, int x, int y, uint64_t now);
  // Everything held goes up (the host lost the keyboard, and releases made elsewhere would stay
  // down in the machine).
  void ReleaseAll(pc::Machine& machine, uint64_t now);
  // Hands over the releases and the repeat due by `now`; returns when the next one falls due
  // (UINT64_MAX: none).
  uint64_t Service(pc::Machine& machine, uint64_t now);

 private:
  struct PendingRelease {
    int key = 0;         // a key's break, or
    uint8_t button = 0;  // a mouse button's release
    uint64_t due = 0;
  };
  void Send(pc::Machine& machine, const ScanBytes& bytes);
  void FlushReleases(pc::Machine& machine, uint64_t now, bool all);
  // A release still waiting for this key or button goes first, with all before it.
  void FlushReleaseOf(pc::Machine& machine, int key, uint8_t button);
  bool Valid(int key) const { return key > 0 && key < codes_.count; }

  KeyCodes codes_;
  std::vector<bool> sent_;        // keys whose make code went to the machine
  std::vector<uint64_t> downAt_;  // when each key went down
  std::array<uint64_t, 3> buttonDownAt_{};
  std::deque<PendingRelease> releases_;
  Typematic typematic_;
  uint8_t buttons_ = 0;  // as the machine has been told
  int x_ = 320, y_ = 175;
};

}  // namespace host::common
