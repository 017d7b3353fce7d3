/*
 * Paints the 16-colour pictures of the reading screen: the page frame, the six section headers,
 * the logo strip and the bottom panel, along with the palette they share. Each picture starts as a
 * plain canvas and is built from back to front, so later calls cover earlier ones and the order of
 * drawing is part of the design. The section headers begin as copies of the top of the page frame,
 * which keeps their borders in line with it. Lettering is first rendered to a mask, then placed
 * and inked. Scattered details come from generators with fixed seeds, so adding or removing one
 * random draw moves everything drawn after it from the same generator.
 */
#include "panels.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <tuple>

#include "letters.h"

namespace art {
namespace {

// A pixel of the 640×350 mode is 1/0.729 times as tall as it is wide on a 4:3 screen.
constexpr float kAspect = 0.729f;
constexpr float kPi = 3.14159265f;

// The screen's picture of one page frame: 219 lines, MainArea lines 27..245. The frame entry
// holds 221 rows because the reader skips its rows 200 and 201.
constexpr int kFrameLines = 219;
// Where the reader puts the text of a page, in frame lines and slot pixels.
constexpr int kTextTop = 9, kTextBottom = 212, kTextLeft = 8, kTextRight = 311;

// Each component runs from 0 to 63; Widen turns it into the 8-bit value that goes into the files.
struct Entry {
  uint8_t r, g, b;  // 6-bit
  const char* use;
};

// The position in this table is the colour number stored in the pictures, so rows can't be
// reordered. Entries 0 and 3 look the same but remain separate numbers.
constexpr Entry kEntries[kColours] = {
    {7, 9, 20, "shown as colour 3 (the reader copies entry 3 here)"},
    {48, 48, 55, "text (the reader fixes it at 48 48 55 in 6 bits)"},
    {3, 4, 11, "page ground behind the text"},
    {7, 9, 20, "screen ground; fills most pictures"},
    {14, 7, 2, "bar trough, dark end of the bar ramp"},
    {34, 16, 3, "menu highlight, bar ramp"},
    {52, 30, 6, "bar ramp, gold"},
    {63, 52, 22, "bar ramp peak, bright gold"},
    {11, 15, 30, "blue"},
    {18, 24, 42, "steel: the frames' face"},
    {28, 36, 54, "sky: the frames' lit edges"},
    {44, 50, 62, "frost"},
    {22, 12, 34, "violet"},
    {5, 19, 26, "dark teal"},
    {12, 40, 44, "teal"},
    {63, 63, 63, "mouse pointer"},
};

// Repeating the top two bits at the bottom makes the range reach full white: 63 becomes 252 | 3 =
// 255, and 48 becomes 192 | 3 = 195. Shifting right by two gives the 6-bit value back.
uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// Lettering on a canvas: shadow first, then the rim, then the letters' own colours.
struct Letters {
  Mask mask;
  int x = 0, y = 0;
  int scaleY = 1;
  bool On(int mx, int my) const { return mask.At(mx, my); }
  // Height within the capitals, 0 at their top and 1 at the baseline, taken at the middle of the
  // pixel. With scaleY 3, mask row 6 gives 0.5 / 21 and row 26 gives 20.5 / 21. Accents come out
  // below 0 and descenders above 1.
  float CapPosition(int my) const {
    return (my - kDisplayCapTop * scaleY + 0.5f) / (7.0f * scaleY);
  }
};

Letters Place(std::string_view text, const TextStyle& style, int x, int capTop) {
  Letters l;
  l.mask = RenderText(text, style);
  l.x = x;
  l.y = style.face == Face::Display ? capTop - kDisplayCapTop * style.scaleY : capTop;
  l.scaleY = style.scaleY;
  return l;
}

// The ink function gets mask coordinates, not canvas ones. A rim or shadow of -1 leaves that layer
// out.
void Draw(Canvas& c, const Letters& l, const std::function<uint8_t(int, int)>& ink, int rim = -1,
          int shadow = -1, int shadowX = 1, int shadowY = 1) {
  if (shadow >= 0)
    for (int my = 0; my < l.mask.height; ++my)
      for (int mx = 0; mx < l.mask.width; ++mx)
        if (l.On(mx, my))
          c.Set(l.x + mx + shadowX, l.y + my + shadowY, static_cast<uint8_t>(shadow));
  // The loop goes one pixel past the mask on every side so that strokes touching its edge get a
  // rim too; At answers false out there. Only the four direct neighbours count, so the rim doesn't
  // fill diagonal corners.
  if (rim >= 0)
    for (int my = -1; my <= l.mask.height; ++my)
      for (int mx = -1; mx <= l.mask.width; ++mx)
        if (!l.On(mx, my) &&
            (l.On(mx - 1, my) || l.On(mx + 1, my) || l.On(mx, my - 1) || l.On(mx, my + 1)))
          c.Set(l.x + mx, l.y + my, static_cast<uint8_t>(rim));
  for (int my = 0; my < l.mask.height; ++my)
    for (int mx = 0; mx < l.mask.width; ++mx)
      if (l.On(mx, my)) c.Set(l.x + mx, l.y + my, ink(mx, my));
}

// Gold lettering: bright at the top edge, the bar ramp down the letters.
std::function<uint8_t(int, int)> Gold(const Letters& l) {
  // The returned function keeps a reference to l, so the Letters must outlive it and stay
  // unchanged until the drawing is done.
  return [&l](int mx, int my) -> uint8_t {
    // A covered pixel with nothing above it or nothing to its left is an edge facing the light.
    if (!l.On(mx, my - 1) || !l.On(mx - 1, my)) return kFrost;
    const int x = l.x + mx, y = l.y + my;
    // The dither takes canvas coordinates while the ramp takes the height within the letter, so
    // the dot pattern doesn't depend on where the mask begins.
    return DitherRamp(x, y, {kAmber3, kAmber3, kAmber2, kAmber1, kAmber0}, l.CapPosition(my));
  };
}

// Draws the four edges only and leaves the inside alone. The dark edges start one pixel in, so the
// top right and bottom left corners go to the dark and light lines that reach them last.
void Raised(Canvas& c, int x0, int y0, int x1, int y1) {
  c.HLine(x0, x1, y0, kSky);
  c.VLine(x0, y0, y1, kSky);
  c.HLine(x0 + 1, x1, y1, kBlue);
  c.VLine(x1, y0 + 1, y1, kBlue);
}

// A sunken box: its top and left edges in shadow, its bottom and right edges lit.
void Sunken(Canvas& c, int x0, int y0, int x1, int y1, uint8_t inside) {
  // The fill covers the whole rectangle, edges included, so it has to come before the four lines.
  c.Fill(x0, y0, x1, y1, inside);
  c.HLine(x0, x1, y0, kPage);
  c.VLine(x0, y0, y1, kPage);
  c.HLine(x0 + 1, x1, y1, kSky);
  c.VLine(x1, y0 + 1, y1, kSky);
}

// Count is the number of tries, not of stars: a spot that free refuses is skipped without another
// try. Both corners of the box are included.
void StarField(Canvas& c, int x0, int y0, int x1, int y1, int count, uint64_t seed,
               const std::function<bool(int, int)>& free) {
  Rng rng(seed);
  for (int i = 0; i < count; ++i) {
    const int x = x0 + rng.Int(x1 - x0 + 1), y = y0 + rng.Int(y1 - y0 + 1);
    // A refused spot uses up two random numbers and an accepted one three, so a change to free
    // also moves the stars that follow.
    if (!free(x, y)) continue;
    const float b = rng.Uniform();
    c.Set(x, y, b > 0.85f ? kFrost : b > 0.5f ? kSky : kSteel);
    // The brightest stars get a cross of four dimmer pixels. These aren't checked with free, which
    // is why the callers that pass a hill line keep a small margin above it.
    if (b > 0.96f) {
      c.Set(x - 1, y, kSteel);
      c.Set(x + 1, y, kSteel);
      c.Set(x, y - 1, kBlue);
      c.Set(x, y + 1, kBlue);
    }
  }
}

// Builds the frame from the outside in, each fill leaving a border of the one before. The page
// ground ends up at x 6..313, the same columns the header scenes fill.
Canvas FrameLines() {
  Canvas f(320, kFrameLines, kBase);
  const int bottom = kFrameLines - 1;  // the last line stays colour 0, as the reader expects
  // Outer rim, raised steel face, then a gold inner rim around the dark page.
  f.Fill(1, 1, 318, bottom - 1, kPage);
  f.Fill(2, 2, 317, bottom - 2, kSteel);
  f.HLine(2, 316, 2, kSky);
  f.VLine(2, 2, bottom - 3, kSky);
  f.HLine(3, 317, bottom - 2, kBlue);
  f.VLine(317, 3, bottom - 2, kBlue);
  f.Fill(5, 4, 314, bottom - 4, kAmber1);
  // The gold outline is dark at the top and left and bright at the bottom and right, the reverse
  // of the steel face, so the page looks sunk into it.
  f.HLine(5, 314, 4, kAmber0);
  f.VLine(5, 4, bottom - 4, kAmber0);
  f.HLine(6, 314, bottom - 4, kAmber2);
  f.VLine(314, 5, bottom - 4, kAmber2);
  // Leaves just one pixel of the gold fill showing on each side.
  f.Fill(6, 5, 313, bottom - 5, kPage);
  // Rounded outer corners.
  for (int x : {1, 318})
    for (int y : {1, bottom - 1}) f.Set(x, y, kBase);
  f.Set(2, 2, kPage);
  f.Set(317, 2, kPage);
  f.Set(2, bottom - 2, kPage);
  f.Set(317, bottom - 2, kPage);
  // Gold studs in the face's corners.
  for (int x : {3, 315})
    for (int y : {3, bottom - 4}) {
      f.Set(x, y, kAmber3);
      f.Set(x + 1, y, kAmber2);
      f.Set(x, y + 1, kAmber2);
      f.Set(x + 1, y + 1, kAmber0);
    }
  f.HLine(0, 319, bottom, kAsBase);
  return f;
}

// ---- section header scenes, drawn inside x 6..313, y 5..45 ----

constexpr int kSceneLeft = 6, kSceneRight = 313, kSceneTop = 5, kSceneBottom = 45;

void NightScene(Canvas& c) {
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x)
      c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kBlue, kViolet}, (y - kSceneTop) / 42.0f));
  // Snowy hills on the right, lit from the left.
  auto hill = [](int x) {
    // Gives the line of the hilltop at column x. Lines count downwards, so a smaller result is a
    // higher hill.
    return 30 + 8 * std::sin((x - 150) * 0.025f) + 4 * (Fbm1(x * 0.05f, 71, 3) - 0.5f) * 2;
  };
  StarField(c, kSceneLeft, kSceneTop, kSceneRight, kSceneBottom, 130, 81,
            [&](int x, int y) { return y < hill(x) - 1; });
  for (int x = kSceneLeft; x <= kSceneRight; ++x) {
    const int top = static_cast<int>(hill(x));
    for (int y = top; y <= kSceneBottom; ++y) {
      const bool lit = hill(x + 2) > hill(x - 2);
      c.Set(x, y,
            y == top ? kFrost
                     : DitherRamp(x, y, {lit ? kSky : kSteel, kBlue, kBase}, (y - top) / 12.0f));
    }
  }
  // A crescent moon.
  const float mx = 272, my = 16, r = 8;
  // The crescent is what lies inside one circle but outside a second one, shifted 4 pixels right
  // and 2 lines up. Scaling only the horizontal distance by kAspect makes it round on the screen:
  // a radius of 8 lines spans about 11 pixels each way.
  for (int y = 5; y < 30; ++y)
    for (int x = 250; x < 300; ++x) {
      const float d = std::hypot((x - mx) * kAspect, y - my);
      const float e = std::hypot((x - mx - 4) * kAspect, y - my + 2);
      if (d < r && e >= r - 1)
        c.Set(x, y, d > r - 1.2f ? kAmber3 : kAmber3);
      else if (d < r + 2 && d >= r && e >= r)
        c.Set(x, y, Dither(x, y, c.At(x, y), kBlue, 0.5f));
    }
}

