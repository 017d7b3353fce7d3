// An article of any bytes, under any declared size: LoadArticle, then turns to the last spread
// and back. The page buffer must hold exactly the bytes the entry supplies (at most its 30001
// bytes, zero after them), PageCount must follow the size, and nothing outside the page reader's
// own state may change.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "reader/pages.h"
#include "reader/turning.h"
#include "startup/state.h"
#include "support/reading_screen.h"

namespace {

using fuzzing::CheckStateUnchangedOutside;
using fuzzing::ReadingScreen;

struct Fixture {
  Fixture() : screen(authoring::DemoIssueEntries()) {
    for (uint16_t n = 1; n <= 118; ++n)
      if (screen.p.s.reader.ArticleIndex[n - 1].FileName.View() == "pomoc.txt") item = n;
    if (!item) fuzzing::Fail("the demo issue's index names no pomoc.txt");
  }
  ReadingScreen screen;
  uint16_t item = 0;
};

// The size word of directory record 0.
void SetDeclaredSize(std::vector<uint8_t>& file, int32_t size) {
  const uint32_t last = file[2] | file[3] << 8, pages = file[4] | file[5] << 8;
  const uint32_t d = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
  for (int i = 0; i < 4; ++i)
    file[d + 2 + 17 + i] = static_cast<uint8_t>(static_cast<uint32_t>(size) >> (8 * i));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Byte 0 bit 0: a declared size in the next four bytes (little-endian); then the entry's bytes.
  if (size < 1) return 0;
  const bool declared = data[0] & 1;
  if (declared && size < 5) return 0;
  const size_t skip = declared ? 5 : 1;
  const std::vector<uint8_t> text(data + skip, data + size);
  const int32_t entrySize =
      declared
          ? static_cast<int32_t>(data[1] | data[2] << 8 | data[3] << 16 | uint32_t{data[4]} << 24)
          : static_cast<int32_t>(text.size());

  static Fixture f;
  ReadingScreen& s = f.screen;
  s.Restore();
  std::vector<uint8_t> file = authoring::BuildIssue({{"POMOC.TXT", text, std::nullopt}});
  SetDeclaredSize(file, entrySize);
  fuzzing::WriteFile(fuzzing::WorkFolder() / "lumo.prg", file);

  const lumo::State& st = s.p.s;
  const auto& r = st.reader;
  const fuzzing::StateRange reader = fuzzing::RangeOf(s.p, st.reader);
  std::vector<uint8_t> before = s.StateBytes();
  lumo::LoadArticle(s.p, f.item);
  CheckStateUnchangedOutside(before, s.StateBytes(), {reader}, "LoadArticle");

  // One read of the size's low 16 bits, as far as the buffer goes; the end-of-entry rule gives
  // nothing to an entry whose declared size is below that.
  const int32_t count = std::min<int32_t>(static_cast<uint16_t>(entrySize), lumo::kPageBufferSize);
  const int32_t delivered = entrySize >= count ? count : std::max(entrySize, 0);
  const size_t supplied = std::min<size_t>(static_cast<size_t>(delivered), text.size());
  FUZZ_CHECK(r.PageCount == count / lumo::kPageBytes, "PageCount from the size");
  FUZZ_CHECK(r.CurrentPage == 0 && r.ViewSlot == 0, "the first spread");
  for (size_t i = 0; i < sizeof r.PageBuffer; ++i)
    FUZZ_CHECK(r.PageBuffer[i] == (i < supplied ? text[i] : 0),
               "page buffer byte " + std::to_string(i));

  // Forward to the last spread from the one before it, then one refused turn and one back.
  const fuzzing::StateRange input = fuzzing::RangeOf(s.p, st.input);
  auto& w = s.p.s.reader;
  if (w.PageCount >= 2) {
    w.CurrentPage = static_cast<int16_t>(w.PageCount - 2);
    lumo::DrawPage(s.p, w.CurrentPage, 0);
    lumo::DrawPage(s.p, static_cast<int16_t>(w.CurrentPage + 1), 1);
  }
  const std::vector<uint8_t> start = s.StateBytes();
  lumo::TurnPage(s.p, 1);
  const bool turned = r.PageCount >= 2;
  FUZZ_CHECK(r.CurrentPage == std::max<int16_t>(r.PageCount - 1, 0), "at the last spread");
  FUZZ_CHECK(r.ViewSlot == (turned ? 1 : 0), "the view after the turn");
  before = s.StateBytes();
  lumo::TurnPage(s.p, 1);
  FUZZ_CHECK(s.StateBytes() == before, "a turn past the last spread does nothing");
  lumo::TurnPage(s.p, -1);
  FUZZ_CHECK(r.CurrentPage == std::max<int16_t>(r.PageCount - 2, 0), "one turn back");
  CheckStateUnchangedOutside(start, s.StateBytes(), {reader, input}, "TurnPage");
  return 0;
}
