#pragma once
#include <cstdint>

namespace pc {

struct Regs;

// The mouse driver on interrupt 33h: functions 0 (reset), 2 (hide cursor), 3 (position and
// buttons), 7 and 8 (limits). The host gives an absolute place on the 640x350 screen; the
// driver's vertical coordinate is the screen line plus 100, so that the program, which draws its
// pointer 100 lines lower in its own units, puts the pointer's top row under the host's cursor.
class MouseDriver {
 public:
  static constexpr int kLineBias = 100;

  void Interrupt(Regs& regs);
  // Host side. Returns true when anything changed.
  bool Set(int x, int y, uint8_t buttons);

  uint16_t X() const { return Clamp(hostX_, minX_, maxX_); }
  uint16_t Y() const { return Clamp(hostY_ + kLineBias, minY_, maxY_); }
  uint8_t Buttons() const { return buttons_; }

  // Asked at each idle call of a waiting program, with whether input arrived since the last:
  // true when the program should go on at once because a poll since then found a button held.
  // A held button repeats without waiting for a retrace, which would make each repeated page
  // turn miss its first frame; once a frame at most, so that a button with nothing to do does
  // not keep the program spinning.
  bool HeldButtonGoesOn(uint64_t frame, bool inputArrived);

 private:
  static uint16_t Clamp(int v, int lo, int hi) {
    return static_cast<uint16_t>(v < lo ? lo : (v > hi ? hi : v));
  }
  int hostX_ = 320, hostY_ = 175;
  uint8_t buttons_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 349 + kLineBias;
  bool buttonReported_ = false;        // a poll since the last idle call found a button down
  uint64_t repeatFrame_ = UINT64_MAX;  // the frame of the last idle call a held button skipped
};

}  // namespace pc
