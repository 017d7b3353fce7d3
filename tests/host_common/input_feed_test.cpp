// The input feed both interactive hosts hand their keys and buttons through.
#include "host/common/input_feed.h"

#include <gtest/gtest.h>

#include <vector>

#include "pc/machine.h"
#include "support/test_host.h"

namespace host::common {
namespace {

constexpr uint64_t kMs = 1'000'000;
using Bytes = std::vector<uint8_t>;

// Three keys: 1 a plain key, 2 a grey key behind E0, 3 a key that does not repeat.
ScanBytes Make(int key) {
  ScanBytes b;
  if (key == 2) b.Add(0xE0);
  b.Add(static_cast<uint8_t>(0x10 + key));
  return b;
}
ScanBytes Release(int key) {
  ScanBytes b;
  if (key == 2) b.Add(0xE0);
  b.Add(static_cast<uint8_t>(0x90 + key));
  return b;
}
ScanBytes Repeat(int key) { return key == 3 ? ScanBytes{} : Make(key); }
constexpr KeyCodes kCodes{4, Make, Release, Repeat};

struct Rig {
  testing_support::TestHost host;
  pc::Machine machine{host, pc::MachineConfig{}};
  InputFeed feed{kCodes};

  // The bytes queued at the keyboard controller since the last look.
  Bytes Sent() {
    Bytes out;
    auto& kb = machine.keyboard();
    while (kb.HasPending()) {
      kb.Deliver(UINT64_MAX / 2);
      out.push_back(kb.ReadData());
    }
    return out;
  }
  uint8_t Buttons() { return machine.mouse()->Buttons(); }
};

TEST(InputFeed, ATapLastsFiftyMillisecondsAndReleasesKeepTheirOrder) {
  Rig r;
  r.feed.KeyDown(r.machine, 1, 0);
  r.feed.KeyDown(r.machine, 2, 10 * kMs);
  r.feed.KeyUp(r.machine, 2, 11 * kMs);  // due at 60 ms
  r.feed.KeyUp(r.machine, 1, 12 * kMs);  // due at 50 ms, but after the earlier release
  EXPECT_EQ(r.Sent(), (Bytes{0x11, 0xE0, 0x12}));
  EXPECT_EQ(r.feed.Service(r.machine, 49 * kMs), 60 * kMs);
  EXPECT_EQ(r.Sent(), Bytes{});
  r.feed.Service(r.machine, 60 * kMs);
  EXPECT_EQ(r.Sent(), (Bytes{0xE0, 0x92, 0x91}));
  // A long press is released at once; a press while its release waits sends that release first.
  r.feed.KeyDown(r.machine, 1, 100 * kMs);
  r.feed.KeyUp(r.machine, 1, 400 * kMs);
  r.feed.KeyDown(r.machine, 3, 500 * kMs);
  r.feed.KeyUp(r.machine, 3, 501 * kMs);
  r.feed.KeyDown(r.machine, 3, 502 * kMs);
  EXPECT_EQ(r.Sent(), (Bytes{0x11, 0x91, 0x13, 0x93, 0x13}));
  r.feed.KeyDown(r.machine, 0, 0);  // not a key
  r.feed.KeyDown(r.machine, 4, 0);
  EXPECT_EQ(r.Sent(), Bytes{});
}

TEST(InputFeed, AButtonTapIsHeldAndLetGoWhereItWasPressed) {
  Rig r;
  r.feed.MoveMouse(r.machine, 100, 200, 0);
  r.feed.Button(r.machine, 1, true, 0);
  r.feed.Button(r.machine, 1, false, 5 * kMs);
  EXPECT_EQ(r.Buttons(), 1);
  // The release falls due before the move: the machine never sees the button down elsewhere.
  r.feed.MoveMouse(r.machine, 600, 300, 70 * kMs);
  EXPECT_EQ(r.Buttons(), 0);
  EXPECT_EQ(r.machine.mouse()->X(), 600);
  r.feed.Button(r.machine, 2, true, 80 * kMs);
  r.feed.KeyDown(r.machine, 1, 80 * kMs);
  r.feed.ReleaseAll(r.machine, 81 * kMs);  // focus lost: everything up now
  EXPECT_EQ(r.Sent(), (Bytes{0x11, 0x91}));
  r.feed.Button(r.machine, 2, false, 90 * kMs);
  EXPECT_EQ(r.Buttons(), 2);
  EXPECT_EQ(r.feed.Service(r.machine, 90 * kMs), 130 * kMs);
  r.feed.Service(r.machine, 130 * kMs);
  EXPECT_EQ(r.Buttons(), 0);
}

// Repeats of a held key between `from` and `to`, asking every millisecond as a host would.
int RepeatsBetween(Typematic& t, uint64_t from, uint64_t to, int key) {
  int n = 0;
  for (uint64_t now = from; now <= to; now += kMs) {
    int k = t.TakeDue(now);
    if (k != 0) {
      EXPECT_EQ(k, key);
      ++n;
    }
  }
  return n;
}

TEST(Typematic, RepeatsAfterHalfASecondAtTenPointNineASecond) {
  Typematic t;
  EXPECT_EQ(t.NextDue(), UINT64_MAX);
  t.Press(7, true, 1000 * kMs);
  EXPECT_EQ(t.NextDue(), 1500 * kMs);
  EXPECT_EQ(RepeatsBetween(t, 1000 * kMs, 1499 * kMs, 7), 0);
  // From the first repeat at 1.5 s, one every 91.7 ms: 11 in the next second (0, 91.7, ..., 917).
  EXPECT_EQ(RepeatsBetween(t, 1500 * kMs, 2499 * kMs, 7), 11);
  t.Release(7);
  EXPECT_EQ(t.NextDue(), UINT64_MAX);
  EXPECT_EQ(RepeatsBetween(t, 2500 * kMs, 4000 * kMs, 7), 0);
}

TEST(Typematic, OnlyTheLastKeyPressedRepeats) {
  Typematic t;
  t.Press(1, true, 0);
  t.Press(2, true, 200 * kMs);  // takes the repeat over, with a fresh delay
  EXPECT_EQ(RepeatsBetween(t, 0, 699 * kMs, 2), 0);
  EXPECT_EQ(RepeatsBetween(t, 700 * kMs, 700 * kMs, 2), 1);
  t.Release(1);  // releasing another key leaves the repeat alone
  EXPECT_NE(t.NextDue(), UINT64_MAX);
  t.Release(2);
  EXPECT_EQ(t.NextDue(), UINT64_MAX);

  t.Press(1, true, 0);
  t.Press(3, false, 10 * kMs);  // a key that never repeats stops the other's repeat
  EXPECT_EQ(t.NextDue(), UINT64_MAX);
}

TEST(Typematic, AHostThatWasAwayGetsOneRepeatNotABurst) {
  Typematic t;
  t.Press(5, true, 0);
  EXPECT_EQ(t.TakeDue(5000 * kMs), 5);
  EXPECT_EQ(t.TakeDue(5000 * kMs), 0);
  EXPECT_EQ(t.NextDue(), 5000 * kMs + Typematic::kPeriodNs);
}

}  // namespace
}  // namespace host::common
