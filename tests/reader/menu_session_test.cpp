// The whole reader on the demonstration issue: start-up to the menu, moving the highlight,
// opening articles by key and by click, the viewer, and the orderly end.
#include <gtest/gtest.h>

#include <algorithm>

#include "authoring/demo_issue.h"
#include "reader/bars.h"
#include "startup/state.h"
#include "support/session.h"
#include "support/support.h"

namespace {

using testing_support::Session;
using testing_support::TempDir;

struct Issue {
  explicit Issue(bool music = true) { authoring::WriteDemoIssue(dir.path(), music); }
  TempDir dir;
};

pc::MachineConfig NoMouse() { return pc::MachineConfig{.mouseDriver = false}; }

// Screen line of text row r, and pixel x of column c on the left (side 0) or right page.
int RowLine(int row) { return 36 + 12 * row; }
int ColumnX(int side, int column) { return 320 * side + 8 + 8 * column; }

bool BarShownOn(Session& s, int side, int row) {
  // The font's top glyph row is empty, so the bar's top line is colour 5 all across.
  for (int c = 0; c < 38; ++c)
    if (!s.PixelIs(ColumnX(side, c), RowLine(row), 5)) return false;
  return true;
}

int LitCells(Session& s, int firstLine) {
  int cells = 0;
  while (cells < 60 && s.PixelIs(48 + 4 * cells, 250 + firstLine + 3, lumo::BarRamp[3])) ++cells;
  return cells;
}
int TotalCells(Session& s) { return LitCells(s, 15); }
int CurrentCells(Session& s) { return LitCells(s, 26); }

struct Where {
  int page, slot, side, row;
};
Where Selection(Session& s) {
  auto& st = s.state();
  return {st.reader.CurrentPage, st.reader.ViewSlot, st.menu.MenuSide, st.menu.MenuRow};
}
void ExpectSelection(Session& s, Where w) {
  Where got = Selection(s);
  EXPECT_EQ(got.page, w.page);
  EXPECT_EQ(got.slot, w.slot);
  EXPECT_EQ(got.side, w.side);
  EXPECT_EQ(got.row, w.row);
}

TEST(MenuSession, StartsOnTheFirstSpreadWithTheBarOnRow6) {
  Issue issue;
  Session s(issue.dir.path());
  s.Do("wait").Check([](Session& s) {
    ExpectSelection(s, {0, 0, 0, 6});
    EXPECT_EQ(s.state().reader.PageCount, 6);
    EXPECT_EQ(s.state().reader.MenuMode, 1);
    EXPECT_TRUE(BarShownOn(s, 0, 6));
    EXPECT_FALSE(BarShownOn(s, 0, 5));
    EXPECT_FALSE(BarShownOn(s, 1, 6));
    EXPECT_EQ(TotalCells(s), 5);
    EXPECT_EQ(CurrentCells(s), 0);
  });
  s.Do("key esc");
  pc::ProgramEnd end = s.Run();
  EXPECT_EQ(end.code, 0);
}

TEST(MenuSession, HighlightMovesOverEveryRowAndStopsAtTheEnds) {
  Issue issue;
  Session s(issue.dir.path(), NoMouse());
  s.Do("wait");
  for (int row = 7; row <= 16; ++row)
    s.Do("key down\nwait").Check([row](Session& s) {
      EXPECT_EQ(s.state().menu.MenuRow, row);
      EXPECT_TRUE(BarShownOn(s, 0, row));
      EXPECT_FALSE(BarShownOn(s, 0, row - 1));
    });
  static pc::Frame before;
  s.Check([](Session& s) { before = s.frame(); });
  s.Do("key down\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().menu.MenuRow, 16);
    EXPECT_EQ(s.frame().rgb, before.rgb);
  });
  for (int i = 0; i < 16; ++i) s.Do("key up\nwait");
  s.Check([](Session& s) {
    EXPECT_EQ(s.state().menu.MenuRow, 0);
    EXPECT_TRUE(BarShownOn(s, 0, 0));
    before = s.frame();
  });
  s.Do("key up\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().menu.MenuRow, 0);
    EXPECT_EQ(s.frame().rgb, before.rgb);
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(MenuSession, SidewaysMovesTurnTheSpreadAtItsEdges) {
  Issue issue;
  Session s(issue.dir.path(), NoMouse());
  s.Do("wait");
  // On the first spread, Left on the left page changes nothing.
  s.Do("key left\nwait").Check([](Session& s) { ExpectSelection(s, {0, 0, 0, 6}); });
  s.Do("key right\nwait").Check([](Session& s) {
    ExpectSelection(s, {0, 0, 1, 6});
    EXPECT_TRUE(BarShownOn(s, 1, 6));
  });
  s.Do("key right\nwait").Check([](Session& s) {
    ExpectSelection(s, {1, 1, 0, 6});
    EXPECT_TRUE(BarShownOn(s, 0, 6));
    EXPECT_EQ(CurrentCells(s), 1);
  });
  s.Do("key right\nwait\nkey right\nwait").Check([](Session& s) {
    ExpectSelection(s, {2, 2, 0, 6});
  });
  // Left on the left page of pages 2 and 3: pages 1 and 2, page 2 selected on the right.
  s.Do("key left\nwait").Check([](Session& s) {
    ExpectSelection(s, {1, 1, 1, 6});
    EXPECT_TRUE(BarShownOn(s, 1, 6));
    EXPECT_EQ(CurrentCells(s), 1);
  });
  // To the last spread; Right on its right page changes nothing.
  for (int i = 0; i < 10; ++i) s.Do("key right\nwait");
  s.Check([](Session& s) {
    ExpectSelection(s, {5, Selection(s).slot, 1, 6});
    EXPECT_EQ(CurrentCells(s), 5);
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(MenuSession, EnterOpensAnArticleAndEscBringsTheMenuBackAsItWas) {
  Issue issue;
  Session s(issue.dir.path(), NoMouse());
  static pc::Frame before;
  // Pages 1 and 2 with page 2 selected on the right, row 6: "Thirty-five lines", 35 lines.
  s.Do("wait\nkey right\nwait\nkey right\nwait\nkey right\nwait").Check([](Session& s) {
    ExpectSelection(s, {1, 1, 1, 6});
    before = s.frame();
  });
  s.Do("key enter\nwait").Check([](Session& s) {
    auto& r = s.state().reader;
    EXPECT_EQ(r.MenuMode, 0);
    EXPECT_EQ(r.PageCount, 2);
    EXPECT_EQ(r.CurrentPage, 0);
    EXPECT_EQ(r.ViewSlot, 0);
    EXPECT_EQ(s.machine().vga().StartAddress(), 16000);
    EXPECT_EQ(TotalCells(s), 1);
    EXPECT_EQ(CurrentCells(s), 0);
  });
  s.Do("key right\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().reader.CurrentPage, 1);
    EXPECT_EQ(CurrentCells(s), 1);
  });
  // The last spread: Right does nothing.
  s.Do("key right\nwait").Check([](Session& s) { EXPECT_EQ(s.state().reader.CurrentPage, 1); });
  s.Do("key esc\nwait").Check([](Session& s) {
    ExpectSelection(s, {1, 1, 1, 6});
    EXPECT_EQ(s.state().reader.PageCount, 6);
    EXPECT_EQ(s.frame().rgb, before.rgb);  // same spread, selection, bars
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(MenuSession, BlankLinesAndLine118OpenNothing) {
  Issue issue;
  Session s(issue.dir.path(), NoMouse());
  s.Do("wait");
  for (int i = 0; i < 6; ++i) s.Do("key up\nwait");
  s.Check([](Session& s) {
    EXPECT_EQ(s.state().menu.MenuRow, 0);
    s.Mark();
  });
  s.Do("key enter\nwait").Check([](Session& s) {
    EXPECT_EQ(s.CountSinceMark("int 21 ax=3d00"), 0);
    EXPECT_EQ(s.state().reader.PageCount, 6);
  });
  // The last spread, right page, row 16: menu line 118, which has no record.
  for (int i = 0; i < 11; ++i) s.Do("key right\nwait");
  for (int i = 0; i < 16; ++i) s.Do("key down\nwait");
  s.Check([](Session& s) {
    ExpectSelection(s, {5, Selection(s).slot, 1, 16});
    s.Mark();
  });
  s.Do("key enter\nwait").Check([](Session& s) {
    EXPECT_EQ(s.CountSinceMark("int 21 ax=3d00"), 0);
    EXPECT_TRUE(BarShownOn(s, 1, 16));
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

// Mouse units: the line under screen line y is MouseY = y + 100.
std::string ClickAt(int x, int y) {
  return "click left " + std::to_string(x) + " " + std::to_string(y) + "\nwait";
}

TEST(MenuSession, ClickOpensTheLineUnderThePointerAndKeepsTheSelection) {
  Issue issue;
  Session s(issue.dir.path());
  s.Do("wait");
  // Row 5 of the left page: "How to read this issue", 30 lines.
  s.Do(ClickAt(40, RowLine(5) + 2)).Check([](Session& s) {
    EXPECT_EQ(s.state().reader.MenuMode, 0);
    EXPECT_EQ(s.state().reader.PageCount, 1);
  });
  // In the viewer: the right edge turns, the left edge turns back, a right click leaves.
  s.Do(ClickAt(636, 150)).Check([](Session& s) { EXPECT_EQ(s.state().reader.CurrentPage, 0); });
  s.Do("click right\nwait").Check([](Session& s) {
    ExpectSelection(s, {0, 0, 0, 6});
    EXPECT_EQ(s.state().reader.PageCount, 6);
    EXPECT_TRUE(BarShownOn(s, 0, 6));
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(MenuSession, ClicksOffTheLinesDoNothing) {
  Issue issue;
  Session s(issue.dir.path());
  s.Do("wait").Check([](Session& s) { s.Mark(); });
  // Columns 1, 38, 39, 40, 78 on an article's row; rows' outer lines (MouseY 127..136 and
  // 339..344) away from the edge columns.
  for (int column : {1, 38, 39, 40, 78}) s.Do(ClickAt(8 * column + 2, RowLine(5) + 2));
  for (int line : {27, 35, 239, 244}) s.Do(ClickAt(40, line));
  s.Check([](Session& s) {
    EXPECT_EQ(s.CountSinceMark("int 21 ax=3d00"), 0);
    ExpectSelection(s, {0, 0, 0, 6});
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(ViewerSession, ArrowsAndEdgeClicksTurnAndKeysDuringATurnAreNotKept) {
  Issue issue;
  Session s(issue.dir.path());
  // Row 7 of page 0: "A long story", 400 lines, 23 page turns.
  s.Do("wait\nkey down\nwait\nkey enter\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().reader.PageCount, 23);
    EXPECT_EQ(TotalCells(s), 22);
  });
  // The second press comes while the first turn slides: it is lost.
  s.Do("key right\nkey right\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().reader.CurrentPage, 1);
  });
  s.Do(ClickAt(636, 150)).Check([](Session& s) { EXPECT_EQ(s.state().reader.CurrentPage, 2); });
  s.Do(ClickAt(2, 150)).Check([](Session& s) { EXPECT_EQ(s.state().reader.CurrentPage, 1); });
  // Below the page area the edge does nothing.
  s.Do(ClickAt(636, 246)).Check([](Session& s) { EXPECT_EQ(s.state().reader.CurrentPage, 1); });
  s.Do("key left\nwait\nkey left\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().reader.CurrentPage, 0);
    EXPECT_EQ(CurrentCells(s), 0);
  });
  s.Do("key esc\nwait\nkey esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(ViewerSession, WithoutMouseDriverOnlyEscLeaves) {
  Issue issue;
  Session s(issue.dir.path(), NoMouse());
  s.Do("wait\nkey enter\nwait\nkey space\nwait\nkey 0x39\nwait").Check([](Session& s) {
    EXPECT_EQ(s.state().reader.MenuMode, 0);
  });
  s.Do("key esc\nwait").Check([](Session& s) { EXPECT_EQ(s.state().reader.MenuMode, 1); });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

TEST(MenuSession, EscEndsAfterMusicStopHandlerRemovalAndTextMode) {
  Issue issue;
  Session s(issue.dir.path());
  uint16_t vectorOffset = 0;
  s.Do("wait\nkey esc\nframes 100000").Check([&](Session& s) {
    vectorOffset = s.machine().Peek16(0, 0x24);
  });
  pc::ProgramEnd end = s.Run();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(end.reason, pc::EndReason::Exit);
  auto find = [&](const std::string& call) {
    for (size_t i = s.trace.size(); i-- > 0;)
      if (s.trace[i].find(call) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  int stop = find("int 66 ax=02"), text = find("int 10 ax=0003");
  ASSERT_GE(stop, 0);
  EXPECT_LT(stop, text);
  EXPECT_EQ(text, static_cast<int>(s.trace.size()) - 2);   // then only the exit call
  EXPECT_EQ(vectorOffset, pc::Machine::kBiosKeyboardOff);  // vector 9 as it was found
}

}  // namespace

namespace {

TEST(MenuSession, MissingArticleStopsWithTheMachineAsItWasFound) {
  TempDir dir;
  auto entries = authoring::DemoIssueEntries();
  std::erase_if(entries, [](const authoring::IssueEntry& e) { return e.name == "wstep.txt"; });
  testing_support::WriteBytes(dir / "lumo.prg", authoring::BuildIssue(entries));
  authoring::WriteConfig(dir.path(), true, 0);
  Session s(dir.path());
  uint16_t vectorOffset = 0;
  // The check comes after the end: the program stops long before the frames have passed.
  s.Do("wait\nkey enter\nframes 100000").Check([&](Session& s) {
    vectorOffset = s.machine().Peek16(0, 0x24);
  });
  pc::ProgramEnd end = s.Run();
  EXPECT_EQ(end.code, 0);
  EXPECT_EQ(s.out, "Plik nie istnieje na dysku\r\n\a\r\n");
  EXPECT_EQ(vectorOffset, pc::Machine::kBiosKeyboardOff);
  // The music stops before text mode is set.
  auto at = [&](const std::string& call) {
    for (size_t i = s.trace.size(); i-- > 0;)
      if (s.trace[i].find(call) != std::string::npos) return static_cast<int>(i);
    return -1;
  };
  EXPECT_GE(at("int 66 ax=02"), 0);
  EXPECT_LT(at("int 66 ax=02"), at("int 10 ax=0003"));
}

}  // namespace

namespace {

// The pointer over the bottom panel when Enter opens an article: nothing redraws the panel, so
// the pointer must be taken away before the article, or its own image is saved as the panel.
TEST(MenuSession, PointerLeavesNoTraceInThePanelAcrossAnArticle) {
  Issue issue;
  Session s(issue.dir.path());
  static std::vector<uint8_t> clean;
  auto region = [](Session& s) {
    std::vector<uint8_t> out;
    for (int y = 300; y < 310; ++y)
      for (int x = 300; x < 310; ++x)
        out.insert(out.end(), s.frame().Pixel(x, y), s.frame().Pixel(x, y) + 3);
    return out;
  };
  s.Do("wait").Check([&](Session& s) { clean = region(s); });
  s.Do("mouse 301 301\nwait").Check([&](Session& s) { EXPECT_NE(region(s), clean); });
  s.Do("key enter\nwait\nkey esc\nwait\nmouse 100 100\nwait").Check([&](Session& s) {
    EXPECT_EQ(region(s), clean);
  });
  s.Do("key esc");
  EXPECT_EQ(s.Run().code, 0);
}

}  // namespace
