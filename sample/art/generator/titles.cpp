/*
 * Paints two 320×200 title scenes procedurally, from gradients, noise and seeded random numbers.
 * Each scene works from back to front on a single Image, with later layers covering or brightening
 * earlier ones, so the order of the blocks is part of the picture. Lettering is rendered once into
 * a Placed mask, which Shadow, Outline and Fill then use in that order. The random draws come from
 * fixed seeds and are consumed in sequence, so adding or removing a draw changes what follows from
 * the same generator.
 */
#include "titles.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "letters.h"

namespace art {
namespace {

constexpr int kWidth = 320, kHeight = 200;
// A pixel of the 320×200 mode is 1.2 times as tall as it is wide on a 4:3 screen; round
// things are drawn 1.2 times wider in pixels than tall.
constexpr float kAspect = 1.2f;
constexpr float kPi = 3.14159265f;

// One colour of a gradient and its position; lists of stops must be in rising order of `at`.
struct Stop {
  float at;
  Colour colour;
};

// Needs at least one stop. Values outside the range take the nearest end's colour. The division is
// reached just when t lies above the previous stop and not above this one, so its divisor is
// positive.
Colour Gradient(const std::vector<Stop>& stops, float t) {
  if (t <= stops.front().at) return stops.front().colour;
  for (size_t i = 1; i < stops.size(); ++i)
    if (t <= stops[i].at)
      return Mix(stops[i - 1].colour, stops[i].colour,
                 (t - stops[i - 1].at) / (stops[i].at - stops[i - 1].at));
  return stops.back().colour;
}

// Lettering placed on an image: the mask's pixel (mx, my) lands on (x + mx, y + my).
struct Placed {
  Mask mask;
  int x = 0, y = 0;
  int scaleY = 1;
  // Callers also ask about pixels beyond the mask's border, where the answer has to be off for
  // edges to be found there.
  bool On(int mx, int my) const { return mask.At(mx, my); }
  // 0 at the capitals' top, 1 at the baseline.
  float CapPosition(int my) const {
    // The capitals are 7 font rows tall. At scaleY 8 that is 56 rows, running from 0.5/56 to
    // 55.5/56. Rows above the capitals give negative values and descenders give values over 1.
    return (my - kDisplayCapTop * scaleY + 0.5f) / (7.0f * scaleY);
  }
};

Placed Letter(std::string_view text, int scaleX, int scaleY, int centreX, int capTop,
              bool smooth = true, int weight = 0) {
  Placed p;
  p.mask = RenderText(text, {Face::Display, scaleX, scaleY, smooth, 1, weight});
  p.x = centreX - p.mask.width / 2;
  // Shifts the mask up by the rows above the capitals, so that capTop is where the letters visibly
  // begin rather than the top of the mask.
  p.y = capTop - kDisplayCapTop * scaleY;
  p.scaleY = scaleY;
  return p;
}

// Pixels within `radius` of the lettering but not on it.
void Outline(Image& image, const Placed& p, int radius, Colour c, float alpha = 1.0f) {
  // Starts outside the mask, because the rim of a letter touching the mask's border lies beyond
  // it.
  for (int my = -radius; my < p.mask.height + radius; ++my) {
    for (int mx = -radius; mx < p.mask.width + radius; ++mx) {
      if (p.On(mx, my)) continue;
      // The search stops at the first lettering pixel in reach, and each rim pixel is blended
      // once, so a partial alpha does not build up. The limit radius² + radius rounds the corners:
      // radius 1 includes the diagonal neighbour, while radius 2 includes (2, 1) but not (2, 2).
      bool near = false;
      for (int dy = -radius; dy <= radius && !near; ++dy)
        for (int dx = -radius; dx <= radius && !near; ++dx)
          near = dx * dx + dy * dy <= radius * radius + radius && p.On(mx + dx, my + dy);
      if (near) image.Blend(p.x + mx, p.y + my, c, alpha);
    }
  }
}

// Draws the whole displaced shape, including the part under the letters, so it must come before
// Fill.
void Shadow(Image& image, const Placed& p, int dx, int dy, Colour c, float alpha) {
  for (int my = 0; my < p.mask.height; ++my)
    for (int mx = 0; mx < p.mask.width; ++mx)
      if (p.On(mx, my)) image.Blend(p.x + mx + dx, p.y + my + dy, c, alpha);
}

// Fills the lettering with fill(my), lit along its upper-left edges and shaded along the
// lower-right ones.
void Fill(Image& image, const Placed& p, const std::function<Colour(int)>& fill,
          float bevel = 0.35f) {
  for (int my = 0; my < p.mask.height; ++my) {
    for (int mx = 0; mx < p.mask.width; ++mx) {
      if (!p.On(mx, my)) continue;
      // The colour depends on the row alone. A pixel on both kinds of edge, as in a stroke one
      // pixel wide, counts as lit because that test comes first. A bevel of 0 leaves the fill
      // colour unchanged on both.
      Colour c = fill(my);
      if (!p.On(mx - 1, my) || !p.On(mx, my - 1) || !p.On(mx - 1, my - 1))
        c = Mix(c, {1, 1, 1}, bevel);
      else if (!p.On(mx + 1, my) || !p.On(mx, my + 1) || !p.On(mx + 1, my + 1))
        c = c * (1 - bevel);
      image.Blend(p.x + mx, p.y + my, c, 1);
    }
  }
}

// A four-pointed glint.
void Sparkle(Image& image, int cx, int cy, int arm, float strength) {
  // Light is added rather than blended, so a glint brightens what is under it. With arm 2 the arms
  // carry about 0.52 and 0.17 of the strength, and step 5 of a longer arm lands 6 columns but 5
  // rows out.
  image.Add(cx, cy, Colour{1, 1, 1} * strength);
  for (int i = 1; i <= arm; ++i) {
    const float k = strength * std::pow(1.0f - static_cast<float>(i) / (arm + 1), 1.6f);
    const int ax = static_cast<int>(std::lround(i * kAspect));
    image.Add(cx + ax, cy, Colour{1, 1, 1} * k);
    image.Add(cx - ax, cy, Colour{1, 1, 1} * k);
    image.Add(cx, cy + i, Colour{1, 1, 1} * k);
    image.Add(cx, cy - i, Colour{1, 1, 1} * k);
  }
}

void Stars(Image& image, uint64_t seed, int count, int maxY, float bright) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const int x = rng.Int(kWidth);
    // The exponent crowds stars towards the top: a draw of 0.5 with maxY 140 gives row 56.
    const int y = static_cast<int>(std::pow(rng.Uniform(), 1.3f) * maxY);
    // Cubing keeps most stars dim, as a draw of 0.5 gives just 0.3. The next line dims them
    // further towards maxY, where 30% is left, as if in haze.
    float b = 0.2f + 0.8f * std::pow(rng.Uniform(), 3.0f);
    b *= bright * (1.0f - 0.7f * static_cast<float>(y) / maxY);
    const float tint = rng.Uniform();
    const Colour c = tint < 0.3f    ? Colour{0.75f, 0.85f, 1}
                     : tint < 0.45f ? Colour{1, 0.9f, 0.7f}
                                    : Colour{1, 1, 1};
    image.Add(x, y, c * b);
    // The brightest stars spill a little light on their four neighbours.
    if (b > 0.75f) {
      image.Add(x + 1, y, c * (b * 0.35f));
      image.Add(x - 1, y, c * (b * 0.35f));
      image.Add(x, y + 1, c * (b * 0.3f));
      image.Add(x, y - 1, c * (b * 0.3f));
    }
  }
}

