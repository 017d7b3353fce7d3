// Positions: --open of every article of the sample, at its first and its last spread, shows the
// picture that the program's keys pressed by hand in a script lead to; the position read from
// the program's data is where the keys went.
#include "session/position.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "session/session.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;
using session::Position;

const fs::path kSample = testing_support::SampleIssueDir();

using Feed = std::function<uint64_t(pc::Machine&, uint64_t, bool, bool&)>;

// Runs the reader on the sample in-process with `script`, snapshots into `snaps`.
void RunSample(const std::string& script, const fs::path& snaps, Feed feed) {
  host::headless::Options o;
  o.dir = kSample;
  o.script = host::headless::ParseScript(script);
  o.snapshots = snaps;
  o.feed = std::move(feed);
  FILE* null = std::fopen("/dev/null", "w");
  host::headless::HeadlessHost host(std::move(o), null, stderr);
  host.Prepare();
  const int status = host.Run(lumo::RunReader);
  std::fclose(null);
  // ASSERT_EQ needs a function returning void. A failure ends only this helper, and the calling
  // test goes on.
  ASSERT_EQ(status, 0);
}

// Each press is followed by a wait, so presses do not pile up: two of "right" give "key right,
// wait, key right, wait". With n = 0 the result is empty and adds nothing to a script.
std::string Keys(const std::string& name, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "key " + name + "\nwait\n";
  return s;
}

// The script a person would follow from the start to item `item`, spread 1.
std::string ByHand(int item) {
  // Items count from 1 and stand 17 to a page. The first press of right leads to page 1 and each
  // further page takes two more; the cursor is taken to start on row 6 and to keep its row. Item
  // 40 is page 2, row 5: three times right, once up, then enter. Item 1 is page 0, row 0: six
  // times up.
  const int page = (item - 1) / 17, row = (item - 1) % 17;
  return "wait\n" + Keys("right", page == 0 ? 0 : 2 * page - 1) +
         (row > 6 ? Keys("down", row - 6) : Keys("up", 6 - row)) + "key enter\nwait\n";
}

TEST(Position, OpenShowsWhatTheKeysLeadToForEveryArticleAtItsFirstAndLastSpread) {
  // The sample's articles, from its index.
  std::vector<int> items;
  {
    TempDir dir;
    RunSample("wait\nkey esc\n", dir.path(), [&](pc::Machine& m, uint64_t, bool idle, bool&) {
      // The index is read from the running program once it idles in the contents, and the list is
      // filled only while still empty, so later calls do not add the items twice.
      if (items.empty() && idle && session::ReadPosition(m).where == Position::Where::Menu) {
        // The program's State lies at offset 0 of its segment, so the machine's memory is read in
        // place. The reference is good only while the machine runs, hence the reading inside the
        // feed.
        const auto& s = *reinterpret_cast<lumo::State*>(m.Mem(pc::Machine::kProgramSegment, 0));
        for (int n = 1; n <= session::kItems; ++n) {
          const std::string_view name = s.reader.ArticleIndex[n - 1].FileName.View();
          // Entries whose names begin this way are not articles. A name shorter than five
          // characters is simply compared whole, as substr clips the length.
          if (name.substr(0, 5) != "empty" && name.substr(0, 5) != "dzial") items.push_back(n);
        }
      }
      return UINT64_MAX;
    });
  }
  // Without this, an index that was not read would leave the loop below nothing to do, and the
  // test would pass.
  ASSERT_GT(items.size(), 10u);
  for (int item : items) {
    SCOPED_TRACE("item " + std::to_string(item));
    TempDir dir;
    int spreads = 0;
    Position first, last;
    // Forty presses are meant to be more than any article has spreads; the check that the last
    // spread was reached catches an article that is longer.
    RunSample(ByHand(item) + "snap first.png\n" + Keys("right", 40) +
                  "snap last.png\nkey esc\n"
                  "wait\nkey esc\n",
              dir.path(), [&](pc::Machine& m, uint64_t, bool idle, bool&) {
                const Position p = session::ReadPosition(m);
                // Positions are taken only when the program is idle. The last one seen inside the
                // article stays in `last`, since leaving for the contents no longer matches.
                if (idle && p.where == Position::Where::Article) {
                  if (p.spread == 1) first = p;
                  last = p;
                  spreads = session::SpreadCount(m);
                }
                return UINT64_MAX;
              });
    EXPECT_EQ(first, (Position{Position::Where::Article, 0, 0, 0, item, 1}));
    ASSERT_EQ(last.spread, spreads);
    // An article of one spread runs twice with spread 1, and both pictures are compared with
    // first.png.
    for (int spread : {1, spreads}) {
      session::SessionPlayer player;
      player.Open(Position{Position::Where::Article, 0, 0, 0, item, spread});
      const std::string name = "open" + std::to_string(spread) + ".png";
      // The script holds no key that leads to the article: the player alone brings the program
      // there through the feed.
      RunSample("wait\nsnap " + name + "\nkey esc\nwait\nkey esc\n", dir.path(),
                [&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
                  return player.Service(m, now, idle, playing);
                });
      EXPECT_TRUE(player.TakeNotes().empty());
      EXPECT_EQ(ReadBytes(dir / name), ReadBytes(dir / (spread == 1 ? "first.png" : "last.png")))
          << "spread " << spread;
    }
  }
}

