/*
 * Reduces a true-colour image to a small palette, working throughout in 6-bit channel values.
 * Quantise counts the distinct colours, MedianCut turns them into starting centres and Refine
 * moves those towards the colours they serve. The centres are then sorted by brightness, and only
 * after that are pixels mapped, because the output stores positions in that list. Dither is
 * applied in the mapping pass alone and does not influence the choice of palette.
 */
#include "quantise.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace art {
namespace {

using Six = std::array<int, 3>;  // 6-bit red, green, blue

// One distinct colour and the number of pixels that have it, so the clustering handles each colour
// once however large the image is.
struct Weighted {
  Six colour;
  int count;
};

int ToSix(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 63)); }

int Distance(const Six& a, const Six& b) {
  // Green counts most, blue least, as the eye sees them.
  const int dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  // A difference of 2 costs 16 in green, 12 in red and 8 in blue.
  return 3 * dr * dr + 4 * dg * dg + 2 * db * db;
}

// Boxes are index ranges that together cover `points`. Sorting inside one box leaves the others
// intact, so a split needs just a new boundary.
std::vector<Six> MedianCut(std::vector<Weighted> points, int colours) {
  struct Box {
    size_t begin, end;
  };
  std::vector<Box> boxes = {{0, points.size()}};
  // Returns the widest channel range in a box and stores that channel in `axis`; on a tie the
  // earlier channel wins.
  auto extent = [&](const Box& b, int& axis) {
    int best = -1;
    for (int c = 0; c < 3; ++c) {
      int lo = 63, hi = 0;
      for (size_t i = b.begin; i < b.end; ++i) {
        lo = std::min(lo, points[i].colour[c]);
        hi = std::max(hi, points[i].colour[c]);
      }
      if (hi - lo > best) best = hi - lo, axis = c;
    }
    return best;
  };
  while (static_cast<int>(boxes.size()) < colours) {
    // Split the box with the most pixels times its widest extent.
    int pick = -1, axis = 0;
    double score = 0;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].end - boxes[i].begin < 2) continue;
      int a = 0;
      const int e = extent(boxes[i], a);
      if (e == 0) continue;
      long long n = 0;
      for (size_t j = boxes[i].begin; j < boxes[i].end; ++j) n += points[j].count;
      // The pixel count enters as its square root, so large flat areas do not take all the splits.
      // Extent 10 with 100 pixels scores 100, while extent 4 with 400 pixels scores 80.
      const double s = static_cast<double>(e) * std::sqrt(static_cast<double>(n));
      if (s > score) score = s, pick = static_cast<int>(i), axis = a;
    }
    // No box can be split any more, so an image with few colours yields fewer centres than asked
    // for.
    if (pick < 0) break;
    Box b = boxes[pick];
    extent(b, axis);
    // Ties fall back to the whole colour. As the points are distinct, the order is fully
    // determined and the result repeatable.
    std::sort(points.begin() + b.begin, points.begin() + b.end,
              [axis](const Weighted& l, const Weighted& r) {
                return l.colour[axis] != r.colour[axis] ? l.colour[axis] < r.colour[axis]
                                                        : l.colour < r.colour;
              });
    long long total = 0, half = 0;
    for (size_t j = b.begin; j < b.end; ++j) total += points[j].count;
    size_t mid = b.begin;
    while (mid < b.end - 1 && half + points[mid].count <= total / 2) half += points[mid++].count;
    // Keeps both halves non-empty. With counts 5, 1, 1, 1 the half is 4, the loop stops at once,
    // and the clamp moves `mid` on to leave 5 alone in the first box.
    mid = std::clamp(mid, b.begin + 1, b.end - 1);
    boxes[pick] = {b.begin, mid};
    boxes.push_back({mid, b.end});
  }
  std::vector<Six> centres;
  for (const Box& b : boxes) {
    double sum[3] = {0, 0, 0}, n = 0;
    for (size_t j = b.begin; j < b.end; ++j) {
      for (int c = 0; c < 3; ++c)
        sum[c] += static_cast<double>(points[j].colour[c]) * points[j].count;
      n += points[j].count;
    }
    centres.push_back({static_cast<int>(std::lround(sum[0] / n)),
                       static_cast<int>(std::lround(sum[1] / n)),
                       static_cast<int>(std::lround(sum[2] / n))});
  }
  return centres;
}