void SunsetScene(Canvas& c) {
  const int horizon = 33;
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x) {
      if (y < horizon)
        c.Set(x, y,
              DitherRamp(x, y, {kPage, kViolet, kAmber0, kAmber1, kAmber2},
                         (y - kSceneTop) / static_cast<float>(horizon - kSceneTop)));
      else
        c.Set(x, y, DitherRamp(x, y, {kBlue, kBase, kPage}, (y - horizon) / 12.0f));
    }
  // A low sun, cut by the bands of the old posters.
  const float sx = 250, sy = horizon, r = 22;
  for (int y = kSceneTop; y < horizon; ++y) {
    // Cuts out single lines at 22 and 26, then the pair 29 and 30, so the gaps widen towards the
    // horizon.
    const bool gap = y > 18 && ((y - 18) % 4 == 0 || (y > 26 && (y - 18) % 4 == 3));
    for (int x = 200; x < 300; ++x) {
      // The centre lies on the horizon and the loop stops above it, so only the upper half of the
      // disc is drawn.
      const float d = std::hypot((x - sx) * kAspect, y - sy);
      if (d < r && !gap)
        c.Set(x, y, DitherRamp(x, y, {kAmber3, kAmber2, kAmber1}, (y - 11) / 22.0f));
    }
  }
  // Its path on the water.
  for (int y = horizon + 1; y <= kSceneBottom; ++y) {
    const int half = 16 - (y - horizon);
    for (int x = 250 - half * 2; x <= 250 + half * 2; ++x)
      if ((x + y * 3) % 5 < 3 && y % 2 == 0) c.Set(x, y, (y - horizon) < 5 ? kAmber2 : kAmber1);
  }
  c.HLine(kSceneLeft, kSceneRight, horizon, kAmber1);
}

