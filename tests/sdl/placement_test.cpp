#if LUMO_HAVE_SDL
#include "host/sdl/placement.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "host/common/pacing.h"

namespace host::sdl {
namespace {

using host::common::AudioPlan;
using host::common::AudioQueue;
using host::common::Pacer;

TEST(Placement, FourByThreeCentredWithBars) {
  struct Case {
    int w, h;
    Rect expect;
  };
  const Case cases[] = {
      {640, 480, {0, 0, 640, 480}},
      {1280, 960, {0, 0, 1280, 960}},
      {1920, 1080, {240, 0, 1440, 1080}},  // bars left and right
      {1280, 1024, {0, 32, 1280, 960}},    // bars above and below
      {800, 800, {0, 100, 800, 600}},
      {1000, 700, {33, 0, 933, 700}},  // 933.3 wide, rounded
      {701, 500, {17, 0, 667, 500}},
      {640, 350, {86, 0, 467, 350}},  // the native size is not the shown shape
      {3, 1, {1, 0, 1, 1}},
      {0, 0, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    EXPECT_EQ(PlacePicture(c.w, c.h), c.expect);
  }
}

TEST(Placement, EveryWindowSizeGetsTheWidestCentredFourByThree) {
  for (int w = 100; w <= 2000; w += 37) {
    for (int h = 100; h <= 1500; h += 29) {
      Rect r = PlacePicture(w, h);
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      ASSERT_GE(r.x, 0);
      ASSERT_GE(r.y, 0);
      ASSERT_LE(r.x + r.w, w);
      ASSERT_LE(r.y + r.h, h);
      ASSERT_TRUE(r.w == w || r.h == h);              // touches two sides
      ASSERT_LE(std::abs((w - r.x - r.w) - r.x), 1);  // centred
      ASSERT_LE(std::abs((h - r.y - r.h) - r.y), 1);
      ASSERT_LE(std::abs(r.w * 3 - r.h * 4), 4);  // within a pixel of 4:3
    }
  }
}

TEST(MouseMapping, CornersCentreAndBars) {
  struct Case {
    int ww, wh;  // window
    int x, y;    // place in it
    ScreenPoint expect;
  };
  const Case cases[] = {
      {640, 480, 0, 0, {0, 0, true}},
      {640, 480, 639, 479, {639, 349, true}},
      {640, 480, 320, 240, {320, 175, true}},
      {1280, 960, 1279, 959, {639, 349, true}},
      {1280, 960, 2, 2, {1, 0, true}},
      // 1920x1080: picture 1440x1080 from x = 240.
      {1920, 1080, 240, 0, {0, 0, true}},
      {1920, 1080, 1679, 1079, {639, 349, true}},
      {1920, 1080, 960, 540, {320, 175, true}},
      {1920, 1080, 100, 540, {0, 175, false}},  // on the left bar: clamped to the edge
      {1920, 1080, 1800, 10, {639, 3, false}},  // on the right bar
      // 800x800: picture 800x600 from y = 100.
      {800, 800, 400, 50, {320, 0, false}},  // top bar
      {800, 800, 400, 99, {320, 0, false}},
      {800, 800, 400, 100, {320, 0, true}},
      {800, 800, 400, 699, {320, 349, true}},
      {800, 800, 400, 700, {320, 349, false}},  // bottom bar
      {800, 800, -20, 900, {0, 349, false}},    // outside the window
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ww << "x" << c.wh << " at " << c.x << "," << c.y);
    ScreenPoint p = WindowToScreen(PlacePicture(c.ww, c.wh), c.x, c.y);
    EXPECT_EQ(p, c.expect) << p.x << "," << p.y << " inside " << p.inside;
  }
}

// The middle of each shown screen pixel maps back to that pixel, at window sizes of every kind.
TEST(MouseMapping, InvertsTheScalingAtEveryPixel) {
  const int sizes[][2] = {{640, 480},  {1280, 960}, {1920, 1080}, {1000, 700},
                          {700, 1000}, {1366, 768}, {2560, 1440}};
  for (auto [ww, wh] : sizes) {
    Rect r = PlacePicture(ww, wh);
    SCOPED_TRACE(testing::Message() << ww << "x" << wh);
    for (int x = 0; x < kScreenWidth; ++x) {
      int wx = r.x + static_cast<int>((2L * x + 1) * r.w / (2 * kScreenWidth));
      ASSERT_EQ(WindowToScreen(r, wx, r.y).x, x);
    }
    for (int y = 0; y < kScreenHeight; ++y) {
      int wy = r.y + static_cast<int>((2L * y + 1) * r.h / (2 * kScreenHeight));
      ASSERT_EQ(WindowToScreen(r, r.x, wy).y, y);
    }
  }
}

TEST(Filter, NamesAndSharpPrescale) {
  EXPECT_EQ(ParseFilter("sharp"), Filter::Sharp);
  EXPECT_EQ(ParseFilter("nearest"), Filter::Nearest);
  EXPECT_EQ(ParseFilter("linear"), Filter::Linear);
  EXPECT_EQ(ParseFilter("Sharp"), std::nullopt);
  EXPECT_EQ(ParseFilter(""), std::nullopt);

  struct Case {
    int ww, wh, nw, nh;
    Size expect;
  };
  const Case cases[] = {
      {640, 480, 640, 350, {640, 350}},      // 1 x 1.37: all of it is the smooth fit
      {1280, 960, 640, 350, {1280, 700}},    // 2 x 2
      {1920, 1080, 640, 350, {1280, 1050}},  // 1440x1080: 2 x 3
      {1280, 960, 320, 200, {1280, 800}},    // the titles: 4 x 4
      {320, 240, 640, 350, {640, 350}},      // smaller than native: never below 1
      {1280, 960, 640, 400, {1280, 800}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ww << "x" << c.wh << " from " << c.nw << "x" << c.nh);
    EXPECT_EQ(PrescaleSize(PlacePicture(c.ww, c.wh), c.nw, c.nh), c.expect);
  }
}

TEST(Placement, InitialWindow) {
  EXPECT_EQ(InitialWindowSize(3, 2000, 1500), (Size{1920, 1440}));  // asked for: given
  EXPECT_EQ(InitialWindowSize(1, 2000, 1500), (Size{640, 480}));
  EXPECT_EQ(InitialWindowSize(3, 1280, 994), (Size{1280, 960}));  // larger than fits: capped
  EXPECT_EQ(InitialWindowSize(std::nullopt, 1920, 1050), (Size{1280, 960}));
  EXPECT_EQ(InitialWindowSize(std::nullopt, 3840, 2100), (Size{2560, 1920}));
  EXPECT_EQ(InitialWindowSize(std::nullopt, 800, 600), (Size{640, 480}));
  EXPECT_EQ(InitialWindowSize(std::nullopt, 400, 300), (Size{400, 300}));  // smaller screen
  EXPECT_EQ(InitialWindowSize(2, 500, 300), (Size{400, 300}));
}

TEST(Pacer, SleepsAheadCatchesUpALittleAndLetsGoOfTheRest) {
  constexpr uint64_t kMs = 1'000'000;
  Pacer p;
  p.Start(1000 * kMs, 50'000 * kMs);
  EXPECT_EQ(p.WallFor(1014 * kMs), 50'014 * kMs);
  EXPECT_EQ(p.VirtualFor(50'500 * kMs), 1500 * kMs);
  p.Keep(1100 * kMs, 50'150 * kMs);  // 50 ms behind: caught up, not forgiven
  EXPECT_EQ(p.WallFor(1100 * kMs), 50'100 * kMs);
  p.Keep(1100 * kMs, 52'000 * kMs);  // 1.9 s behind (the process was stopped)
  EXPECT_EQ(p.WallFor(1100 * kMs), 52'000 * kMs - Pacer::kMaxLagNs);
}

TEST(Pacer, ShowsPicturesUpToTheLeadEarlyAndHandsInputToTheMachineNoEarlierThanItsTime) {
  constexpr uint64_t kMs = 1'000'000;
  constexpr uint64_t kLead = 28;
  // 1000 ms of virtual time is due at 50'000 ms on the wall clock. The machine at `virt` waits
  // for `until` from wall time `start`; input comes at wall time `input`. All in ms.
  struct Case {
    const char* what;
    uint64_t lead, virt, until, start, input;
    uint64_t ends;                      // the wait's end on the wall clock
    std::optional<uint64_t> inputEnds;  // where the input ends it; nothing: the wait goes on
  };
  const Case cases[] = {
      {"no lead: a frame waits for its retrace", 0, 1014, 1014, 50'000, 50'010, 50'014,
       std::nullopt},
      {"no lead: input in an idle wait", 0, 1000, 2000, 50'000, 50'500, 51'000, 1500},
      {"a frame is shown the lead before its retrace, whatever comes", kLead, 1030, 1030, 50'000,
       50'001, 50'002, std::nullopt},
      {"so is the next frame's changed picture", kLead, 1020, 1030, 50'000, 50'001, 50'002, 1020},
      {"a long idle wait ends on time", kLead, 1000, 2000, 50'000, 50'500, 51'000, 1500},
      {"input while the machine is ahead reaches it at its own time", kLead, 1020, 2000, 50'000,
       50'005, 51'000, 1020},
  };
  for (const Case& c : cases) {
    Pacer p(c.lead * kMs);
    p.Start(1000 * kMs, 50'000 * kMs);
    EXPECT_EQ(p.WaitUntil(c.virt * kMs, c.until * kMs, c.start * kMs), c.ends * kMs) << c.what;
    std::optional<uint64_t> want;
    if (c.inputEnds) want = *c.inputEnds * kMs;
    EXPECT_EQ(p.InputEnds(c.virt * kMs, c.until * kMs, c.input * kMs), want) << c.what;
  }
}

TEST(AudioQueue, CushionAfterUnderrunAndAHardBound) {
  constexpr size_t most = AudioQueue::kMostFrames;
  AudioQueue q;
  EXPECT_EQ(q.Plan(0, 686), (AudioPlan{AudioQueue::kCushionFrames, 0}));  // ran dry: silence first
  EXPECT_EQ(q.Plan(most - 300, 686), (AudioPlan{0, 386}));
  EXPECT_EQ(q.Plan(most + 200, 686), (AudioPlan{0, 686}));  // the whole chunk, at most
  AudioQueue fresh;  // a long chunk after an underrun keeps its newest part
  EXPECT_EQ(fresh.Plan(0, most + 1200), (AudioPlan{480, 480 + 1200}));
}

TEST(AudioQueue, TheSwingOfTurnsCostsNothingAStandingSurplusIsDropped) {
  constexpr size_t steady = AudioQueue::kSteadyFrames;
  AudioQueue q;
  // Card periods and blocks taking turns: the queue swings between near empty and the steady
  // level.
  for (int i = 0; i < 500; ++i)
    ASSERT_EQ(q.Plan(i % 2 ? 300 : steady - 600, 2048), AudioPlan{}) << i;
  // Never within 400 of the steady level for a window: down to it at the window's end, once.
  AudioQueue ahead;
  int dropped = 0;
  for (int i = 0; i < AudioQueue::kWindowChunks; ++i) {
    AudioPlan p = ahead.Plan(i % 2 ? steady + 400 : steady + 2400, 300);
    if (p.skipFrames) {
      EXPECT_EQ(i, AudioQueue::kWindowChunks - 1);
      EXPECT_EQ(p.skipFrames, 300u);  // 400 wanted, one chunk's worth at most
      ++dropped;
    }
  }
  EXPECT_EQ(dropped, 1);
}

TEST(SoundHistory, KeepsTheNewestInOrderAcrossTheRingsEnd) {
  host::common::SoundHistory h(5);  // five stereo frames
  auto add = [&](int first, int frames) {
    std::vector<int16_t> s;
    for (int f = first; f < first + frames; ++f) s.insert(s.end(), {int16_t(f), int16_t(-f)});
    h.Add(s.data(), static_cast<size_t>(frames));
  };
  auto frames = [](const std::vector<int16_t>& s) {
    std::vector<int> f;
    for (size_t i = 0; i < s.size(); i += 2) f.push_back(s[i] == -s[i + 1] ? s[i] : -999);
    return f;
  };
  EXPECT_TRUE(h.Newest(3).empty());
  add(1, 3);
  EXPECT_EQ(frames(h.Newest(9)), (std::vector<int>{1, 2, 3}));  // no more than it holds
  add(4, 4);                                                    // wraps: 1 and 2 are gone
  EXPECT_EQ(h.Frames(), 5u);
  EXPECT_EQ(frames(h.Newest(5)), (std::vector<int>{3, 4, 5, 6, 7}));
  EXPECT_EQ(frames(h.Newest(2)), (std::vector<int>{6, 7}));
  add(10, 12);  // more than fits at once: its newest five
  EXPECT_EQ(frames(h.Newest(5)), (std::vector<int>{17, 18, 19, 20, 21}));
}

}  // namespace
}  // namespace host::sdl
#endif
