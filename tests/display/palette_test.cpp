// The 16-colour palette from outside: the DAC after every load of a fade, watched at each frame,
// and the colours that the frames show.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "display/layout.h"
#include "display_fixture.h"
#include "pc/dac.h"
#include "startup/state.h"

namespace display_test {
namespace {

using Palette = std::array<int, 48>;

// Entries 0 and 1 hold values that the program replaces; the other components cover the
// cases of the fades: 63, odd and even targets, 0..4 at the bottom.
Bytes PaletteEntry() {
  Bytes b = {9, 9, 9, 1, 2, 3};
  const int rest[] = {63, 5,  0,  1,  2,  3,  4,  52, 51, 53, 62, 6,  7,  33,
                      10, 11, 12, 40, 41, 13, 20, 21, 22, 23, 24, 25, 26, 27,
                      28, 29, 30, 31, 32, 34, 35, 36, 37, 38, 39, 42, 43, 44};
  for (int v : rest) b.push_back(static_cast<uint8_t>(v));
  return b;
}

Palette Target() {
  Bytes e = PaletteEntry();
  Palette t;
  std::copy(e.begin(), e.end(), t.begin());
  t[0] = e[9], t[1] = e[10], t[2] = e[11];  // entry 0: a copy of entry 3
  t[3] = 48, t[4] = 48, t[5] = 55;          // entry 1: the text colour
  return t;
}

// After fade-in step k (1..26): up by 2 a step while below the target, so an odd target is
// passed by one.
int FadeInStep(int target, int k) { return std::min(2 * k, target + target % 2); }
// After fade-out step k: down by 3 a step while above 3.
int FadeOutStep(int target, int k) {
  return target == 0 ? 0 : std::max(target - 3 * k, (target - 1) % 3 + 1);
}

struct PaletteRig : Rig {
  PaletteRig() : Rig({}, WithPalette()) {
    ReadingScreen();
    // BottomPanel line 0, shown as screen line 250: 16 bands of colours 0..15.
    lumo::SetWriteMode(p, 2);
    for (uint16_t x = 0; x < 640; ++x) lumo::PlotPixel(p, lumo::BottomPanel, x, 0, x / 40);
    lumo::PreparePalette16(p, "ega.pal");
    lumo::SetIdentityAttributes(p);
    // The machine's frames keep the old mode's retrace time for one frame after the mode set;
    // from the second retrace on there is one frame a retrace.
    lumo::WaitVerticalRetrace(p);
    lumo::WaitVerticalRetrace(p);
    host.onFrame = [this](const pc::Frame& f) {
      Palette shown, dac;
      for (int c = 0; c < 16; ++c) {
        for (int k = 0; k < 3; ++k) {
          shown[3 * c + k] = f.Pixel(40 * c + 20, 250)[k] >> 2;
          dac[3 * c + k] = m.vga().Dac(c, k);
        }
      }
      EXPECT_EQ(shown, dac) << "the frame shows the DAC";
      frames.push_back(shown);
    };
  }
  static std::vector<authoring::IssueEntry> WithPalette() {
    auto entries = Entries();
    Put(entries, "EGA.PAL", PaletteEntry());
    return entries;
  }
  Palette Dac() const {
    Palette d;
    for (int j = 0; j < 48; ++j) d[j] = m.vga().Dac(j / 3, j % 3);
    return d;
  }
  std::vector<Palette> frames;
};

TEST(Palette, PreparedPaletteTakesTheEntryWithColour0AsColour3AndTheTextColourFixed) {
  PaletteRig r;
  Palette t = Target();
  for (int j = 0; j < 48; ++j) EXPECT_EQ(r.p.s.display.TargetPalette[j], t[j]) << j;
}

TEST(Palette, FadeInLoadsTheDac27TimesOneAFrameRisingByTwoThenExact) {
  PaletteRig r;
  lumo::SelectColourScheme(r.p, 0);
  lumo::BlankPalette16(r.p);
  EXPECT_EQ(r.Dac(), Palette{});
  r.frames.clear();
  lumo::FadeIn16(r.p);
  ASSERT_EQ(r.frames.size(), 27u) << "one retrace before each of the 27 loads";
  const Palette t = Target();
  EXPECT_EQ(r.frames[0], Palette{}) << "black until the first load";
  for (int k = 1; k <= 26; ++k) {
    for (int j = 0; j < 48; ++j)
      ASSERT_EQ(r.frames[k][j], FadeInStep(t[j], k)) << "step " << k << " byte " << j;
  }
  EXPECT_EQ(r.Dac(), t) << "the final load is exact";
  // The cases by name: 63 reaches 52 with the steps; 5 shows 2, 4, 6, 6, ...
  EXPECT_EQ(r.frames[26][6], 52);
  EXPECT_EQ(r.frames[2][7], 4);
  EXPECT_EQ(r.frames[3][7], 6);
  EXPECT_EQ(r.frames[26][7], 6);
  EXPECT_EQ(r.Dac()[6], 63);
  EXPECT_EQ(r.Dac()[7], 5);
}

TEST(Palette, FadeOutLoadsTheDac27TimesFallingByThreeAboveThreeThenBlack) {
  PaletteRig r;
  lumo::SelectColourScheme(r.p, 0);
  lumo::FadeIn16(r.p);
  r.frames.clear();
  lumo::FadeOut16(r.p);
  ASSERT_EQ(r.frames.size(), 27u);
  const Palette t = Target();
  EXPECT_EQ(r.frames[0], t);
  for (int k = 1; k <= 26; ++k) {
    for (int j = 0; j < 48; ++j)
      ASSERT_EQ(r.frames[k][j], FadeOutStep(t[j], k)) << "step " << k << " byte " << j;
  }
  EXPECT_EQ(r.Dac(), Palette{});
  // Components 1..3 keep their value to the end, 4 becomes 1, 63 stops at 3.
  for (int j : {9, 10, 11}) EXPECT_EQ(r.frames[26][j], t[j]) << j;
  EXPECT_EQ(t[12], 4);
  EXPECT_EQ(r.frames[1][12], 1);
  EXPECT_EQ(r.frames[26][12], 1);
  EXPECT_EQ(r.frames[26][6], 3);

  r.frames.clear();
  lumo::BlankPalette16(r.p);
  EXPECT_EQ(r.frames.size(), 1u);
  EXPECT_EQ(r.Dac(), Palette{});
}

TEST(Palette, ColourSchemesChooseTheChannelsAndOthersLeaveTheOrderAsItWas) {
  struct Case {
    int before;  // scheme selected first, -1 none
    int scheme;
    std::array<int, 3> sources;
  } cases[] = {
      {-1, 0, {0, 1, 2}},
      {-1, 1, {0, 2, 1}},
      {-1, 2, {1, 0, 2}},
      {-1, 3, {1, 2, 0}},
      {-1, 4, {2, 0, 1}},
      {-1, 5, {2, 1, 0}},
      {-1, 6, {0, 0, 0}},
      {-1, 7, {0, 0, 1}},
      {-1, 8, {0, 1, 0}},
      {-1, 9, {1, 0, 0}},
      {-1, 10, {0, 0, 0}},  // the start value: grey
                            // levels of red, as scheme 6
      {-1, 255, {0, 0, 0}},
      {3, 10, {1, 2, 0}},
      {8, 200, {0, 1, 0}},
  };
  const Palette t = Target();
  for (const Case& c : cases) {
    PaletteRig r;
    if (c.before >= 0) lumo::SelectColourScheme(r.p, static_cast<uint8_t>(c.before));
    lumo::SelectColourScheme(r.p, static_cast<uint8_t>(c.scheme));
    lumo::FadeIn16(r.p);
    pc::Frame f = r.Render();
    for (int colour = 0; colour < 16; ++colour) {
      for (int k = 0; k < 3; ++k) {
        int want = t[3 * colour + c.sources[k]];
        EXPECT_EQ(r.m.vga().Dac(colour, k), want) << "scheme " << c.scheme << " colour " << colour;
        EXPECT_EQ(f.Pixel(40 * colour + 20, 250)[k], pc::WidenDac(static_cast<uint8_t>(want)))
            << "scheme " << c.scheme << " colour " << colour;
      }
    }
  }
}

}  // namespace
}  // namespace display_test
