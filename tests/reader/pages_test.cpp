// Page buffer, spreads, page bars and page turning, on a machine set up as the reading screen.
#include "reader/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "authoring/demo_issue.h"
#include "display/adapter.h"
#include "display/glyphs.h"
#include "display/layout.h"
#include "display/palette.h"
#include "display/panels.h"
#include "display/section.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "reader/bars.h"
#include "reader/turning.h"
#include "runtime/program.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Lines(int lines, int lastLength = 38) {
  std::vector<std::string> text;
  for (int i = 0; i < lines; ++i) text.push_back(std::string(38, static_cast<char>('A' + i % 26)));
  text.back().resize(lastLength);
  return authoring::ArticleText(text);
}

// The reading screen over the demo issue plus the articles given, item n = articles[n - 1].
struct Rig {
  explicit Rig(std::vector<std::pair<std::string, Bytes>> articles, bool driver = true)
      : m(host, pc::MachineConfig{.dir = dir.path(), .mouseDriver = driver}), p(m) {
    auto entries = authoring::DemoIssueEntries();
    for (auto& [name, data] : articles) entries.push_back({name, data, {}});
    testing_support::WriteBytes(dir / "lumo.prg", authoring::BuildIssue(entries));
    lumo::SetUpMachine(p);
    lumo::LoadResources(p);
    lumo::SetUpReadingScreen(p);
    for (size_t i = 0; i < articles.size(); ++i)
      p.s.reader.ArticleIndex[i].FileName.Assign(articles[i].first);
    // The colours shown at once, as the menu's fade-in leaves them.
    std::memcpy(p.s.display.WorkPalette, p.s.display.TargetPalette, 48);
    lumo::LoadDac16(p);
  }
  std::vector<uint8_t> Planes() const {
    std::vector<uint8_t> all;
    for (int plane = 0; plane < 4; ++plane)
      all.insert(all.end(), m.vga().Plane(plane), m.vga().Plane(plane) + 65536);
    return all;
  }
  // Colour of pixel x (0..1279) of memory line `line`.
  uint8_t Colour(int line, int x) const {
    uint8_t c = 0;
    for (int plane = 0; plane < 4; ++plane)
      c |= static_cast<uint8_t>(((m.vga().Plane(plane)[160 * line + x / 8] >> (7 - x % 8)) & 1)
                                << plane);
    return c;
  }
  testing_support::TempDir dir;
  testing_support::TestHost host;
  pc::Machine m;
  lumo::Program p;
};

TEST(LoadArticle, PageCountIsTheSizeDiv680) {
  struct Case {
    const char* what;
    Bytes text;
    int pageCount;
  } cases[] = {
      {"10 lines", Lines(10), 0},
      {"17 lines", Lines(17), 0},
      {"18 lines", Lines(18), 1},
      {"35 lines", Lines(35), 2},
      {"35 lines, the last of 37 characters", Lines(35, 37), 2},
      {"30001 bytes", Bytes(30001, 'x'), 44},
      // Larger than the buffer: it fills the buffer and no more, and its pages end with it.
      {"31000 bytes", Bytes(31000, 'x'), 44},
  };
  for (auto& c : cases) {
    Rig r({{"a.txt", c.text}});
    lumo::LoadArticle(r.p, 1);
    EXPECT_EQ(r.p.s.reader.PageCount, c.pageCount) << c.what;
    EXPECT_EQ(r.p.s.reader.CurrentPage, 0);
    EXPECT_EQ(r.p.s.reader.ViewSlot, 0);
    size_t held = std::min<size_t>(c.text.size(), 30001);
    EXPECT_EQ(0, std::memcmp(r.p.s.reader.PageBuffer, c.text.data(), held)) << c.what;
  }
}

