#pragma once
// Where the picture goes in the window, and back: pure arithmetic, no window needed.
#include <optional>
#include <string_view>

namespace host::sdl {

// The screen the mouse driver and the program think in.
inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 350;
// Size of the 4:3 picture at --scale 1: the 640 columns at a monitor's shape.
inline constexpr int kBaseWidth = 640;
inline constexpr int kBaseHeight = 480;

struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  int w = 0, h = 0;
  bool operator==(const Size&) const = default;
};

// The largest 4:3 rectangle centred in an area of outW x outH; the rest are black bars. Every
// native size (640x350, 320x200, 640x400) fills it whole, as a monitor stretches each mode to
// its tube.
Rect PlacePicture(int outW, int outH);

// A place in the window back on the 640x350 screen: letterbox and scale taken off. Outside the
// picture the place is clamped to the nearest edge, and `inside` is false.
struct ScreenPoint {
  int x = 0, y = 0;
  bool inside = false;
  bool operator==(const ScreenPoint&) const = default;
};
ScreenPoint WindowToScreen(const Rect& picture, int wx, int wy);

// How the native picture is brought to the placed rectangle.
enum class Filter {
  Sharp,    // whole-number pixel copies, then a smooth fit of the remainder
  Nearest,  // pixel copies all the way (uneven pixel sizes)
  Linear,   // a smooth stretch all the way (soft)
};
std::optional<Filter> ParseFilter(std::string_view name);

// The size of the intermediate picture for Filter::Sharp: the native size times the largest
// whole factor, in each direction, that does not exceed the placed rectangle (at least 1).
Size PrescaleSize(const Rect& picture, int nativeW, int nativeH);

// The initial window: kBase* times the largest whole scale that fits in the usable area, or
// `scale` when it is smaller; on a screen smaller than kBase*, the largest 4:3 window that fits.
// A window never opens larger than the screen, nor off it.
Size InitialWindowSize(std::optional<int> scale, int usableW, int usableH);

}  // namespace host::sdl