// Thin copper bars, bent like a sine scroller's, across the whole header.
void CopperBars(Canvas& c) {
  struct Bar {
    int top;
    std::vector<uint8_t> ramp;
  };
  const Bar bars[] = {
      {8, {kBlue, kSteel, kSky, kSteel, kBlue}},
      {19, {kTealDark, kTeal, kFrost, kTeal, kTealDark}},
      {31, {kViolet, kSteel, kSky, kSteel, kViolet}},
  };
  for (const Bar& b : bars) {
    for (size_t r = 0; r < b.ramp.size(); ++r)
      for (int x = kSceneLeft; x <= kSceneRight; ++x) {
        const int y = b.top + static_cast<int>(r) +
                      static_cast<int>(std::lround(3 * std::sin(x * 0.025f + b.top * 0.3f)));
        if (y >= kSceneTop && y <= kSceneBottom) c.Set(x, y, b.ramp[r]);
      }
  }
}

void EqualiserScene(Canvas& c) {
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x)
      c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kTealDark}, (y - kSceneTop) / 40.0f));
  CopperBars(c);
  // Spectrum bars, five pixels wide with a gap, gold at the bottom, frost at the peaks.
  Rng rng(91);
  for (int bx = 228; bx + 5 <= kSceneRight - 4; bx += 7) {
    // The smooth noise keeps neighbouring bars at similar heights, and the random part roughens
    // them.
    const float k = 0.35f + 0.6f * Fbm1(bx * 0.05f, 93, 2) + 0.15f * rng.Uniform();
    const int height = std::min(36, static_cast<int>(k * 36));
    for (int y = kSceneBottom - height; y <= kSceneBottom; ++y) {
      // Two lines are lit and one is skipped, counting from the bottom: 45 and 44 are drawn, 43
      // lets the background through.
      if ((kSceneBottom - y) % 3 == 2) continue;  // LED segments
      // Measured against the full 36 lines rather than this bar's height, so a colour always sits
      // at the same level: frost starts 29 lines up and short bars never reach it.
      const float t = static_cast<float>(kSceneBottom - y) / 36;
      const uint8_t ink = t > 0.8f ? kFrost : t > 0.55f ? kAmber3 : t > 0.3f ? kAmber2 : kAmber1;
      c.Fill(bx, y, bx + 4, y, ink);
    }
    c.Fill(bx, kSceneBottom - height - 3, bx + 4, kSceneBottom - height - 3, kSky);
  }
}