TEST(DrawPage, DrawsColumns0To37OfEveryLineAndSpacesAsGlyph32) {
  // Bytes 38 and 39 of each line hold letters instead of CR LF: they must not show.
  Bytes text;
  for (int i = 0; i < 17; ++i) {
    std::string line = std::string(37, ' ') + "WXY";
    text.insert(text.end(), line.begin(), line.end());
  }
  Rig r({{"a.txt", text}});
  auto borderOnly = r.Planes();
  lumo::DrawPageFrame(r.p, 0);
  borderOnly = r.Planes();
  // Give the space a stroke, so that drawing it shows.
  r.p.s.display.FontTable[16 * 32 + 5] = 0xFF;
  lumo::LoadArticle(r.p, 1);
  for (int row = 0; row < 17; ++row) {
    int line = 136 + 12 * row;
    for (int c = 0; c < 37; ++c) EXPECT_EQ(r.Colour(line + 5, 8 + 8 * c + 3), 1) << row << "," << c;
    // Column 37 holds 'W'; the margin byte (column 39 of the slot) keeps the border.
    for (int x = 312; x < 320; ++x)
      for (int k = 0; k < 12; ++k)
        EXPECT_EQ(r.m.vga().Plane(0)[160 * (line + k) + 39], borderOnly[160 * (line + k) + 39]);
  }
}

TEST(DrawPage, MenuModeZeroDrawsNoSectionPicture) {
  Rig r({{"a.txt", Lines(40)}});
  lumo::DrawPageFrame(r.p, 0);
  auto borderOnly = r.Planes();
  r.p.s.reader.MenuMode = 0;
  std::memset(r.p.s.reader.PageBuffer, 0, sizeof r.p.s.reader.PageBuffer);
  lumo::DrawPage(r.p, 0, 0);
  EXPECT_EQ(r.Planes(), borderOnly);  // page 0 has a picture, but only the menu shows it
  r.p.s.reader.MenuMode = 1;
  lumo::DrawPage(r.p, 0, 0);
  EXPECT_NE(r.Planes(), borderOnly);
}

int LitTotalCells(Rig& r) {
  int cells = 0;
  while (cells < 60 && r.Colour(18, 48 + 4 * cells) == lumo::BarRamp[3]) ++cells;
  return cells;
}

TEST(PageBars, TotalBarHasACellForEveryTurnTheDocumentAllows) {
  struct Case {
    int pageCount, cells;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {6, 5}, {29, 28}};
  for (const auto& c : cases) {
    Rig r({});
    auto before = r.Planes();
    r.p.s.reader.PageCount = static_cast<int16_t>(c.pageCount);
    lumo::DrawPageTotal(r.p, 1);
    EXPECT_EQ(LitTotalCells(r), c.cells) << c.pageCount;
    if (c.cells == 0) {
      EXPECT_EQ(r.Planes(), before);
    }
    if (c.pageCount == 29) {
      for (int x = 48; x <= 159; ++x)
        for (int l = 0; l < 8; ++l) EXPECT_EQ(r.Colour(15 + l, x), lumo::BarRamp[l]) << x;
      EXPECT_NE(r.Colour(18, 160), lumo::BarRamp[3]);
    }
    lumo::DrawPageTotal(r.p, 0xFF);
    EXPECT_EQ(LitTotalCells(r), 0);
  }
}

// Collects the start address of every frame and checks that the logo stands still.
struct Watch {
  explicit Watch(Rig& r) : rig(r) {
    r.host.onFrame = [this](const pc::Frame& f) {
      uint16_t start = rig.m.vga().StartAddress();
      if (pans.empty() || pans.back() != start - 16000) pans.push_back(start - 16000);
      std::vector<uint8_t> top(f.rgb.begin(), f.rgb.begin() + 640 * 27 * 3);
      if (logo.empty()) logo = top;
      if (top != logo) logoMoved = true;
    };
  }
  ~Watch() { rig.host.onFrame = nullptr; }
  std::vector<int> Take() { return std::exchange(pans, {}); }
  Rig& rig;
  std::vector<int> pans;
  std::vector<uint8_t> logo;
  bool logoMoved = false;
};

std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int pan = from;; pan += from < to ? 1 : -1) {
    v.push_back(pan);
    if (pan == to) break;
  }
  return v;
}