// The chrome of the lettering: sky above the horizon line, sunset below it.
Colour Chrome(float t) {
  // The step from white at 0.50 to brown at 0.52 is about one pixel row in the cover's 56-row
  // capitals, so it reads as a hard horizon line.
  const std::vector<Stop> stops = {{0.00f, Hex(0x3050c0)}, {0.30f, Hex(0xa8d0ff)},
                                   {0.50f, Hex(0xffffff)}, {0.52f, Hex(0x4a1c08)},
                                   {0.75f, Hex(0xd87020)}, {1.00f, Hex(0xffe890)}};
  return Gradient(stops, t);
}

// Pine trees on the shore, snow on their branches' right-hand ends (the moon's side).
void Pine(Image& image, int cx, int baseY, int height, uint64_t seed) {
  // Works from the tip down, one row at a time, with t going from 0 at the tip to 1 at the base.
  Rng rng(seed);
  const Colour dark = Hex(0x04060e), snow = Hex(0x8898c0);
  const int top = baseY - height;
  for (int y = top; y <= baseY; ++y) {
    const float t = static_cast<float>(y - top) / height;
    // Tiers of branches: the half-width grows down each tier and steps back at the next.
    const float tier = std::fmod(t * 5.0f, 1.0f);
    // For a height of 74, halfway down, the tier position is 0.5 and the half-width about 10
    // pixels.
    float half = (2 + t * height * 0.32f) * (0.55f + 0.45f * tier) * kAspect * 0.8f;
    if (t > 0.92f) half = 1.2f;  // trunk
    // A fresh offset for each row roughens the outline; both sides move out or in together.
    const float jag = (rng.Uniform() - 0.5f) * 2.0f;
    for (int x = static_cast<int>(cx - half - jag); x <= static_cast<int>(cx + half + jag); ++x)
      image.Blend(x, y, dark, 1);
    // Snow goes on the row above, which is already painted. Going from the tip down keeps the dark
    // branches from covering it again.
    if (t < 0.92f && tier > 0.55f) {
      const int edge = static_cast<int>(cx + half + jag);
      image.Blend(edge, y - 1, snow, 0.9f);
      image.Blend(edge - 1, y - 1, snow, 0.6f);
    }
  }
}

}  // namespace

