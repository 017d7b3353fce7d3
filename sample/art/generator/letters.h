#pragma once
// The sample issue's own lettering: two bitmap alphabets drawn here, pixel by pixel.
//
// - Display: a proportional 5×7 face with lower case, descenders and the Polish letters, on a
//   cell 11 rows high (rows 0..1 the accents of capitals, 2..8 the capitals, 9..10 the
//   descenders). Scaled up with its corners smoothed, it makes the big title lettering.
// - Tiny: 3×5 small capitals and digits for labels in the panels.
#include <cstdint>
#include <string_view>
#include <vector>

namespace art {

enum class Face { Display, Tiny };

// Which pixels the lettering covers.
struct Mask {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> on;  // 1 where covered

  bool At(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && on[static_cast<size_t>(y) * width + x];
  }
};

struct TextStyle {
  Face face = Face::Display;
  int scaleX = 1;  // each font pixel becomes scaleX × scaleY
  int scaleY = 1;
  bool smooth = false;  // cut convex corners and fill concave ones along 45° edges
  int spacing = 1;      // font pixels between letters
  int weight = 0;       // screen pixels each stroke is thickened by, towards the right
};

// Lettering of a UTF-8 string; a character the faces lack draws as a box. The mask is the full
// cell height (11 or 5 font rows) times the scale.
Mask RenderText(std::string_view utf8, const TextStyle& style);

// Row within a Display mask (in font rows) where the capitals begin; the baseline is 7 below.
inline constexpr int kDisplayCapTop = 2;
inline constexpr int kDisplayRows = 11;
inline constexpr int kTinyRows = 5;

}  // namespace art
