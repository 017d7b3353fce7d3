#pragma once
// Mock-ups of the reading screen made from the panel pictures, laid out as the reader lays them
// out (logo strip, two page frames, section headers, text, highlight, page bars), for judging
// the art without running the reader.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "canvas.h"
#include "panels.h"

namespace art {

struct ScreenParts {
  Palette palette;
  Canvas logo{640, 28};
  Canvas frame{320, 221};
  Canvas panel{640, 100};
  Canvas headers{320, 300};
  std::vector<uint8_t> font;  // 4096 bytes
};

// Writes menu.png (menu pages 0 and 1, the bar on page 0's first article), menu-5-6.png and
// article.png (a spread of text, the bars of a long article) into `dir`.
void WritePreviews(const ScreenParts& parts, const std::filesystem::path& dir);

}  // namespace art