std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin() + (a.back() == b.front() ? 1 : 0), b.end());
  return a;
}

TEST(TurnPage, SlidesThroughTheViewPositionsWithTheirCopiesAndPans) {
  Rig r({{"long.txt", Lines(17 * 10)}});  // PageCount 9
  lumo::LoadArticle(r.p, 1);
  lumo::SetStartAddress(r.p, lumo::MainArea);
  lumo::DrawLogo(r.p, 0);
  auto& rd = r.p.s.reader;
  Watch w(r);
  w.Take();
  struct Step {
    int direction, viewSlot, page;
    std::vector<int> pans;
  } steps[] = {
      {1, 1, 1, Range(0, 40)},
      {1, 2, 2, Range(40, 80)},
      {1, 1, 3, Then({80, 0}, Range(0, 40))},  // the copy to pan 0 and the jump onto it
      {-1, 0, 2, Range(40, 0)},
      {-1, 1, 1, Then({0, 80}, Range(80, 40))},
  };
  for (const auto& s : steps) {
    lumo::TurnPage(r.p, static_cast<int8_t>(s.direction));
    lumo::WaitVerticalRetrace(r.p);  // the frame after the last step shows it
    lumo::WaitVerticalRetrace(r.p);
    EXPECT_EQ(rd.ViewSlot, s.viewSlot);
    EXPECT_EQ(rd.CurrentPage, s.page);
    // The frames show the pan at rest, then each step's pan in turn: 41 steps, 42 with a jump.
    EXPECT_EQ(w.Take(), s.pans) << s.page;
  }
  EXPECT_FALSE(w.logoMoved);
}

TEST(TurnPage, EveryTurnDrawsOnlyTheComingPageIntoTheOffScreenSlot) {
  Rig r({{"long.txt", Lines(17 * 10)}});
  lumo::LoadArticle(r.p, 1);
  auto slotBytes = [&](int slot) {
    std::vector<uint8_t> bytes;
    for (int plane = 0; plane < 4; ++plane)
      for (int line = 127; line < 346; ++line)
        for (int b = 0; b < 40; ++b)
          bytes.push_back(r.m.vga().Plane(plane)[160 * line + 40 * slot + b]);
    return bytes;
  };
  auto before = std::vector{slotBytes(0), slotBytes(1), slotBytes(3)};
  lumo::TurnPage(r.p, 1);  // view 0 -> 1: page 2 into slot 2
  EXPECT_EQ(slotBytes(0), before[0]);
  EXPECT_EQ(slotBytes(1), before[1]);
  EXPECT_EQ(slotBytes(3), before[2]);
  // Slot 2 now holds what DrawPage(2, 2) draws.
  auto drawn = slotBytes(2);
  lumo::DrawPage(r.p, 2, 2);
  EXPECT_EQ(slotBytes(2), drawn);
}

TEST(TurnPage, RefusedTurnsTouchNothing) {
  struct Case {
    int lines, page, direction;
  } cases[] = {
      {40, 0, -1},         // at the first spread
      {10, 0, 1},          // PageCount 0
      {18, 0, 1},          // PageCount 1
      {17 * 3 + 1, 2, 1},  // CurrentPage = PageCount - 1
  };
  for (const auto& c : cases) {
    Rig r({{"a.txt", Lines(c.lines)}});
    lumo::LoadArticle(r.p, 1);
    r.p.s.reader.CurrentPage = static_cast<int16_t>(c.page);
    lumo::MovePointer(r.p, 10, 200, 0);
    auto planes = r.Planes();
    uint64_t now = r.m.Now();
    lumo::TurnPage(r.p, static_cast<int8_t>(c.direction));
    EXPECT_EQ(r.p.s.reader.CurrentPage, c.page) << c.lines;
    EXPECT_EQ(r.m.Now(), now) << "no port or video access at all";
    EXPECT_EQ(r.Planes(), planes);
  }
}

}  // namespace