// Needs at least one centre. On equal distance the lower index wins.
int Nearest(const std::vector<Six>& centres, const Six& c) {
  int best = 0, bestDistance = Distance(centres[0], c);
  for (size_t i = 1; i < centres.size(); ++i) {
    const int d = Distance(centres[i], c);
    if (d < bestDistance) bestDistance = d, best = static_cast<int>(i);
  }
  return best;
}

// Each round assigns all points to the centres as they stood, then moves each centre to the
// pixel-weighted mean of its points. A centre that attracted none stays where it is.
void Refine(const std::vector<Weighted>& points, std::vector<Six>& centres, int rounds) {
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
    for (const Weighted& p : points) {
      auto& s = sums[Nearest(centres, p.colour)];
      for (int c = 0; c < 3; ++c) s[c] += static_cast<double>(p.colour[c]) * p.count;
      s[3] += p.count;
    }
    for (size_t i = 0; i < centres.size(); ++i)
      if (sums[i][3] > 0)
        for (int c = 0; c < 3; ++c)
          centres[i][c] = static_cast<int>(std::lround(sums[i][c] / sums[i][3]));
  }
  // Rounding can make centres coincide; sorting puts equals side by side so that unique can drop
  // them, which may shorten the palette.
  std::sort(centres.begin(), centres.end());
  centres.erase(std::unique(centres.begin(), centres.end()), centres.end());
}

}  // namespace

Indexed Quantise(const Image& image, int colours) {
  // With at most 248 entries the highest index is 247, which keeps 249 and 250 free.
  colours = std::clamp(colours, 2, 248);
  std::map<Six, int> histogram;
  for (const Colour& p : image.pixels) ++histogram[{ToSix(p.r), ToSix(p.g), ToSix(p.b)}];
  std::vector<Weighted> points;
  for (const auto& [colour, count] : histogram) points.push_back({colour, count});

  std::vector<Six> centres = MedianCut(points, colours);
  Refine(points, centres, 6);
  // Darkest first, so that an editor finds black at 0.
  std::sort(centres.begin(), centres.end(), [](const Six& a, const Six& b) {
    const int la = 3 * a[0] + 6 * a[1] + a[2], lb = 3 * b[0] + 6 * b[1] + b[2];
    return la != lb ? la < lb : a < b;
  });

  Indexed out;
  out.width = image.width;
  out.height = image.height;
  out.pixels.resize(image.pixels.size());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Colour p = image.At(x, y);
      // Half a DAC step of ordered dither softens the bands of the long gradients.
      const float d = (Bayer4(x, y) - 7.5f) / 16.0f / 63.0f;
      // All three channels shift by the same amount, which changes brightness rather than hue. A
      // Bayer4 value of 0 shifts by about -0.47 of a step, one of 15 by +0.47.
      const Six c = {ToSix(p.r + d), ToSix(p.g + d), ToSix(p.b + d)};
      out.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(Nearest(centres, c));
    }
  }
  // Repeating the top two bits below the six spans the full range: 63 becomes 255 and 32 becomes
  // 130. Shifting right by two gives the 6-bit value back.
  for (const Six& c : centres)
    out.palette.push_back({static_cast<uint8_t>((c[0] << 2) | (c[0] >> 4)),
                           static_cast<uint8_t>((c[1] << 2) | (c[1] >> 4)),
                           static_cast<uint8_t>((c[2] << 2) | (c[2] >> 4))});
  return out;
}

}  // namespace art
