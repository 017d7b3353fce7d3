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
  bool CursorShown() const { return cursor_ > 0; }

 private:
  static uint16_t Clamp(int v, int lo, int hi) {
    return static_cast<uint16_t>(v < lo ? lo : (v > hi ? hi : v));
  }
  int hostX_ = 320, hostY_ = 175;
  uint8_t buttons_ = 0;
  int minX_ = 0, maxX_ = 639, minY_ = 0, maxY_ = 349 + kLineBias;
  int cursor_ = 0;
};

}  // namespace pc