// The lake copies pixels from above the horizon, so the sky, aurora, moon and mountains must be
// finished before it, while the trees, banks and lettering come after and are not mirrored by it.
Image CoverScene() {
  Image img(kWidth, kHeight);
  constexpr int kHorizon = 150;

  // Night sky with a last violet glow above the hills.
  const std::vector<Stop> sky = {{0.00f, Hex(0x02040e)},
                                 {0.40f, Hex(0x0a143a)},
                                 {0.72f, Hex(0x1e2256)},
                                 {0.90f, Hex(0x4a2c66)},
                                 {1.00f, Hex(0x7a3c68)}};
  // Fills all rows. Those below the horizon take the last stop's colour until the lake overwrites
  // them.
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) img.At(x, y) = Gradient(sky, static_cast<float>(y) / kHorizon);
  Stars(img, 0x51A5, 300, 140, 1.0f);

  // Aurora: curtains brightest at their lower edge, fading upwards, in vertical rays.
  for (int x = 0; x < kWidth; ++x) {
    // The row of the curtain's lower edge: two sine waves of different length plus noise around
    // row 96.
    const float edge = 96 + 10 * std::sin(x * 0.021f + 0.5f) + 5 * std::sin(x * 0.063f + 2.0f) +
                       12 * (Fbm1(x * 0.02f, 11) - 0.5f);
    // Raising the noise to a power widens the contrast between rays, leaving narrow bright ones
    // between dim gaps. `band` varies much more slowly along x and dims whole stretches of the
    // curtain.
    const float rays = 0.15f + 1.5f * std::pow(Fbm1(x * 0.3f, 12, 3), 2.2f);
    const float band =
        0.25f + 0.75f * Smooth(std::clamp(Fbm1(x * 0.008f + 3, 13, 2) * 1.6f - 0.3f, 0.0f, 1.0f));
    for (int y = 0; y < kHorizon; ++y) {
      // h is the height above the lower edge. Light fades slowly upwards and fast downwards: 30
      // rows above and 2 rows below both leave about 0.37, if the extra glow near the edge is left
      // aside.
      const float h = edge - y;
      const float k =
          h >= 0 ? std::exp(-h / 30.0f) * (1 + 0.8f * std::exp(-h / 2.5f)) : std::exp(h / 2.0f);
      const Colour c = Mix(Hex(0x30ff90), Hex(0x9040e0), std::clamp(h / 70.0f, 0.0f, 1.0f));
      img.Add(x, y, c * (k * rays * band * 0.42f));
    }
  }

  // The moon, with its halo.
  constexpr float kMoonX = 276, kMoonY = 28, kMoonR = 11;
  // The loop covers the corner around the moon; beyond it the halo would add less than 0.01.
  for (int y = 0; y < 80; ++y) {
    for (int x = 200; x < kWidth; ++x) {
      // Dividing by the aspect makes the disc look round: a radius of 11 rows spans about 13
      // columns.
      const float dx = (x - kMoonX) / kAspect, dy = y - kMoonY;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d < kMoonR) {
        // Falls from 1 at the centre to 0 at the rim, darkening the edge like a sphere. The test d
        // < kMoonR keeps the root's argument positive.
        const float limb = std::sqrt(1 - (d / kMoonR) * (d / kMoonR));
        const float maria = Fbm2(x * 0.18f, y * 0.22f, 5, 3);
        const float k = (0.78f + 0.22f * limb) * (maria > 0.55f ? 0.82f : 1.0f);
        // The clamp fades the outermost pixel of the disc to smooth its edge.
        img.Blend(x, y, Colour{0.96f, 0.95f, 0.86f} * k, std::clamp(kMoonR - d, 0.0f, 1.0f));
      } else {
        img.Add(x, y, Colour{0.45f, 0.5f, 0.7f} * (0.35f * std::exp(-(d - kMoonR) / 11.0f)));
      }
    }
  }

  // A far range in haze, then the near mountains, lit from the moon's side.
  for (int x = 0; x < kWidth; ++x) {
    const float ridge = 122 + 22 * (Fbm1(x * 0.011f, 21, 5) - 0.5f) - 6 * std::sin(x * 0.013f + 1);
    for (int y = static_cast<int>(ridge); y < kHorizon; ++y) {
      const float depth = (y - ridge) / (kHorizon - ridge + 1);
      Colour c = Mix(Hex(0x48407a), Hex(0x241e4a), std::min(1.0f, depth * 3));
      // Blends the top pixel by how much of it the ridge covers. With the ridge at 118.3, row 118
      // gets 0.7 and row 119 full cover.
      img.Blend(x, y, c, std::clamp(y - ridge + 1, 0.0f, 1.0f));
    }
  }
  // A summit's column and row, and the steepness of its flanks. A larger slope gives a narrower
  // mountain.
  struct Peak {
    float x, top, slope;
  };
  const Peak peaks[] = {{36, 92, 0.95f}, {118, 110, 0.7f}, {196, 98, 0.9f}, {292, 112, 0.75f}};
  for (int x = 0; x < kWidth; ++x) {
    int owner = 0;
    float ridge = 1e9f;
    // Rows count downwards, so the smallest value is the highest flank, and its peak owns the
    // column. Ownership decides the lit side and the direction of the gullies, and is settled
    // before noise roughens the ridge.
    for (int i = 0; i < 4; ++i) {
      const float r = peaks[i].top + std::abs(x - peaks[i].x) * peaks[i].slope / kAspect;
      if (r < ridge) ridge = r, owner = i;
    }
    ridge += 34 * (Fbm1(x * 0.03f, 31, 5) - 0.5f) + 8 * (Fbm1(x * 0.2f, 32, 3) - 0.5f);
    const Peak& p = peaks[owner];
    const bool lit = x > p.x + 2 * (Noise2(x * 0.1f, 0, 33) - 0.5f);
    for (int y = static_cast<int>(ridge); y < kHorizon; ++y) {
      const float snowLine = 18 + 22 * Fbm2(x * 0.05f, y * 0.04f, 41);
      // More than 40 rows below the summit the snow cover is half as deep, so the lower slopes
      // show more rock.
      const bool snow = y - ridge < snowLine * (y - p.top < 40 ? 1.0f : 0.5f);
      // Gullies run down the faces, along the slope.
      const float along = x + (lit ? -1.0f : 1.0f) * (y - p.top) * kAspect / p.slope;
      // `along` stays constant when moving down the flank at its own slope, so the noise forms
      // streaks that follow the face instead of vertical stripes.
      const bool gully = Fbm2(along * 0.22f, y * 0.03f, 43, 2) > 0.62f;
      Colour c =
          snow ? (lit ? Hex(0xc8d4f0) : Hex(0x5a6496)) : (lit ? Hex(0x283058) : Hex(0x10142c));
      if (gully) c = c * (snow ? 0.7f : 0.75f);
      // Mist settles in the valleys.
      c = Mix(c, Hex(0x3a2e64), 0.65f * Smooth(std::clamp((y - 128) / 22.0f, 0.0f, 1.0f)));
      img.Blend(x, y, c, std::clamp(y - ridge + 1, 0.0f, 1.0f));
    }
  }

  // The frozen lake mirrors what stands above it, with a path of glints under the moon.
  for (int y = kHorizon; y < kHeight; ++y) {
    const float t = static_cast<float>(y - kHorizon) / (kHeight - kHorizon);
    for (int x = 0; x < kWidth; ++x) {
      // Shifts the reflection sideways by at most one pixel, varying quickly from row to row to
      // suggest ripples.
      const int wobble = static_cast<int>(std::lround(1.4f * std::sin(y * 1.3f + x * 0.04f)));
      const int sx = std::clamp(x + wobble, 0, kWidth - 1);
      // Row 150 mirrors row 149, and row 199 mirrors row 100. Reads stay above the horizon and
      // writes below it, so no reflected pixel is read back.
      const int sy = std::clamp(2 * kHorizon - 1 - y, 0, kHorizon - 1);
      // The reflection is dimmed and sinks further into dark blue towards the viewer, from 30% at
      // the far shore to nearly 75% at the bottom.
      Colour c = Mix(img.At(sx, sy) * 0.62f, Hex(0x0a1028), 0.3f + 0.45f * t);
      // Half the width of the moon's path, 3 pixels at the horizon and almost 18 on the last row.
      const float path = 3 + (y - kHorizon) * 0.3f;
      if (std::abs(x - kMoonX) < path && Noise2(x * 0.8f, y * 1.7f, 51) > 0.6f)
        c = c + Colour{0.55f, 0.55f, 0.48f} * (1 - std::abs(x - kMoonX) / path);
      if (Noise2(x * 0.03f, y * 2.1f, 52) > 0.8f) c = c + Colour{0.05f, 0.06f, 0.1f};
      img.At(x, y) = c;
    }
  }
  // A far shore of small firs along the horizon, and their reflections.
  Rng firs(0xF125);
  // The lake is already painted, so each fir draws its own reflection at half strength, with the
  // tip farthest from the shore. Row k = 0 is the tip, and the width grows with k.
  for (int i = 0; i < 150; ++i) {
    const int cx = firs.Int(kWidth);
    const int h = 3 + firs.Int(8);
    for (int k = 0; k < h; ++k) {
      const int half = static_cast<int>(k * 0.45f * kAspect);
      for (int x = cx - half; x <= cx + half; ++x) {
        img.Blend(x, kHorizon - h + k, Hex(0x070914), 1);
        img.Blend(x, kHorizon + h - k, Hex(0x070914), 0.5f);
      }
    }
  }
  for (int x = 0; x < kWidth; ++x) img.Blend(x, kHorizon, Hex(0x06081a), 0.7f);

  // Snowy banks and pines at both sides frame the picture.
  for (int y = 160; y < kHeight; ++y) {
    // The bank widens quickly at first and then more slowly, reaching about 61 columns at row 180.
    // On row 160 `left` is 0, so the division by it below is not reached.
    const float left = 92 * std::pow((y - 160) / 40.0f, 0.6f);
    // Before row 166 the base of the power would be negative, which has no real result. Using
    // kWidth there means no column passes the test and no bank is drawn.
    const float right = y < 166 ? kWidth : kWidth - 64 * std::pow((y - 166) / 34.0f, 0.7f);
    for (int x = 0; x < kWidth; ++x) {
      if (x < left) img.Blend(x, y, Hex(0xb0bce0) * (0.5f + 0.45f * x / left), 1);
      if (x > right) img.Blend(x, y, Hex(0xb0bce0) * 0.95f, 1);
    }
  }
  // Each tree stands lower than the previous one on its side, so later ones overlap it as nearer.
  Pine(img, 14, 186, 74, 1);
  Pine(img, 34, 190, 52, 2);
  Pine(img, 52, 194, 34, 3);
  Pine(img, 300, 188, 62, 4);
  Pine(img, 318, 192, 44, 5);

  // "LUMO": chrome letters with a shadow, a dark rim and two glints.
  const Placed logo = Letter("LUMO", 9, 8, kWidth / 2, 22, true, 5);
  Shadow(img, logo, 5, 5, Hex(0x000008), 0.6f);
  Outline(img, logo, 2, Hex(0x02020a));
  Fill(img, logo, [&](int my) { return Chrome(logo.CapPosition(my)); });
  // The 8s repeat the scaleY given to Letter and must change with it for the glints to stay on the
  // letters.
  Sparkle(img, logo.x + 4, logo.y + 2 * 8 + 3, 9, 0.9f);
  Sparkle(img, logo.x + logo.mask.width - 12, logo.y + 8 * 8, 6, 0.7f);

  const Placed line = Letter("magazyn dyskowy", 2, 2, kWidth / 2, 84);
  Shadow(img, line, 1, 1, Hex(0x000008), 0.8f);
  Outline(img, line, 1, Hex(0x05040c), 0.9f);
  Fill(
      img, line, [](int) { return Hex(0xffd890); }, 0.2f);

  const Placed issue = Letter("numer 1 · zima 1996", 2, 2, kWidth / 2, 172);
  Outline(img, issue, 1, Hex(0x02030a), 0.85f);
  Fill(
      img, issue, [&](int my) { return Mix(Hex(0xe8f0ff), Hex(0x90b0e8), issue.CapPosition(my)); },
      0.2f);
  return img;
}

