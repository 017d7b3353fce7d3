#pragma once
// Where the reader is: the titles, the contents (a spread and its highlighted row), or an
// article (its item number in the index and a spread). Read from the program's data in the
// machine's conventional memory; and the program's own keys that lead there from the start.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace session {

inline constexpr int kItems = 118;  // records of the article index
inline constexpr int kRowsPerPage = 17;

struct Position {
  enum class Where : uint8_t { Titles = 0, Menu = 1, Article = 2 };
  Where where = Where::Titles;
  // Menu: the spread's left page (0..5), the highlight on its left (0) or right (1) page, row.
  int page = 0, side = 0, row = 0;
  // Article: item number 1..118 and spread from 1.
  int item = 0, spread = 0;
  bool operator==(const Position&) const = default;
};

std::string Describe(const Position& p);  // "item 12, spread 3", "the contents, ..."

// Reads the reader's position from its data. Meant for a program waiting for input: in the
// middle of a page turn or a fade it may still show the last one. Nothing before the program
// has its data (the titles count as Titles).
Position ReadPosition(pc::Machine& machine);
// The number of spreads of the article being shown (from 1).
int SpreadCount(pc::Machine& machine);

// "ITEM" or "ITEM:SPREAD" (spread 1 when left out): an article position, or nothing.
std::optional<Position> ParseOpen(std::string_view text);

// Plays the program's keys that lead from its start to `target`, one at a time, each when the
// program waits for input (through the titles, which take no key, the contents' arrows, Enter,
// the article's arrows). A spread past the article's last stops at the last.
class Navigator {
 public:
  enum class State { Going, Arrived, Refused };
  explicit Navigator(Position target) : target_(target) {}
  // From a host's Service call; returns the time at which it needs the next call
  // (UINT64_MAX: the program's next wait will do).
  uint64_t Feed(pc::Machine& machine, uint64_t now, bool idle);
  State state() const { return state_; }
  const Position& target() const { return target_; }
  // Why the target cannot be reached (Refused): one line.
  const std::string& why() const { return why_; }

 private:
  void Press(pc::Machine& machine, uint8_t make, bool extended);

  Position target_;
  State state_ = State::Going;
  std::string why_;
  int releasePending_ = 0;  // the make code whose release goes at the next wait (0: none)
  bool releaseExtended_ = false;
};

}  // namespace session