void GridScene(Canvas& c) {
  const int horizon = 22;
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x) {
      if (y <= horizon)
        c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kViolet, kAmber1}, (y - kSceneTop) / 17.0f));
      else
        c.Set(x, y, kPage);
    }
  // Floor lines towards the horizon and across it, denser in the distance.
  for (int y = horizon + 1; y <= kSceneBottom; ++y) {
    // Floor lines every so far in depth: wide apart near, merging into a haze far away.
    const float z = 40.0f / (y - horizon), zNext = 40.0f / (y - horizon + 1);
    // The first three lines below the horizon would each hold several floor lines, so they are
    // filled with one dark tone.
    if (y - horizon < 4)
      c.HLine(kSceneLeft, kSceneRight, y, kTealDark);
    else if (static_cast<int>(z / 0.5f) != static_cast<int>(zNext / 0.5f))
      c.HLine(kSceneLeft, kSceneRight, y, kTeal);
    for (int k = -24; k <= 24; ++k) {
      // The lines fan out from the middle of the horizon, about 1 pixel apart just below it and 24
      // apart on the last row. Most of them leave the picture near the bottom, but the far rows
      // need them to fill the width.
      const int x = static_cast<int>(std::lround(160 + k * 24.0f * (y - horizon) / 23.0f));
      if (x >= kSceneLeft && x <= kSceneRight) c.Set(x, y, kTeal);
    }
  }
  c.HLine(kSceneLeft, kSceneRight, horizon, kAmber2);
  // A chrome ball resting on the floor.
  const float bx = 262, by = 26, r = 12;
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = 220; x < 310; ++x) {
      const float dx = (x - bx) * kAspect, dy = y - by;
      const float d = std::hypot(dx, dy);
      if (d >= r) continue;
      // Brightness is the position along the diagonal, 0.5 at the centre. It goes slightly past 0
      // and 1 at the rim, to about 1.2 at the upper left.
      const float light = (-dx - dy) / r * 0.5f + 0.5f;  // from the upper left
      const float lower = dy > 0 ? 1 : 0;
      // The lower half takes the floor's teal and the upper half the sky's blue and steel, which
      // makes the ball look like a mirror.
      c.Set(x, y,
            lower ? DitherRamp(x, y, {kTeal, kTealDark, kBlue}, dy / r * 0.6f + (1 - light) * 0.4f)
                  : DitherRamp(x, y, {kBlue, kSteel, kSky, kFrost}, light));
    }
}