// The sky stops at the horizon and the floor fills the rest, so together they must set all rows.
// Snow is drawn last and falls in front of the lettering.
Image IssueTitleScene() {
  Image img(kWidth, kHeight);
  constexpr int kHorizon = 132;

  const std::vector<Stop> sky = {{0.00f, Hex(0x000008)},
                                 {0.55f, Hex(0x0a0c30)},
                                 {0.85f, Hex(0x24164a)},
                                 {1.00f, Hex(0x5a2058)}};
  for (int y = 0; y < kHorizon; ++y)
    for (int x = 0; x < kWidth; ++x) img.At(x, y) = Gradient(sky, static_cast<float>(y) / kHorizon);
  Stars(img, 0x57A2, 260, kHorizon, 0.9f);

  // Copper bars behind the lettering.
  struct Bar {
    int y;
    Colour colour;
  };
  // Bars are 11 rows tall and 14 apart, which leaves 3 rows of sky between them.
  const Bar bars[] = {{34, Hex(0x40a0ff)},
                      {48, Hex(0xb050ff)},
                      {62, Hex(0xff8030)},
                      {76, Hex(0xffd040)},
                      {90, Hex(0x30d0c0)}};
  for (const Bar& bar : bars) {
    for (int r = 0; r < 11; ++r) {
      // A sine hump across the bar gives it a rounded, metallic look: about 0.07 on the outer rows
      // and 1 in the middle. Just the middle row passes 0.97 and gets the white highlight.
      const float k = std::pow(std::sin(kPi * (r + 0.5f) / 11), 1.4f);
      const Colour c = Mix(bar.colour * k, {1, 1, 1}, k > 0.97f ? 0.45f : 0.0f);
      for (int x = 0; x < kWidth; ++x) {
        // Fade the bars out towards the sides.
        const float side = 1 - std::pow(std::abs(x - 160) / 160.0f, 3.0f);
        // The opacity stays high over most of the width and drops near the sides: 0.78 in the
        // centre, 0.68 at column 80 and 0 at column 0.
        img.Blend(x, bar.y - 5 + r, c, 0.78f * side);
      }
    }
  }

  // An icy chequered floor running to the horizon, fogged in the distance.
  for (int y = kHorizon; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      float cover = 0;
      constexpr int kSub = 4;  // supersampled, or the far squares shimmer
      for (int sy = 0; sy < kSub; ++sy) {
        for (int sx = 0; sx < kSub; ++sx) {
          // Sampling at sub-pixel centres keeps py at 0.125 or more, so the division for z is
          // defined even on the horizon row.
          const float py = y + (sy + 0.5f) / kSub - kHorizon;
          const float px = x + (sx + 0.5f) / kSub - 160;
          // Depth is inverse to the distance below the horizon. Sixty rows down z is 1 and a
          // square is 12 columns wide; six rows down z is 10 and it is 1.2.
          const float z = 60.0f / py;
          const float u = px * z / kAspect / 10.0f, v = z * 2.2f;
          // floor is needed because u is negative left of the centre; plain truncation would join
          // the two squares around column 160 into one. The parity of the sum picks the colour.
          cover += (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) & 1;
        }
      }
      cover /= kSub * kSub;
      Colour c = Mix(Hex(0x040620), Hex(0x3a5eb0), cover);
      // Full haze on the horizon row, falling to about 0.37 nine rows further down.
      c = Mix(c, Hex(0x8a3a80), std::exp(-(y - kHorizon) / 9.0f));
      img.At(x, y) = c;
    }
  }
  // Must follow the floor, which would otherwise overwrite this glow on its first row.
  for (int x = 0; x < kWidth; ++x) img.Add(x, kHorizon, Colour{0.5f, 0.3f, 0.5f});

  // "NUMER 1" in ice, snow on its top edges and icicles under it.
  const Placed title = Letter("NUMER 1", 7, 6, kWidth / 2, 46, true, 3);
  Shadow(img, title, 4, 4, Hex(0x000006), 0.65f);
  Outline(img, title, 2, Hex(0x020410));
  const std::vector<Stop> ice = {
      {0.0f, Hex(0xffffff)}, {0.45f, Hex(0x90d8ff)}, {0.55f, Hex(0x3a78d0)}, {1.0f, Hex(0x9ad0ff)}};
  Fill(
      img, title, [&](int my) { return Gradient(ice, title.CapPosition(my)); }, 0.3f);
  Rng drip(0x1C1E);
  // Edges are looked up in the mask, not the image, so snow and icicles already drawn do not grow
  // more of their own.
  for (int mx = 0; mx < title.mask.width; ++mx) {
    for (int my = 0; my < title.mask.height; ++my) {
      if (!title.On(mx, my)) continue;
      // Holds for each upward-facing edge, inner ones such as the arms of an E included. The noise
      // follows the column, so the depth of snow changes gradually, and the topmost pixel is
      // tinted darker to round it off.
      if (!title.On(mx, my - 1)) {
        const int depth = 2 + static_cast<int>(2.5f * Noise1(mx * 0.25f, 61));
        for (int k = 1; k <= depth; ++k)
          img.Blend(title.x + mx, title.y + my - k, k == depth ? Hex(0xa8c0e8) : Hex(0xf4f8ff), 1);
      }
      // A number is drawn just for lower-edge pixels, so changing the text or its size changes
      // which icicles appear.
      if (!title.On(mx, my + 1) && drip.Uniform() < 0.22f) {
        const int length = 1 + drip.Int(6);
        // Icicles fade towards the tip: a length of 3 gives opacities 0.75, 0.5 and 0.25.
        for (int k = 1; k <= length; ++k)
          img.Blend(title.x + mx, title.y + my + k, Hex(0xc8ecff),
                    1 - static_cast<float>(k) / (length + 1));
      }
    }
  }

  const Placed season = Letter("zima 1996", 3, 3, kWidth / 2, 104);
  Shadow(img, season, 2, 2, Hex(0x000006), 0.7f);
  Outline(img, season, 1, Hex(0x080204));
  Fill(
      img, season,
      [&](int my) {
        return Gradient({{0, Hex(0xfff0a0)}, {1, Hex(0xe06018)}}, season.CapPosition(my));
      },
      0.25f);

  const Placed name = Letter("LUMO · magazyn dyskowy", 1, 1, kWidth / 2, 12, false);
  Fill(
      img, name, [](int) { return Hex(0xb8c4f0); }, 0.0f);

  // Falling snow in front of everything, nearer flakes larger.
  Rng snow(0x5110);
  // `near` sets both size and strength. Above 0.93 a flake is a small glint, above 0.75 a 2×2
  // block, and otherwise one pixel whose opacity grows with nearness, for example 0.65 at 0.5.
  for (int i = 0; i < 340; ++i) {
    const int x = snow.Int(kWidth), y = snow.Int(kHeight);
    const float near = snow.Uniform();
    if (near > 0.93f) {
      Sparkle(img, x, y, 2, 0.7f);
    } else if (near > 0.75f) {
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) img.Blend(x + dx, y + dy, Hex(0xe8f0ff), 0.75f);
    } else {
      img.Blend(x, y, Hex(0xd0dcff), 0.35f + near * 0.6f);
    }
  }
  return img;
}

}  // namespace art
