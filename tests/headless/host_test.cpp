// The headless host with stand-in programs: input timing, waits, limits, snapshots.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "host/headless/headless_host.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "pc/vga_registers.h"
#include "support/png_probe.h"
#include "support/support.h"

namespace host::headless {
namespace {

using testing_support::TempDir;
constexpr uint64_t kMs = 1'000'000;

// Standard output and standard error of a host, caught in memory.
struct Streams {
  char* outData = nullptr;
  char* errData = nullptr;
  size_t outSize = 0, errSize = 0;
  std::FILE* out = open_memstream(&outData, &outSize);
  std::FILE* err = open_memstream(&errData, &errSize);
  ~Streams() {
    Close();
    std::free(outData);
    std::free(errData);
  }
  void Close() {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    out = err = nullptr;
  }
  std::string Out() {
    Close();
    return std::string(outData, outSize);
  }
  std::string Err() {
    Close();
    return std::string(errData, errSize);
  }
};

struct Event {
  uint64_t at;
  uint16_t a, b, c;  // a key byte; or mouse x, y, buttons
  bool operator==(const Event& o) const { return a == o.a && b == o.b && c == o.c; }
};

// What a stand-in program saw, and how its run ended.
struct Seen {
  std::vector<Event> keys, mouse;
  uint64_t endedAt = 0;
  uint64_t endedFrame = 0;
};

enum class Style { Idle, MousePoll, Busy };

// A program that never ends by itself: it waits at the idle point (Idle), polls the mouse
// driver and logs every change, making the idle call after each poll (MousePoll), or polls the
// retrace bit and never idles (Busy). Every keyboard byte is logged with its time by its own
// interrupt handler.
ProgramMain StandIn(Seen& seen, Style style, uint8_t mode = 0x10) {
  return [&seen, style, mode](pc::Machine& m) -> pc::ProgramEnd {
    try {
      pc::FarPtr handler = m.RegisterHandler([&seen, &m] {
        uint64_t at = m.Now();
        seen.keys.push_back({at, m.In(pc::ports::kKeyboardData), 0, 0});
        m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
      });
      m.Poke16(0, 9 * 4, handler.off);
      m.Poke16(0, 9 * 4 + 2, handler.seg);
      pc::Regs r;
      r.ax = mode;
      m.Int(pc::video_bios::kVector, r);
      for (;;) {
        if (style == Style::Busy) {
          m.In(pc::vga_reg::kInputStatus1);
        } else if (style == Style::MousePoll) {
          pc::Regs q;
          q.ax = 3;
          m.Int(pc::mouse_call::kVector, q);
          Event e{m.Now(), q.cx, q.dx, q.bx};
          if (seen.mouse.empty() || !(seen.mouse.back() == e)) seen.mouse.push_back(e);
          pc::Regs idle;
          m.Int(pc::dos_call::kIdleVector, idle);  // a waiting program's idle call, once a pass
        } else {
          pc::Regs q;
          m.Int(pc::dos_call::kIdleVector, q);
        }
      }
    } catch (const pc::ProgramEnd& end) {
      seen.endedAt = m.Now();
      seen.endedFrame = m.FrameNumber();
      return end;
    }
  };
}

Options WithScript(const std::string& text) {
  Options o;
  o.script = ParseScript(text);
  return o;
}

TEST(HeadlessHostTest, KeysArePacedAndReleasedAfter50Ms) {
  Streams s;
  Seen seen;
  HeadlessHost host(WithScript("wait\nkey up\nkey a\nwait\nclose\n"), s.out, s.err);
  host.Prepare();
  EXPECT_EQ(host.Run(StandIn(seen, Style::Idle)), 0);
  EXPECT_EQ(s.Err(), "");
  const uint16_t bytes[] = {0xE0, 0x48, 0xE0, 0xC8, 0x1E, 0x9E};
  const uint64_t after[] = {0, 1 * kMs, 50 * kMs, 51 * kMs, 52 * kMs, 100 * kMs};
  ASSERT_EQ(seen.keys.size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(seen.keys[i].a, bytes[i]) << i;
    EXPECT_NEAR(static_cast<double>(seen.keys[i].at - seen.keys[0].at), after[i], 20'000) << i;
  }
}

TEST(HeadlessHostTest, MouseMovesPressesAndClicks) {
  Streams s;
  Seen seen;
  HeadlessHost host(WithScript("wait\nmouse 100 50\nwait\npress right\nwait\nrelease right\n"
                               "click left 10 20\nwait\nclose\n"),
                    s.out, s.err);
  host.Prepare();
  EXPECT_EQ(host.Run(StandIn(seen, Style::MousePoll)), 0);
  // The driver reports lines 100 lower than the screen's. Its first poll, before the program
  // first waits, finds the driver's own start place; each change after it reaches the program
  // by itself, even with no wait between.
  const Event want[] = {{0, 320, 275, 0}, {0, 100, 150, 0}, {0, 100, 150, 2},
                        {0, 100, 150, 0}, {0, 10, 120, 1},  {0, 10, 120, 0}};
  ASSERT_EQ(seen.mouse.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(seen.mouse[i], want[i]) << i;
  EXPECT_NEAR(static_cast<double>(seen.mouse[5].at - seen.mouse[4].at), 50 * kMs, 20'000);
}

TEST(HeadlessHostTest, FramesCountFramesOfVirtualTime) {
  Streams s;
  Seen seen;
  HeadlessHost host(WithScript("frames 70\nclose"), s.out, s.err);
  host.Prepare();
  EXPECT_EQ(host.Run(StandIn(seen, Style::Busy)), 0);
  // A busy program first meets the host at the start of frame 1.
  EXPECT_EQ(seen.endedFrame, 71u);
}

TEST(HeadlessHostTest, TimeLimitStopsTheProgramWith124) {
  for (Style style : {Style::Idle, Style::Busy}) {
    Streams s;
    Seen seen;
    Options o;
    o.maxNs = 2 * kNsPerSecond;
    HeadlessHost host(std::move(o), s.out, s.err);
    host.Prepare();
    EXPECT_EQ(host.Run(StandIn(seen, style)), kExitTimeLimit);
    EXPECT_GE(seen.endedAt, 2 * kNsPerSecond);
    EXPECT_LT(seen.endedAt, 2 * kNsPerSecond + 15 * kMs);
    EXPECT_NE(s.Err().find("--max-seconds"), std::string::npos);
  }
}

TEST(HeadlessHostTest, WaitGivesUpAfter60Seconds) {
  Streams s;
  Seen seen;
  HeadlessHost host(WithScript("# never idle\nframes 1\nwait\n"), s.out, s.err);
  host.Prepare();
  EXPECT_EQ(host.Run(StandIn(seen, Style::Busy)), kExitRunFailed);
  // The wait began at the second frame (about 27 ms in) and gives up 60 s later, to the
  // nanosecond now that the machine serves the host's timed events between frames.
  EXPECT_GE(seen.endedAt, 60 * kNsPerSecond + 20 * kMs);
  EXPECT_LT(seen.endedAt, 60 * kNsPerSecond + 50 * kMs);
  EXPECT_NE(s.Err().find("script line 3: wait"), std::string::npos) << s.Err();
}

TEST(HeadlessHostTest, SnapWritesTheLastFrame) {
  struct Case {
    uint8_t mode;
    int width, height;
    std::set<util::Rgb> colours;  // freshly set modes show black, text mode its cursor too
  };
  const Case kCases[] = {{0x10, 640, 350, {{0, 0, 0}}},
                         {0x13, 320, 200, {{0, 0, 0}}},
                         {0x03, 720, 400, {{0, 0, 0}, {0xAA, 0xAA, 0xAA}}}};
  for (const Case& c : kCases) {
    TempDir dir;
    Streams s;
    Seen seen;
    Options o = WithScript("frames 2\nsnap shot.png\nclose\n");
    o.snapshots = dir / "shots";  // made when missing
    HeadlessHost host(std::move(o), s.out, s.err);
    host.Prepare();
    EXPECT_EQ(host.Run(StandIn(seen, Style::Busy, c.mode)), 0);
    auto picture = testing_support::ReadRgbPng(dir / "shots" / "shot.png");
    EXPECT_EQ(picture.width, c.width);
    EXPECT_EQ(picture.height, c.height);
    EXPECT_EQ(picture.Colours(), c.colours) << int{c.mode};
  }
}

TEST(HeadlessHostTest, SnapBeforeTheFirstFrameFails) {
  TempDir dir;
  Streams s;
  Seen seen;
  Options o = WithScript("snap early.png\n");
  o.snapshots = dir.path();
  HeadlessHost host(std::move(o), s.out, s.err);
  host.Prepare();
  EXPECT_EQ(host.Run(StandIn(seen, Style::Idle)), kExitRunFailed);
  EXPECT_NE(s.Err().find("script line 1: snap: no frame"), std::string::npos) << s.Err();
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(HeadlessHostTest, PassesStandardOutputAndExitCode) {
  Streams s;
  HeadlessHost host(Options{}, s.out, s.err);
  host.Prepare();
  const std::string bytes("a\0b\r\n\x1a\xff", 7);
  int status = host.Run([&](pc::Machine& m) -> pc::ProgramEnd {
    try {
      std::copy(bytes.begin(), bytes.end(), m.Mem(0x2000, 0));
      pc::Regs r;
      r.set_ah(pc::dos_call::kWrite);
      r.bx = pc::dos_call::kStandardOutput;
      r.cx = static_cast<uint16_t>(bytes.size());
      r.ds = 0x2000;
      m.Int(pc::dos_call::kVector, r);
      r.set_ah(pc::dos_call::kExit);
      r.set_al(7);
      m.Int(pc::dos_call::kVector, r);
    } catch (const pc::ProgramEnd& end) {
      return end;
    }
    return {};
  });
  EXPECT_EQ(status, 7);
  EXPECT_EQ(s.Out(), bytes);
  EXPECT_EQ(s.Err(), "");
}

// Commands the program's end left unrun are reported; --strict fails the run for them, and only
// for them (a script that ran whole keeps the program's own exit code).
TEST(HeadlessHostTest, UnrunCommandsAreReportedAndFailOnlyAStrictRun) {
  struct Case {
    const char* script;
    bool strict;
    int status;
  };
  for (const Case& c :
       {Case{"frames 1\nwait\nkey esc\n", false, 5},
        Case{"frames 1\nwait\nkey esc\n", true, kExitRunFailed}, Case{"", true, 5}}) {
    Streams s;
    Options o = WithScript(c.script);
    o.strict = c.strict;
    HeadlessHost host(std::move(o), s.out, s.err);
    host.Prepare();
    EXPECT_EQ(host.Run([](pc::Machine&) {
      return pc::ProgramEnd{5, pc::EndReason::Exit};
    }),
              c.status)
        << c.script << c.strict;
    if (*c.script) {
      EXPECT_NE(s.Err().find("before script line 1; 3 command(s)"), std::string::npos) << s.Err();
    }
  }
}

TEST(HeadlessHostTest, PrepareRefusesWhatCannotWork) {
  TempDir dir;
  testing_support::WriteText(dir / "file", "x");
  struct Case {
    const char* what;
    Options options;
    std::string says;
  };
  std::vector<Case> cases;
  {
    Options o = WithScript("wait\nclick left\n");
    o.mouseDriver = false;
    cases.push_back({"mouse without a driver", std::move(o), "script line 2"});
  }
  {
    Options o;
    o.dir = dir / "missing";
    cases.push_back({"no such --dir", std::move(o), "--dir"});
  }
  {
    Options o;
    o.record = dir / "file" / "frames";
    cases.push_back({"record under a file", std::move(o), "--record"});
  }
  {
    Options o = WithScript("snap a.png");
    o.snapshots = dir / "file";
    cases.push_back({"snapshots is a file", std::move(o), "--snapshots"});
  }
  {
    Options o;
    o.trace = dir.path();
    cases.push_back({"trace is a folder", std::move(o), "--trace"});
  }
  {
    Options o;
    o.trace = dir / "missing" / "trace.txt";
    cases.push_back({"trace in a missing folder", std::move(o), "--trace"});
  }
  if (geteuid() != 0) {  // permissions do not bind root
    std::filesystem::create_directory(dir / "locked");
    std::filesystem::permissions(
        dir / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    Options o;
    o.record = dir / "locked";
    cases.push_back({"unwritable record folder", std::move(o), "cannot write"});
  }
  for (Case& c : cases) {
    Streams s;
    HeadlessHost host(std::move(c.options), s.out, s.err);
    try {
      host.Prepare();
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const UsageError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos)
          << c.what << ": " << e.what();
    }
  }
  std::error_code ec;
  std::filesystem::permissions(dir / "locked", std::filesystem::perms::owner_all, ec);
  // Nothing was left behind: no frames folder, no trace.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  EXPECT_FALSE(std::filesystem::exists(dir / "file" / "frames"));
}

}  // namespace
}  // namespace host::headless