// The three numbers after Menu are spread, side and row. Rows run from 0 to 16, so the second case
// is the last row of the first spread's other side.
TEST(Position, TheContentsAreReachedAtAnySpreadSideAndRow) {
  const Position cases[] = {
      {Position::Where::Menu, 0, 0, 0, 0, 0},
      {Position::Where::Menu, 0, 1, 16, 0, 0},
      {Position::Where::Menu, 3, 0, 2, 0, 0},
      {Position::Where::Menu, 5, 1, 12, 0, 0},
  };
  for (const Position& target : cases) {
    SCOPED_TRACE(session::Describe(target) + " side " + std::to_string(target.side));
    TempDir dir;
    session::SessionPlayer player;
    player.Open(target);
    std::optional<Position> there;
    RunSample("wait\nkey esc\n", dir.path(),
              [&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
                const uint64_t next = player.Service(m, now, idle, playing);
                // Only the first idle moment after the player is done counts; later the script's
                // esc leaves the contents.
                if (!playing && idle && !there) there = session::ReadPosition(m);
                return next;
              });
    // If the target was never reached, `there` is still empty, which is unequal to any position,
    // so the test fails.
    EXPECT_EQ(there, target);
  }
}

TEST(Position, AnItemThatOpensNothingIsRefusedWithOneLine) {
  TempDir dir;
  session::SessionPlayer player;
  player.Open(Position{Position::Where::Article, 0, 0, 0, 1, 1});  // a blank line over a picture
  std::vector<std::string> notes;
  RunSample("wait\nkey esc\n", dir.path(),
            [&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
              const uint64_t next = player.Service(m, now, idle, playing);
              // Notes are gathered after every call over the whole run, so the count of one below
              // also shows that the refusal is not repeated.
              for (auto& n : player.TakeNotes()) notes.push_back(n);
              return next;
            });
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("item 1"), std::string::npos) << notes[0];
}

TEST(Position, OpenTakesAnItemAndASpread) {
  // Without a colon the spread is 1.
  EXPECT_EQ(session::ParseOpen("12"), (Position{Position::Where::Article, 0, 0, 0, 12, 1}));
  EXPECT_EQ(session::ParseOpen("118:7"), (Position{Position::Where::Article, 0, 0, 0, 118, 7}));
  // Items run from 1 to 118, so 0 and 119 fall just outside. Spreads start at 1 too, and a
  // trailing space or a second colon spoils the whole text.
  for (const char* bad : {"", "0", "119", "5:0", "5:", ":3", "x", "5:2:1", "-1", "5 "})
    EXPECT_FALSE(session::ParseOpen(bad)) << bad;
}

}  // namespace