// Both far edges are included, so the envelope covers w + 1 by h + 1 pixels.
void Envelope(Canvas& c, int x0, int y0, int w, int h) {
  c.Fill(x0, y0, x0 + w, y0 + h, kFrost);
  c.HLine(x0, x0 + w, y0, kSteel);
  c.HLine(x0, x0 + w, y0 + h, kBlue);
  c.VLine(x0, y0, y0 + h, kSteel);
  c.VLine(x0 + w, y0, y0 + h, kBlue);
  // The flap's two edges meet in the middle.
  for (int x = 1; x < w; ++x) {
    // Multiplying before dividing keeps the slope in whole numbers. For w 24 and h 12, x 12 gives
    // 12 * 10 * 2 / 24 / 2 + 1 = 6, the middle of the envelope.
    const int y = y0 + (x <= w / 2 ? x : w - x) * (h - 2) * 2 / w / 2 + 1;
    c.Set(x0 + x, y, kSteel);
  }
  c.Fill(x0 + w - 4, y0 + 2, x0 + w - 2, y0 + 3, kAmber2);  // the stamp
}

void MailScene(Canvas& c) {
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x)
      c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kBlue, kViolet}, (y - kSceneTop) / 44.0f));
  StarField(c, kSceneLeft, kSceneTop, kSceneRight, kSceneBottom, 60, 171,
            [](int, int) { return true; });
  // Dotted flight paths from the left, each ending at a letter.
  struct Letter {
    int x, y, w, h;
    float bend;
  };
  // Listed from right to left: a later path stops before it reaches an envelope already drawn, and
  // a later envelope covers the dots of earlier paths behind it.
  const Letter letters[] = {{276, 10, 24, 12, 5}, {236, 27, 17, 9, -4}, {206, 12, 12, 7, 3}};
  for (const Letter& l : letters) {
    for (int x = kSceneLeft; x < l.x; x += 3) {
      const float t = static_cast<float>(x - kSceneLeft) / (l.x - kSceneLeft);
      const int y = static_cast<int>(
          std::lround(l.y + l.h / 2 + 14 * (1 - t) + l.bend * std::sin(t * kPi * 2)));
      c.Set(x, y, t > 0.6f ? kSky : kSteel);
    }
    Envelope(c, l.x, l.y, l.w, l.h);
  }
}

void Snowflake(Canvas& c, float cx, float cy, float radius, uint8_t ink) {
  for (int arm = 0; arm < 6; ++arm) {
    // The extra 30 degrees make two of the six arms point straight up and down.
    const float a = arm * kPi / 3 + kPi / 6;
    auto line = [&](float x0, float y0, float x1, float y1) {
      // Two steps per unit leave no holes, even after the horizontal stretch by 1 / kAspect. The
      // added 1 keeps the division below from dividing by zero on a very short line.
      const int steps = static_cast<int>(std::max(std::abs(x1 - x0), std::abs(y1 - y0)) * 2) + 1;
      for (int i = 0; i <= steps; ++i) {
        const float t = static_cast<float>(i) / steps;
        c.Set(static_cast<int>(std::lround((x0 + (x1 - x0) * t) / kAspect + cx)),
              static_cast<int>(std::lround(y0 + (y1 - y0) * t + cy)), ink);
      }
    };
    const float ex = std::cos(a) * radius, ey = std::sin(a) * radius;
    line(0, 0, ex, ey);
    for (float f : {0.45f, 0.72f}) {
      // The twigs get shorter towards the tip: for radius 15 they are 6.3 long at 45% of the arm
      // and about 3.5 at 72%.
      const float bx = ex * f, by = ey * f, len = radius * (1.05f - f) * 0.7f;
      for (float side : {-1.0f, 1.0f}) {
        const float b = a + side * kPi / 3.2f;
        line(bx, by, bx + std::cos(b) * len, by + std::sin(b) * len);
      }
    }
  }
}

