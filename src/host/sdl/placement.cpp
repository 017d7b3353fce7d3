/*
 * Works out picture and window sizes in whole numbers. The rectangle from PlacePicture is what
 * WindowToScreen maps window places back through and what PrescaleSize takes its factors from.
 * Nothing is stored, so a resized window needs a fresh rectangle.
 */
#include "host/sdl/placement.h"

#include <algorithm>

namespace host::sdl {

Rect PlacePicture(int outW, int outH) {
  if (outW <= 0 || outH <= 0) return {};
  Rect r;
  if (static_cast<long>(outW) * 3 >= static_cast<long>(outH) * 4) {  // wider than 4:3
    r.h = outH;
    // For a height of 350, (2800 + 3) / 6 gives 467, from 466.67.
    r.w = std::min(outW, static_cast<int>((static_cast<long>(outH) * 8 + 3) / 6));  // round(h*4/3)
  } else {
    r.w = outW;
    r.h = std::min(outH, static_cast<int>((static_cast<long>(outW) * 6 + 4) / 8));  // round(w*3/4)
  }
  r.x = (outW - r.w) / 2;
  r.y = (outH - r.h) / 2;
  return r;
}

ScreenPoint WindowToScreen(const Rect& picture, int wx, int wy) {
  ScreenPoint p;
  if (picture.w <= 0 || picture.h <= 0) return p;
  p.inside = picture.Contains(wx, wy);
  int cx = std::clamp(wx - picture.x, 0, picture.w - 1);
  int cy = std::clamp(wy - picture.y, 0, picture.h - 1);
  // The screen pixel shown at the window pixel's centre, as the scaler samples it.
  p.x = static_cast<int>((2L * cx + 1) * kScreenWidth / (2L * picture.w));
  // In a picture 960 high the last row, 959, gives 1919 * 350 / 1920 = 349, so the clamped place
  // stays on the screen.
  p.y = static_cast<int>((2L * cy + 1) * kScreenHeight / (2L * picture.h));
  return p;
}

std::optional<Filter> ParseFilter(std::string_view name) {
  if (name == "sharp") return Filter::Sharp;
  if (name == "nearest") return Filter::Nearest;
  if (name == "linear") return Filter::Linear;
  return std::nullopt;
}

Size PrescaleSize(const Rect& picture, int nativeW, int nativeH) {
  if (nativeW <= 0 || nativeH <= 0) return {};
  // 320x200 placed at 1280x960 has factors 4 and 4, giving 1280x800.
  int fx = std::max(1, picture.w / nativeW);
  int fy = std::max(1, picture.h / nativeH);
  return {nativeW * fx, nativeH * fy};
}

Size InitialWindowSize(std::optional<int> scale, int usableW, int usableH) {
  int fits = 0;  // the largest whole scale whose window fits
  while (kBaseWidth * (fits + 1) <= usableW && kBaseHeight * (fits + 1) <= usableH) ++fits;
  // The floor of 160x120 below keeps PlacePicture from returning an empty rectangle for a zero or
  // negative area.
  if (fits == 0) {
    // A screen smaller than 640x480: the largest 4:3 window on it.
    const Rect r =
        PlacePicture(std::max(usableW, kBaseWidth / 4), std::max(usableH, kBaseHeight / 4));
    return {r.w, r.h};
  }
  // With room for 2, a scale of 5 becomes 2 and 0 becomes 1.
  const int n = scale ? std::clamp(*scale, 1, fits) : fits;
  return {kBaseWidth * n, kBaseHeight * n};
}

}  // namespace host::sdl
