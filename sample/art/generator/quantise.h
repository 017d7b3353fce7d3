#pragma once
// Turns a true-colour title scene into a 256-colour picture whose palette holds only values the
// 6-bit DAC shows exactly.
#include <cstdint>
#include <vector>

#include "canvas.h"
#include "util/png.h"

namespace art {

struct Indexed {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;
  std::vector<util::Rgb> palette;
};

// Median cut to at most `colours` entries, refined by a few rounds of k-means, then each pixel
// mapped to its nearest entry after a light ordered dither. Entries are 6-bit values widened to
// 8 bits, so a PNG of the result converts to the title's palette without rounding. The indices
// 249 and 250 are left unused: the packer has to spend three bytes on each of them.
Indexed Quantise(const Image& image, int colours);

}  // namespace art
