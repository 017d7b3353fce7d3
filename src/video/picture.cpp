#include <algorithm>
#include <cstring>

#include "video/video_writer.h"

namespace video {

void FitFrame(const pc::Frame& frame, int scale, std::vector<uint8_t>& rgb) {
  // Written out rather than left to swscale: its point filter centres its samples, and the
  // pattern of lines must be the one documented, frame after frame.
  const int width = kStreamWidth * scale, height = kStreamHeight * scale;
  const size_t row = static_cast<size_t>(width) * 3;
  rgb.resize(row * height);
  if (frame.width <= 0 || frame.height <= 0) {
    std::fill(rgb.begin(), rgb.end(), 0);
    return;
  }
  std::vector<int> column(width);
  for (int x = 0; x < width; ++x) column[x] = (x / scale) * frame.width / kStreamWidth * 3;
  int previous = -1;
  for (int y = 0; y < height; ++y) {
    uint8_t* out = &rgb[row * y];
    int source = (y / scale) * frame.height / kStreamHeight;
    if (source == previous) {
      std::memcpy(out, out - row, row);
      continue;
    }
    previous = source;
    const uint8_t* in = frame.Pixel(0, source);
    if (frame.width == width) {
      std::memcpy(out, in, row);
      continue;
    }
    for (int x = 0; x < width; ++x) std::memcpy(out + x * 3, in + column[x], 3);
  }
}

}  // namespace video
