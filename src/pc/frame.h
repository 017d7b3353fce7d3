#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

// One picture as the monitor shows it: native size, 8 bits a channel, RGB order.
struct Frame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3
  // Counts the renderings into this frame, so that a host can tell a new picture from the one
  // it already shows without comparing pixels. 0: unknown, compare.
  uint64_t serial = 0;

  void Resize(int w, int h) {
    width = w;
    height = h;
    rgb.assign(static_cast<size_t>(w) * h * 3, 0);
  }
  const uint8_t* Pixel(int x, int y) const {
    return &rgb[(static_cast<size_t>(y) * width + x) * 3];
  }
};

}  // namespace pc
