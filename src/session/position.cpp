#include "session/position.h"

#include <charconv>
#include <cstring>

#include "startup/state.h"

namespace session {
namespace {

constexpr uint8_t kEsc = 0x01, kEnter = 0x1C, kUp = 0x48, kLeft = 0x4B, kRight = 0x4D, kDown = 0x50;
constexpr uint8_t kExtended = 0xE0, kBreak = 0x80;
constexpr int kMenuPageCount = 6;
constexpr size_t kLineBytes = 40, kTitleBytes = 38;

const lumo::State& StateOf(pc::Machine& m) {
  return *reinterpret_cast<const lumo::State*>(m.Mem(pc::Machine::kProgramSegment, 0));
}

// The program's PrefixMatch: the pattern against the stored bytes, whatever the length says.
bool Marked(const lumo::IndexRecord& r, const char* marker) {
  return std::memcmp(r.FileName.chars, marker, std::strlen(marker)) == 0;
}
bool Opens(const lumo::IndexRecord& r) { return !Marked(r, "empty") && !Marked(r, "dzial"); }

// Whether the page buffer holds the contents as the menu builds them from the index.
bool ShowsMenu(const lumo::State& s) {
  if (s.reader.PageCount != kMenuPageCount) return false;
  for (int k = 0; k < kItems; ++k) {
    const lumo::IndexRecord& r = s.reader.ArticleIndex[k];
    const uint8_t* line = s.reader.PageBuffer + kLineBytes * k;
    if (Marked(r, "empty")) {
      for (size_t i = 0; i < kTitleBytes; ++i)
        if (line[i] != ' ') return false;
    } else if (std::memcmp(line, r.Title.chars, kTitleBytes) != 0) {
      return false;
    }
    if (line[38] != 13 || line[39] != 10) return false;
  }
  return true;
}

char Upper(uint8_t c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); }

// The article whose entry the archive opened last: its directory record, the one that matched,
// stays in the archive's variables (a length byte and up to 12 characters of name).
int OpenedItem(const lumo::State& s) {
  const uint8_t* record = s.archive.Record;
  const uint8_t length = record[0];
  if (length == 0 || length > 12) return 0;
  int found = 0;
  for (int n = 1; n <= kItems; ++n) {
    const lumo::IndexRecord& r = s.reader.ArticleIndex[n - 1];
    if (!Opens(r) || r.FileName.length != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i)
      same = Upper(r.FileName.chars[i]) == Upper(record[1 + i]);
    if (!same) continue;
    // Two lines may open the same entry: the one opened is on the highlighted row.
    if ((n - 1) % kRowsPerPage == s.menu.MenuRow) return n;
    if (found == 0) found = n;
  }
  return found;
}

}  // namespace

std::string Describe(const Position& p) {
  switch (p.where) {
    case Position::Where::Titles:
      return "the title screens";
    case Position::Where::Menu:
      return "the contents, page " + std::to_string(p.page + p.side + 1) + ", row " +
             std::to_string(p.row + 1);
    case Position::Where::Article:
      return "item " + std::to_string(p.item) + ", spread " + std::to_string(p.spread);
  }
  return "";
}

Position ReadPosition(pc::Machine& machine) {
  const lumo::State& s = StateOf(machine);
  Position p;
  if (ShowsMenu(s)) {
    p.where = Position::Where::Menu;
    p.page = s.reader.CurrentPage;
    p.side = s.menu.MenuSide;
    p.row = s.menu.MenuRow;
    return p;
  }
  if (s.reader.PageCount <= 0) return p;  // no document yet: the titles
  if (const int item = OpenedItem(s)) {
    p.where = Position::Where::Article;
    p.item = item;
    p.spread = s.reader.CurrentPage + 1;
  }
  return p;
}

int SpreadCount(pc::Machine& machine) {
  const int count = StateOf(machine).reader.PageCount;
  return count > 1 ? count : 1;
}

std::optional<Position> ParseOpen(std::string_view text) {
  auto number = [](std::string_view t, int& v) {
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    return ec == std::errc() && end == t.data() + t.size() && !t.empty();
  };
  Position p;
  p.where = Position::Where::Article;
  p.spread = 1;
  const size_t colon = text.find(':');
  if (!number(text.substr(0, colon), p.item) || p.item < 1 || p.item > kItems) return {};
  if (colon != std::string_view::npos &&
      (!number(text.substr(colon + 1), p.spread) || p.spread < 1 || p.spread > 30000))
    return {};
  return p;
}

void Navigator::Press(pc::Machine& machine, uint8_t make, bool extended) {
  if (extended) machine.PushScanCode(kExtended);
  machine.PushScanCode(make);
  releasePending_ = make;
  releaseExtended_ = extended;
}

uint64_t Navigator::Feed(pc::Machine& machine, uint64_t now, bool idle) {
  (void)now;
  if (state_ != State::Going || !idle) return UINT64_MAX;
  if (releasePending_ != 0) {
    // The key goes up at the wait after the one that took it, as a person's would.
    if (releaseExtended_) machine.PushScanCode(kExtended);
    machine.PushScanCode(static_cast<uint8_t>(releasePending_ | kBreak));
    releasePending_ = 0;
    return UINT64_MAX;
  }
  const Position at = ReadPosition(machine);
  if (at == target_) {
    state_ = State::Arrived;
    return UINT64_MAX;
  }
  switch (at.where) {
    case Position::Where::Titles:
      break;  // the titles take no key
    case Position::Where::Menu: {
      int page = target_.page, side = target_.side, row = target_.row;
      if (target_.where == Position::Where::Article) {
        const lumo::IndexRecord& r = StateOf(machine).reader.ArticleIndex[target_.item - 1];
        if (!Opens(r)) {
          state_ = State::Refused;
          why_ = "item " + std::to_string(target_.item) + " opens no article";
          return UINT64_MAX;
        }
        // The page that holds the item, selected with the fewest moves from the first spread:
        // on the right of the spread before it.
        const int itemPage = (target_.item - 1) / kRowsPerPage;
        page = itemPage == 0 ? 0 : itemPage - 1;
        side = itemPage == 0 ? 0 : 1;
        row = (target_.item - 1) % kRowsPerPage;
      }
      // Each Right moves the highlight one step along pages and sides, each Left one back.
      const int want = 2 * page + side, have = 2 * at.page + at.side;
      if (have < want) {
        Press(machine, kRight, true);
      } else if (have > want) {
        Press(machine, kLeft, true);
      } else if (at.row < row) {
        Press(machine, kDown, true);
      } else if (at.row > row) {
        Press(machine, kUp, true);
      } else if (target_.where == Position::Where::Article) {
        Press(machine, kEnter, false);
      }
      break;
    }
    case Position::Where::Article:
      if (target_.where != Position::Where::Article || at.item != target_.item) {
        Press(machine, kEsc, false);
      } else if (at.spread < target_.spread) {
        if (at.spread >= SpreadCount(machine)) {
          state_ = State::Arrived;  // the article ends before the spread asked for
          return UINT64_MAX;
        }
        Press(machine, kRight, true);
      } else {
        Press(machine, kLeft, true);
      }
      break;
  }
  return UINT64_MAX;
}

}  // namespace session
