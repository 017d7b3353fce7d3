// Any bytes as the article index "artspis.dat": LoadIndex, the menu pages built from it and
// drawn, the highlight moved over every row, and the first and last lines that open something
// opened (ended with Esc, or by the archive's stop for a name it lacks). LoadIndex may change
// nothing but ArticleIndex, BuildMenuPages nothing but the page buffer and page state.
#include "menu/index.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "authoring/demo_issue.h"
#include "menu/loop.h"
#include "menu/pages.h"
#include "startup/state.h"
#include "support/reading_screen.h"

namespace {

using fuzzing::CheckStateUnchangedOutside;
using fuzzing::ReadingScreen;

constexpr size_t kRecordBytes = 78, kFieldBytes = 39;
constexpr std::string_view kNoEntry = "Plik nie istnieje na dysku\r\n\a\r\n";

struct Fixture {
  Fixture() : screen(authoring::DemoIssueEntries()) {
    for (auto& e : authoring::DemoIssueEntries())
      if (e.name.find(".txt") != std::string::npos) articles.push_back(e);
  }
  ReadingScreen screen;
  std::vector<authoring::IssueEntry> articles;  // the demo's, for the lines that name them
};

void CheckIndex(const lumo::Program& p, const uint8_t* data, size_t size) {
  for (size_t n = 0; n < 118; ++n) {
    const lumo::IndexRecord& r = p.s.reader.ArticleIndex[n];
    FUZZ_CHECK(r.FileName.length <= 38, "a file name within its field");
    if ((n + 1) * kRecordBytes > size) continue;  // past the end: what the end-of-entry rule gives
    const uint8_t* at = data + n * kRecordBytes;
    FUZZ_CHECK(std::memcmp(&r.Title, at, kFieldBytes) == 0, "a title as read");
    FUZZ_CHECK(std::memcmp(r.FileName.chars, at + kFieldBytes + 1, 38) == 0,
               "a file name's bytes as read");
    size_t length = at[kFieldBytes] > 38 ? 38 : at[kFieldBytes];
    while (length > 0 && at[kFieldBytes + length] == ' ') --length;
    FUZZ_CHECK(r.FileName.length == length, "a file name without its trailing spaces");
  }
}

void CheckMenuPages(const lumo::Program& p) {
  const auto& r = p.s.reader;
  FUZZ_CHECK(r.PageCount == 6 && r.CurrentPage == 0 && r.ViewSlot == 0, "the menu's page state");
  for (int k = 0; k < 118; ++k) {
    const lumo::IndexRecord& record = p.s.reader.ArticleIndex[k];
    const uint8_t* line = r.PageBuffer + 40 * k;
    const bool blank = std::memcmp(record.FileName.chars, "empty", 5) == 0;
    for (int j = 0; j < 38; ++j)
      FUZZ_CHECK(line[j] == (blank ? ' ' : record.Title.chars[j]), "a menu line's characters");
    FUZZ_CHECK(line[38] == 13 && line[39] == 10, "a menu line's end");
  }
  for (int i = 40 * 118; i < 30001; ++i) FUZZ_CHECK(r.PageBuffer[i] == 0, "the rest of the buffer");
}

bool Openable(const lumo::IndexRecord& r) {
  return std::memcmp(r.FileName.chars, "empty", 5) != 0 &&
         std::memcmp(r.FileName.chars, "dzial", 5) != 0;
}

// Opens item `item` (1..119) as Enter on its line does; the viewer gets Esc. False when the
// program ended.
bool Open(ReadingScreen& s, int item) {
  auto& r = s.p.s.reader;
  auto& menu = s.p.s.menu;
  const int line = item - 1;
  r.CurrentPage = static_cast<int16_t>(line / 17 > 5 ? 5 : line / 17);
  menu.MenuSide = static_cast<uint16_t>(line / 17 - r.CurrentPage);
  menu.MenuRow = static_cast<uint16_t>(line % 17);
  r.MenuMode = 0;
  s.host.Reset(host::headless::ParseScript("wait\nkey esc\n").commands,
               s.m.Now() + 60 * fuzzing::kNsPerSecond);
  s.host.out.clear();
  try {
    lumo::OpenSelectedItem(s.p);
  } catch (const pc::ProgramEnd& end) {
    FUZZ_CHECK(end.reason == pc::EndReason::Exit && end.code == 0,
               "an article the archive lacks ends the program with 0");
    FUZZ_CHECK(s.host.out == kNoEntry, "and its message");
    return false;
  }
  FUZZ_CHECK(s.host.ScriptDone(), "the viewer returned before its Esc");
  FUZZ_CHECK(r.PageCount == 6 && menu.MenuRow == line % 17, "the menu as it was left");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Fixture f;
  ReadingScreen& s = f.screen;
  s.Restore();
  std::vector<authoring::IssueEntry> issue = f.articles;
  issue.insert(issue.begin(),
               {"ARTSPIS.DAT", std::vector<uint8_t>(data, data + size), std::nullopt});
  fuzzing::WriteFile(fuzzing::WorkFolder() / "lumo.prg", authoring::BuildIssue(issue));

  const lumo::State& st = s.p.s;
  std::vector<uint8_t> before = s.StateBytes();
  lumo::LoadIndex(s.p);
  CheckStateUnchangedOutside(before, s.StateBytes(),
                             {fuzzing::RangeOf(s.p, st.reader.ArticleIndex)}, "LoadIndex");
  CheckIndex(s.p, data, size);

  before = s.StateBytes();
  s.p.s.reader.MenuMode = 1;
  lumo::BuildMenuPages(s.p);
  CheckStateUnchangedOutside(before, s.StateBytes(), {fuzzing::RangeOf(s.p, st.reader)},
                             "BuildMenuPages");
  CheckMenuPages(s.p);

  // The bar over every row of both pages of the first spread.
  for (uint16_t side = 0; side < 2; ++side) {
    s.p.s.menu.MenuSide = side;
    s.p.s.menu.MenuRow = 0;
    lumo::PlaceHighlight(s.p);
    for (int row = 0; row < 17; ++row) lumo::MoveHighlightDown(s.p);
    FUZZ_CHECK(s.p.s.menu.MenuRow == 16, "Down stops at row 16");
    lumo::RestoreHighlight(s.p, s.p.s.menu.HighlightColumn, s.p.s.menu.HighlightRow);
  }

  int first = 0, last = 0;
  for (int n = 1; n <= 118; ++n)
    if (Openable(s.p.s.reader.ArticleIndex[n - 1])) {
      if (!first) first = n;
      last = n;
    }
  // The line past the last record opens nothing at all.
  s.p.s.reader.CurrentPage = 5;
  s.p.s.menu.MenuSide = 1;
  s.p.s.menu.MenuRow = 16;
  std::vector<uint8_t> selected = s.StateBytes();
  lumo::OpenSelectedItem(s.p);
  FUZZ_CHECK(s.StateBytes() == selected, "menu line 119 opens nothing");

  if (first && Open(s, first) && last != first) Open(s, last);
  return 0;
}