void SnowScene(Canvas& c) {
  for (int y = kSceneTop; y <= kSceneBottom; ++y)
    for (int x = kSceneLeft; x <= kSceneRight; ++x)
      c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kBlue, kSteel}, (y - kSceneTop) / 44.0f));
  Rng rng(101);
  for (int i = 0; i < 170; ++i) {
    const int x = kSceneLeft + rng.Int(kSceneRight - kSceneLeft + 1);
    const int y = kSceneTop + rng.Int(kSceneBottom - kSceneTop + 1);
    c.Set(x, y, rng.Uniform() > 0.6f ? kFrost : kSky);
  }
  Snowflake(c, 212, 20, 10, kSteel);
  Snowflake(c, 284, 26, 15, kFrost);
  Snowflake(c, 246, 38, 6, kSky);
}

}  // namespace

Palette IssuePalette() {
  Palette p{};
  for (int i = 0; i < kColours; ++i)
    p[i] = {Widen(kEntries[i].r), Widen(kEntries[i].g), Widen(kEntries[i].b)};
  return p;
}

std::string PaletteText() {
  std::string out =
      "# The sample issue's 16 colours, entry 0 first, as 8-bit red green blue.\n"
      "# Made by lumo-art; every value is a 6-bit DAC value widened, so it converts exactly.\n"
      "\n";
  const Palette p = IssuePalette();
  for (int i = 0; i < kColours; ++i) {
    // The fixed part of a line takes 22 characters with its line end, so a note may have up to
    // 137; snprintf would cut a longer one and lose the line end.
    char line[160];
    std::snprintf(line, sizeof line, "%3d %3d %3d    # %2d  %s\n", p[i][0], p[i][1], p[i][2], i,
                  kEntries[i].use);
    out += line;
  }
  return out;
}

Canvas PageFrame() {
  const Canvas lines = FrameLines();
  Canvas f(320, 221, kBase);
  for (int y = 0; y < 221; ++y) {
    // Rows 200 and 201 never reach the screen; they repeat row 199.
    const int from = y < 200 ? y : y < 202 ? 199 : y - 2;
    for (int x = 0; x < 320; ++x) f.Set(x, y, lines.At(x, from));
  }
  return f;
}

// Stacks six headers of 50 rows each, picture i starting at row 50 * i. A page missing from
// pageNames is treated as having an empty name.
Canvas SectionHeaders(const std::vector<std::string>& pageNames) {
  const Canvas frame = FrameLines();
  Canvas all(320, 300, kBase);
  using Scene = void (*)(Canvas&);
  // By picture: pages 0, 1, 3, 5, 4, 6 (opening, culture, games, letters, scene and music, fun).
  const Scene scenes[6] = {NightScene, SunsetScene,    GridScene,
                           MailScene,  EqualiserScene, SnowScene};
  for (int i = 0; i < 6; ++i) {
    Canvas h(320, 50, kBase);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 320; ++x) h.Set(x, y, frame.At(x, y));
    scenes[i](h);
    // A gold rule under the scene leads into the page.
    h.HLine(kSceneLeft, kSceneRight, 46, kAmber2);
    h.HLine(kSceneLeft, kSceneRight, 47, kAmber0);
    const int page = kSectionPage[i];
    const std::string name = page < static_cast<int>(pageNames.size()) ? pageNames[page] : "";
    // The name as big as fits: 4×3 font pixels, smaller for a long name.
    Letters l;
    for (auto [sx, sy, top] : {std::tuple{4, 3, 13}, {3, 3, 13}, {3, 2, 17}, {2, 2, 17}}) {
      l = Place(name, {Face::Display, sx, sy, true, 1}, 18, top);
      if (l.mask.width <= 216) break;  // leaves the right of the header to the picture
    }
    Draw(h, l, Gold(l), kPage, kPage, 2, 2);
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 320; ++x) all.Set(x, 50 * i + y, h.At(x, y));
  }
  return all;
}

Canvas LogoStrip() {
  Canvas c(640, 28, kBase);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 640; ++x) c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kBlue}, y / 22.0f));
  StarField(c, 0, 0, 639, 21, 90, 111, [](int, int) { return true; });
  // A gold trim above the pages.
  const uint8_t trim[] = {kAmber2, kAmber3, kAmber1, kPage};
  for (int i = 0; i < 4; ++i) c.HLine(0, 639, 23 + i, trim[i]);
  c.HLine(0, 639, 27, kPage);  // never shown

  const Letters logo = Place("LUMO", {Face::Display, 5, 3, true, 1, 2}, 14, 1);
  Draw(c, logo, Gold(logo), kPage, kPage, 3, 1);
  const Letters what = Place("magazyn dyskowy", {Face::Display, 2, 1, false, 1}, 148, 8);
  Draw(
      c, what, [](int, int) -> uint8_t { return kSky; }, kPage);
  const Letters issue = Place("numer 1 · zima 1996", {Face::Display, 2, 1, false, 1}, 0, 8);
  // The text is rendered once to learn its width, then a copy is moved so that it ends just before
  // column 626.
  Letters right = issue;
  right.x = 626 - issue.mask.width;
  Draw(
      c, right, [](int, int) -> uint8_t { return kAmber2; }, kPage);
  Snowflake(c, 330, 10, 7, kSteel);
  return c;
}

Canvas BottomPanel() {
  Canvas c(640, 100, kBase);
  // Raised steel surround.
  c.Fill(1, 0, 638, 98, kPage);
  c.Fill(2, 1, 637, 97, kSteel);
  Raised(c, 2, 1, 637, 97);
  c.Fill(5, 4, 634, 94, kBase);
  c.HLine(5, 634, 4, kAmber0);
  c.VLine(5, 4, 94, kAmber0);
  c.HLine(6, 634, 94, kAmber2);
  c.VLine(634, 5, 94, kAmber2);
  c.Fill(6, 5, 633, 93, kBase);

  // The page bars' instrument: two troughs, cell k at x 48 + 4k, lines 15..22 and 26..33.
  Sunken(c, 10, 8, 237, 40, kBlue);
  for (int top : {15, 26}) {
    // Each trough is 180 pixels wide, 45 cells of 4, and 8 lines high. The edges around it are
    // drawn one pixel outside, so the cells stay clear.
    c.Fill(48, top, 227, top + 7, kAmber0);
    c.HLine(47, 228, top - 1, kPage);
    c.VLine(47, top - 1, top + 8, kPage);
    c.HLine(48, 228, top + 8, kSteel);
    c.VLine(228, top, top + 8, kSteel);
  }
  for (int k = 0; k <= 45; k += 5) {
    const int x = 48 + 4 * k;
    // A tick stands at every fifth cell, one line longer at every tenth, at x 48, 68, 88 and so on
    // up to 228, the trough's far end.
    c.VLine(x, k % 10 == 0 ? 10 : 11, 12, kSky);
    c.VLine(x, 36, k % 10 == 0 ? 38 : 37, kSky);
  }
  const TextStyle tiny{Face::Tiny, 1, 1, false, 1};
  for (auto [word, top] : {std::pair<const char*, int>{"razem", 17}, {"strona", 28}}) {
    Letters l = Place(word, tiny, 0, top);
    // Right-aligned, with the last pixel column at 42, clear of the trough edge at 47.
    l.x = 43 - l.mask.width;
    Draw(c, l, [](int, int) -> uint8_t { return kFrost; });
  }

  // How to use the reader, in the tiny face.
  Sunken(c, 244, 8, 350, 40, kPage);
  const struct {
    const char* keys;
    const char* what;
  } hints[] = {{"← →", "kartki"}, {"enter", "czytaj"}, {"esc", "wstecz"}};
  for (int i = 0; i < 3; ++i) {
    const int y = 13 + 9 * i;
    Draw(c, Place(hints[i].keys, tiny, 254, y), [](int, int) -> uint8_t { return kAmber3; });
    Draw(c, Place(hints[i].what, tiny, 300, y), [](int, int) -> uint8_t { return kSky; });
  }

  // The magazine's name at the right.
  Sunken(c, 357, 8, 629, 40, kPage);
  StarField(c, 358, 9, 628, 39, 50, 131, [](int, int) { return true; });
  const Letters logo = Place("LUMO", {Face::Display, 4, 3, true, 1, 2}, 368, 13);
  Draw(c, logo, Gold(logo), kBase, kBase, 2, 1);
  const Letters what = Place("magazyn dyskowy", {Face::Display, 2, 1, false, 1}, 0, 15);
  Letters whatRight = what;
  whatRight.x = 620 - what.mask.width;
  Draw(
      c, whatRight, [](int, int) -> uint8_t { return kSky; }, kPage);
  const Letters line = Place("numer 1 · zima 1996", tiny, 0, 28);
  Letters lineRight = line;
  lineRight.x = 620 - line.mask.width;
  Draw(c, lineRight, [](int, int) -> uint8_t { return kAmber2; });

  // A winter panorama along the bottom: aurora, hills, a village with its windows lit.
  Sunken(c, 10, 46, 629, 89, kPage);
  // The line of the hilltop at column x, used for the snow, the stars, the firs and the houses
  // alike, so all of them follow a change here.
  auto ridge = [](int x) {
    return 72 + 28 * (Fbm1(x * 0.01f, 141, 5) - 0.5f) - 4 * std::sin(x * 0.021f);
  };
  for (int y = 47; y <= 88; ++y)
    for (int x = 11; x <= 628; ++x)
      c.Set(x, y, DitherRamp(x, y, {kPage, kBase, kBlue, kViolet, kAmber0}, (y - 47) / 40.0f));
  for (int x = 11; x <= 628; ++x) {
    const float edge = 61 + 3 * std::sin(x * 0.03f) + 4 * (Fbm1(x * 0.02f, 143, 3) - 0.5f);
    // Fine noise makes the rays, and slow noise, never scaling below 0.4, makes them stronger and
    // weaker along the sky.
    const float rays = Fbm1(x * 0.25f, 144, 2) * (0.4f + 0.6f * Fbm1(x * 0.006f, 145, 2));
    for (int y = 47; y <= static_cast<int>(edge); ++y) {
      // The glow fades upwards from its lower edge, to about a third after 6 lines. With rays at
      // 0.8 it starts at 1.12 and drops under the 0.3 limit about 8 lines up, where the sky is
      // left as it was.
      const float k = rays * std::exp(-(edge - y) / 6.0f) * 1.4f;
      if (k > 0.3f)
        c.Set(x, y,
              Dither(x, y, c.At(x, y), y == static_cast<int>(edge) && k > 0.6f ? kTeal : kTealDark,
                     k));
    }
  }
  // Comes after the aurora, so that stars show through it, and before the hills.
  StarField(c, 11, 47, 628, 80, 160, 151, [&](int x, int y) { return y < ridge(x) - 2; });
  for (int x = 11; x <= 628; ++x) {
    const int top = static_cast<int>(ridge(x));
    // Ground that rises to the right faces left, and that side catches the light.
    const bool lit = ridge(x + 2) < ridge(x - 2);
    for (int y = top; y <= 88; ++y)
      c.Set(x, y,
            y == top ? (lit ? kFrost : kSky)
                     : DitherRamp(x, y, {lit ? kSteel : kBlue, kBase, kPage}, (y - top) / 9.0f));
  }
  Rng village(161);
  auto fir = [&](int cx, int height) {
    // Starts two lines below the hilltop so that the tree stands in the snow.
    const int base = static_cast<int>(ridge(cx)) + 2;
    for (int k = 0; k < height; ++k) {
      // Every third row sticks out one pixel more, which makes the tiers: the first six rows have
      // half widths 0, 0, 1, 1, 1 and 3. The snow pixel sits on the right tip of each tier.
      const int half = k * 2 / 5 + (k % 3 == 2 ? 1 : 0);
      c.HLine(cx - half, cx + half, base - height + k, kPage);
      if (k % 3 == 2) c.Set(cx + half, base - height + k - 1, kSteel);
    }
  };
  for (int x = 20; x < 620; x += 6 + village.Int(30)) fir(x, 5 + village.Int(8));
  for (int house = 0; house < 6; ++house) {
    const int x0 = 430 + house * 19 + village.Int(6), w = 9 + village.Int(5);
    // The smaller line is the higher ground of the two corners; the walls go three lines below it.
    const int base = static_cast<int>(std::min(ridge(x0), ridge(x0 + w))) + 3;
    const int wall = 4 + village.Int(3);
    c.Fill(x0, base - wall, x0 + w, base, kPage);
    // Two steps share each line because of r / 2. The second, one pixel shorter at both ends,
    // covers the first with frost and leaves a sky-coloured pixel at each end.
    for (int r = 0; r <= (w + 3) / 2; ++r)  // a snowy roof
      c.HLine(x0 - 1 + r, x0 + w + 1 - r, base - wall - 1 - r / 2,
              r == (w + 3) / 2 || r % 2 ? kFrost : kSky);
    // A window is 2 pixels wide and must end before the wall does: a house with w 9 has room for
    // two, one with w 13 for three.
    for (int wx = x0 + 2; wx + 1 < x0 + w - 1; wx += 4)
      if (village.Uniform() < 0.75f) c.Fill(wx, base - wall + 2, wx + 1, base - wall + 3, kAmber3);
    c.Fill(x0 + w - 3, base - wall - 6, x0 + w - 2, base - wall - 2, kPage);  // chimney
  }
  return c;
}

}  // namespace art
