// The machine's core from outside: DOS files and heap, keyboard controller and interrupts,
// the idle point, the mouse driver.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "display/adapter.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using testing_support::TempDir;
using testing_support::TestHost;

struct Rig {
  explicit Rig(pc::MachineConfig config = {}) : m(host, Configured(std::move(config), dir)), p(m) {}
  static pc::MachineConfig Configured(pc::MachineConfig c, const TempDir& d) {
    c.dir = d.path();
    return c;
  }
  TempDir dir;
  TestHost host;
  pc::Machine m;
  lumo::Program p;
};

// Puts a routine of the test in vector 9, as the program's keyboard handler.
void SetKeyboardVector(pc::Machine& m, std::function<void()> handler) {
  const pc::FarPtr at = m.RegisterHandler(std::move(handler));
  m.Poke16(0, pc::ports::VectorOffset(pc::ports::kKeyboardVector), at.off);
  m.Poke16(0, pc::ports::VectorSegment(pc::ports::kKeyboardVector), at.seg);
}

int EndCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const pc::ProgramEnd& e) {
    return e.code;
  }
  return -1;
}

TEST(Dos, OpensPlainNamesInTheFolderOnlyIgnoringCase) {
  Rig r;
  testing_support::WriteText(r.dir / "LUMO.PRG", "abcdef");
  std::filesystem::create_directory(r.dir / "sub");
  testing_support::WriteText(r.dir / "sub" / "x", "x");
  struct Case {
    const char* name;
    bool opens;
  } cases[] = {{"lumo.prg", true},     {"LUMO.PRG", true}, {"Lumo.Prg", true},
               {"lumo.prgx", false},   {"sub/x", false},   {"../x", false},
               {"..", false},          {"sub", false},     {"", false},
               {"/etc/passwd", false}, {"sub\\x", false},  {"c:lumo.prg", false}};
  for (const auto& c : cases) {
    int h = lumo::DosOpen(r.p, c.name);
    EXPECT_EQ(h >= 0, c.opens) << c.name;
    if (h >= 0) lumo::DosClose(r.p, h);
  }
  EXPECT_EQ(r.m.dos().OpenFiles(), 0);
}

TEST(Dos, SeeksAndReadsIntoConventionalMemory) {
  Rig r;
  testing_support::WriteText(r.dir / "data.bin", "0123456789");
  int h = lumo::DosOpen(r.p, "data.bin");
  ASSERT_GE(h, 0);
  lumo::DosSeek(r.p, h, 7);
  uint8_t* buf = r.p.s.runtime.DosText;
  std::memset(buf, '.', 8);
  EXPECT_EQ(lumo::DosRead(r.p, h, r.p.Address(buf), 8), 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), "789.....");
  lumo::DosClose(r.p, h);
}

TEST(Dos, CapitalisesAsciiAndPolishLetters) {
  Rig r;
  const char text[] = "fnt.fnt \xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE";  // ąćęłńóśźż in code page 852
  std::memcpy(r.p.s.runtime.DosText, text, sizeof text - 1);
  pc::Regs regs = r.p.Registers();
  regs.set_ah(pc::dos_call::kCountry);
  regs.set_al(pc::dos_call::kCapitaliseString);
  regs.dx = r.p.Address(r.p.s.runtime.DosText).off;
  regs.cx = sizeof text - 1;
  r.m.Int(pc::dos_call::kVector, regs);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(r.p.s.runtime.DosText), sizeof text - 1),
            "FNT.FNT \xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD");
}

TEST(Dos, HeapExhaustionIsRunTimeError203NamingThePlace) {
  Rig r(pc::MachineConfig{.heapBytes = 40000});
  pc::FarPtr a = lumo::GetMem(r.p, 16001, "First");
  pc::FarPtr b = lumo::GetMem(r.p, 16001, "Second");
  EXPECT_NE(a.seg, b.seg);
  EXPECT_EQ(EndCode([&] { lumo::GetMem(r.p, 16001, "LoadSectionPictures"); }), 203);
  EXPECT_EQ(r.host.out, "Runtime error 203 at LoadSectionPictures.\r\n");
}

TEST(Dos, FreedBlocksAreReused) {
  Rig r(pc::MachineConfig{.heapBytes = 40000});
  pc::FarPtr a = lumo::GetMem(r.p, 30000, "A");
  lumo::FreeMem(r.p, a);
  pc::FarPtr b = lumo::GetMem(r.p, 30000, "B");
  EXPECT_EQ(a.seg, b.seg);
}

// A file opened again and again is read from the host once, and read afresh once it changed,
// whatever the change; a large file is read as the program asks.
TEST(Dos, OpensAgainSeeTheFileAsItIsNow) {
  Rig r;
  auto readAll = [&](const char* name, uint32_t at, uint16_t count) {
    int h = lumo::DosOpen(r.p, name);
    if (h < 0) return std::string("(missing)");
    lumo::DosSeek(r.p, h, at);
    uint8_t* buf = r.p.s.runtime.DosText;
    const int n = lumo::DosRead(r.p, h, r.p.Address(buf), count);
    lumo::DosClose(r.p, h);
    return std::string(reinterpret_cast<char*>(buf), static_cast<size_t>(std::max(n, 0)));
  };
  const auto file = r.dir / "data.bin";
  testing_support::WriteText(file, "first");
  EXPECT_EQ(readAll("data.bin", 0, 16), "first");
  EXPECT_EQ(readAll("DATA.BIN", 1, 16), "irst");
  // Written over in place, the same size, within the same second.
  {
    std::FILE* f = std::fopen(file.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("again", f);
    std::fclose(f);
  }
  const auto when = std::filesystem::last_write_time(file);
  std::filesystem::last_write_time(file, when + std::chrono::seconds(1));
  EXPECT_EQ(readAll("data.bin", 0, 16), "again");
  testing_support::WriteText(r.dir / "data.new", "third!");
  std::filesystem::rename(r.dir / "data.new", file);  // replaced whole
  EXPECT_EQ(readAll("data.bin", 0, 16), "third!");
  std::filesystem::remove(file);
  EXPECT_EQ(readAll("data.bin", 0, 16), "(missing)");
  // Larger than a disk cache would keep.
  std::vector<uint8_t> big(5 << 20, 'x');
  big[big.size() - 3] = 'e';
  testing_support::WriteBytes(r.dir / "big.bin", big);
  EXPECT_EQ(readAll("big.bin", static_cast<uint32_t>(big.size() - 3), 16), "exx");
  EXPECT_EQ(r.m.dos().OpenFiles(), 0);
}

// A string move within the video window does what its reads and writes one by one do: the
// same memory, latches and clock, and the frames that fall during it see it as far as it got.
TEST(VideoMove, SameAsItsReadsAndWritesOneByOne) {
  struct Case {
    const char* what;
    uint16_t from, to, count;
    uint8_t writeMode;
  } cases[] = {
      {"apart", 1000, 40000, 3000, 1},
      {"down, overlapping", 5000, 4990, 2000, 1},
      {"up, overlapping: the first bytes spread", 5000, 5010, 2000, 1},
      {"wrapping at 64 KiB", 65000, 100, 1500, 1},
      {"through three frames", 0, 30000, 30000, 1},
      {"write mode 0: through the whole path", 1000, 8000, 2000, 0},
      {"nothing", 10, 20, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    struct Run {
      Rig r;
      std::vector<std::vector<uint8_t>> frames;
    } a, b;
    for (Run* run : {&a, &b}) {
      run->r.host.onFrame = [run](const pc::Frame& f) { run->frames.push_back(f.rgb); };
      lumo::SetVideoMode(run->r.p, pc::video_bios::kMode640x350);
      for (int plane = 0; plane < 4; ++plane) {
        uint8_t* bytes = run->r.m.vga().MutablePlane(plane);
        for (uint32_t i = 0; i < 65536; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + plane * 61);
      }
      lumo::SetWriteMode(run->r.p, c.writeMode);
      lumo::SetBitMask(run->r.p, 0x3C);
      // Half a frame before the next retrace.
      run->r.m.Spend(run->r.m.vga().NextRetraceStart(run->r.m.Now()) - run->r.m.Now() - 7'000'000);
    }
    a.r.m.VideoMove(c.from, c.to, c.count);
    for (uint32_t k = 0; k < c.count; ++k) {
      b.r.m.VideoRead(static_cast<uint16_t>(c.from + k));
      b.r.m.VideoWrite(static_cast<uint16_t>(c.to + k), 0);
    }
    EXPECT_EQ(a.r.m.Now(), b.r.m.Now());
    EXPECT_EQ(a.r.m.FrameNumber(), b.r.m.FrameNumber());
    EXPECT_TRUE(a.frames == b.frames);
    for (int plane = 0; plane < 4; ++plane) {
      EXPECT_EQ(a.r.m.vga().Latch(plane), b.r.m.vga().Latch(plane));
      EXPECT_EQ(std::memcmp(a.r.m.vga().Plane(plane), b.r.m.vga().Plane(plane), 65536), 0);
    }
  }
}

// A wait for a status bit does what reading input status 1 until then does, read by read: the
// same clock, frames, host calls and interrupts, and the same next read after it, from every
// point of a frame, in each kind of mode, with host events and a key falling due on the way.
TEST(InStatusUntil, SameAsItsReadsOneByOne) {
  using namespace pc::vga_reg;
  struct Wait {
    uint8_t mask, want;
  } waits[] = {{kStatusVerticalRetrace, kStatusVerticalRetrace},
               {kStatusVerticalRetrace, 0},
               {kStatusDisplayDisabled, kStatusDisplayDisabled},
               {kStatusDisplayDisabled, 0},
               {kStatusVerticalRetrace | kStatusDisplayDisabled, kStatusDisplayDisabled}};
  struct Run {
    Rig r;
    std::vector<uint64_t> calls;  // the host's, at these times
    std::vector<uint64_t> keys;   // the keyboard handler's
    uint8_t last = 0;
  };
  struct Mode {
    uint8_t number;
    bool shortBlank;  // a line's blank of 8 dots, less than two reads
  } modes[] = {{pc::video_bios::kMode640x350, false},
               {pc::video_bios::kMode320x200, false},
               {pc::video_bios::kModeText, false},
               {pc::video_bios::kMode640x350, true}};
  int checked = 0;
  for (const Mode& mode : modes) {
    for (const Wait& w : waits) {
      for (uint64_t start = 0; start < 15'000'000; start += 1'234'567) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << int(mode.number) << (mode.shortBlank ? "+" : "") << " mask "
                     << int(w.mask) << " want " << int(w.want) << " from " << start);
        Run a, b;
        for (Run* run : {&a, &b}) {
          // Host events about every 2 ms, each on or just after an edge of the status, where
          // the reads around it matter; a key pressed at the third of them.
          run->r.host.onService = [run](pc::Machine& m, uint64_t now, bool) {
            run->calls.push_back(now);
            if (run->calls.size() == 3) m.PushScanCode(0x1C), m.PushScanCode(0x9C);
            static constexpr uint64_t kAfterEdge[] = {0, 1, 300, 500, 501, 999, 1000, 1001, 1500};
            return m.vga().NextStatusChange(now + 2'000'000) + kAfterEdge[run->calls.size() % 9];
          };
          pc::Machine& m = run->r.m;
          SetKeyboardVector(m, [run, &m] {
            run->keys.push_back(m.Now());
            m.In(pc::ports::kKeyboardData);
            m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
          });
          lumo::SetVideoMode(run->r.p, mode.number);
          if (mode.shortBlank) {
            run->r.m.Out(kCrtcIndex, crtc::kRetraceEnd);  // registers 0-7 writable
            run->r.m.Out(kCrtcIndex + 1, run->r.m.In(kCrtcIndex + 1) & ~crtc::kRetraceEndProtect);
            run->r.m.Out(kCrtcIndex, crtc::kHorizontalDisplayEnd);
            run->r.m.Out(kCrtcIndex + 1, 0x62);  // 99 of the line's 100 character clocks
          }
          run->r.m.Spend(start);
          run->r.m.In(kInputStatus1);
        }
        for (int round = 0; round < 3; ++round) {
          a.last = a.r.m.InStatusUntil(w.mask, w.want);
          do {
            b.last = b.r.m.In(kInputStatus1);
          } while ((b.last & w.mask) != w.want);
          ASSERT_EQ(a.last, b.last);
          ASSERT_EQ(a.r.m.Now(), b.r.m.Now());
        }
        EXPECT_EQ(a.r.m.In(kInputStatus1), b.r.m.In(kInputStatus1));  // the read after
        EXPECT_EQ(a.r.m.In(kInputStatus1), b.r.m.In(kInputStatus1));
        EXPECT_EQ(a.r.m.Now(), b.r.m.Now());
        EXPECT_EQ(a.r.m.FrameNumber(), b.r.m.FrameNumber());
        EXPECT_EQ(a.calls, b.calls);
        EXPECT_EQ(a.keys, b.keys);
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 4 * 5 * 13);
}

// A host that never looks at the pictures gets none drawn; it is told of every new one all
// the same, and once it wants them again the next is drawn as if none had been skipped.
TEST(Pictures, HostThatWantsNoneGetsNoneDrawnButEveryNewOneCounted) {
  Rig drawn, skipped;
  skipped.host.wantsPictures = false;
  std::vector<uint64_t> serials[2];
  for (Rig* rig : {&drawn, &skipped}) {
    auto& seen = serials[rig == &skipped];
    rig->host.onFrame = [&seen](const pc::Frame& f) { seen.push_back(f.serial); };
    lumo::SetVideoMode(rig->p, pc::video_bios::kMode640x350);
    pc::Regs regs;
    for (int step = 0; step < 6; ++step) {
      rig->m.VideoWrite(static_cast<uint16_t>(step * 3000), 0xFF);
      if (step == 3) lumo::SetStartAddress(rig->p, 80);  // a pan
      rig->m.Int(pc::dos_call::kIdleVector, regs);
      rig->m.Int(pc::dos_call::kIdleVector, regs);
    }
  }
  EXPECT_EQ(serials[0], serials[1]);
  EXPECT_TRUE(skipped.host.last.rgb.empty());
  skipped.host.wantsPictures = true;
  for (Rig* rig : {&drawn, &skipped}) {
    pc::Regs regs;
    rig->m.Int(pc::dos_call::kIdleVector, regs);
  }
  EXPECT_EQ(skipped.host.last.width, 640);
  EXPECT_TRUE(skipped.host.last.rgb == drawn.host.last.rgb);
}

TEST(Keyboard, BytesReachTheHandlerOneAtATimeAtLeastAMillisecondApart) {
  Rig r;
  std::vector<std::pair<uint8_t, uint64_t>> seen;
  SetKeyboardVector(r.m, [&] {
    uint8_t code = r.m.In(pc::ports::kKeyboardData);
    uint8_t control = r.m.In(pc::ports::kSystemControl);
    r.m.Out(pc::ports::kSystemControl, control | pc::ports::kKeyboardAcknowledge);
    r.m.Out(pc::ports::kSystemControl, control);
    seen.push_back({code, r.m.Now()});
    r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  });
  for (uint8_t b : {0xE0, 0x4B, 0xE0, 0xCB}) r.m.PushScanCode(b);
  while (seen.size() < 4 && r.m.Now() < 100'000'000) r.m.In(pc::ports::kPicMask);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].first, 0xE0);
  EXPECT_EQ(seen[1].first, 0x4B);
  EXPECT_EQ(seen[3].first, 0xCB);
  for (int i = 1; i < 4; ++i) EXPECT_GE(seen[i].second - seen[i - 1].second, 1'000'000u);
}

TEST(Keyboard, MaskedOrUnacknowledgedIrqHoldsTheNextByte) {
  Rig r;
  int calls = 0;
  bool acknowledge = false;
  SetKeyboardVector(r.m, [&] {
    r.m.In(pc::ports::kKeyboardData);
    ++calls;
    if (acknowledge) r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  });
  r.m.Out(pc::ports::kPicMask,
          r.m.In(pc::ports::kPicMask) | pc::ports::kKeyboardIrqBit);  // mask IRQ 1
  r.m.PushScanCode(0x1C);
  r.m.PushScanCode(0x9C);
  for (int i = 0; i < 20000; ++i) r.m.In(pc::ports::kPicMask);
  EXPECT_EQ(calls, 0);
  r.m.Out(pc::ports::kPicMask, r.m.In(pc::ports::kPicMask) & ~pc::ports::kKeyboardIrqBit);
  for (int i = 0; i < 20000; ++i) r.m.In(pc::ports::kPicMask);
  EXPECT_EQ(calls, 1);  // no end of interrupt: the second byte waits
  acknowledge = true;
  r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  for (int i = 0; i < 20000; ++i) r.m.In(pc::ports::kPicMask);
  EXPECT_EQ(calls, 2);
}

TEST(IdlePoint, WaitingProgramJumpsToTheNextFrameOrHostEvent) {
  Rig r;
  pc::Regs regs;
  r.m.Int(pc::dos_call::kIdleVector, regs);
  uint64_t frames = r.m.FrameNumber();
  r.m.Int(pc::dos_call::kIdleVector, regs);
  EXPECT_EQ(r.m.FrameNumber(), frames + 1);
  EXPECT_GT(r.host.idles, 0u);

  uint64_t wake = r.m.Now() + 2'000'000;
  r.host.onService = [&](pc::Machine&, uint64_t, bool) { return wake; };
  r.m.Int(pc::dos_call::kIdleVector, regs);
  EXPECT_EQ(r.m.Now(), wake);
}

TEST(IdlePoint, HostThatDoesNotFollowIdleFramesSleepsUntilSomethingIsDue) {
  Rig r;
  r.host.followsIdleFrames = false;
  pc::Regs regs;
  r.m.Int(pc::dos_call::kIdleVector, regs);  // the first frame is drawn
  uint64_t frames = r.m.FrameNumber(), presented = r.host.presented;
  const uint64_t wake = r.m.Now() + 100'000'000;
  r.host.onService = [&](pc::Machine&, uint64_t, bool) { return wake; };
  r.m.Int(pc::dos_call::kIdleVector, regs);
  EXPECT_EQ(r.m.Now(), wake);  // through seven frames that show nothing new, at once
  EXPECT_EQ(r.m.FrameNumber(), frames + 7);
  EXPECT_EQ(r.host.presented, presented + 7);  // each of them still handed over

  r.host.onService = nullptr;
  r.m.VideoWrite(0, 1);  // a changed picture is shown at the next retrace
  frames = r.m.FrameNumber();
  r.m.Int(pc::dos_call::kIdleVector, regs);
  EXPECT_EQ(r.m.FrameNumber(), frames + 1);
  r.m.Int(pc::dos_call::kIdleVector, regs);  // nothing due: a second at most
  EXPECT_EQ(r.m.FrameNumber(), frames + 1 + 70);
}

TEST(IdlePoint, PollThatSawAHeldButtonGoesOnOnceAFrame) {
  Rig r;
  pc::Regs regs;
  r.m.Int(pc::mouse_call::kVector, regs);  // reset
  auto pollThenIdle = [&] {
    pc::Regs poll;
    poll.ax = pc::mouse_call::kReadState;
    r.m.Int(pc::mouse_call::kVector, poll);
    r.m.Int(pc::dos_call::kIdleVector, regs);
  };
  r.m.SetMouse(100, 100, 1);
  uint64_t frame = r.m.FrameNumber();
  pollThenIdle();  // the press itself: looked at first, which uses up no repeat
  EXPECT_EQ(r.m.FrameNumber(), frame);
  pollThenIdle();
  EXPECT_EQ(r.m.FrameNumber(), frame);  // the program acts on the held button at once
  pollThenIdle();
  EXPECT_GT(r.m.FrameNumber(), frame);  // with nothing done since, it waits as usual
}

// The next keyboard byte is one of the things a waiting machine sleeps until: the idle call
// moves the clock straight to the moment the controller may deliver it.
TEST(IdlePoint, WaitEndsWhenTheNextKeyboardByteIsDue) {
  Rig r;
  r.host.followsIdleFrames = false;
  std::vector<uint64_t> seen;
  SetKeyboardVector(r.m, [&] {
    seen.push_back(r.m.Now());
    r.m.In(pc::ports::kKeyboardData);
    r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  });
  pc::Regs regs;
  r.m.Int(pc::dos_call::kIdleVector, regs);  // the first frame is drawn
  r.m.PushScanCode(0x1C);
  r.m.PushScanCode(0x9C);
  r.m.Int(pc::dos_call::kIdleVector, regs);
  ASSERT_EQ(seen.size(), 1u);  // the first at once
  r.m.Int(pc::dos_call::kIdleVector, regs);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1] - seen[0], pc::KeyboardController::kByteGapNs);
}

// A resident's sound running low only wakes a waiting machine: the sleep ends when it is due
// and the resident renders then, while a running program's clock goes past it, the resident
// rendering at the frames.
TEST(IdlePoint, ResidentRunningLowWakesTheWaitingMachineOnly) {
  struct Player : pc::Resident {
    void Interrupt(pc::Machine&, pc::Regs&) override {}
    void Advance(pc::Machine&, uint64_t now) override { calls.push_back(now); }
    uint64_t NextDue() const override { return due; }
    uint64_t due = UINT64_MAX;
    std::vector<uint64_t> calls;
  };
  Rig r(pc::MachineConfig{.musicPlayer = false});
  r.host.followsIdleFrames = false;
  auto owned = std::make_unique<Player>();
  Player& player = *owned;
  r.m.InstallResident(pc::music_call::kVector, std::move(owned));
  pc::Regs regs;
  r.m.Int(pc::dos_call::kIdleVector, regs);  // the first frame is drawn
  player.due = r.m.Now() + 3'000'000;
  r.m.Int(pc::dos_call::kIdleVector, regs);
  EXPECT_EQ(r.m.Now(), player.due);
  ASSERT_FALSE(player.calls.empty());
  EXPECT_EQ(player.calls.back(), player.due);

  player.calls.clear();
  player.due = r.m.Now() + 1'000'000;
  const uint64_t frames = r.m.FrameNumber();
  r.m.Spend(30'000'000);
  EXPECT_EQ(player.calls.size(), r.m.FrameNumber() - frames);
  EXPECT_GE(player.calls.size(), 2u);
}

TEST(Mouse, DriverReportsScreenLinePlusHundredWithinLimits) {
  Rig r;
  pc::Regs regs;
  r.m.Int(pc::mouse_call::kVector, regs);
  EXPECT_EQ(regs.ax, 0xFFFF);
  regs = {};
  regs.ax = pc::mouse_call::kHorizontalRange, regs.cx = 0, regs.dx = 632;
  r.m.Int(pc::mouse_call::kVector, regs);
  regs = {};
  regs.ax = pc::mouse_call::kVerticalRange, regs.cx = 127, regs.dx = 443;
  r.m.Int(pc::mouse_call::kVector, regs);
  struct Case {
    int x, y;
    uint16_t cx, dx;
  } cases[] = {{100, 200, 100, 300}, {639, 349, 632, 443}, {0, 0, 0, 127}, {-5, 20, 0, 127}};
  for (const auto& c : cases) {
    r.m.SetMouse(c.x, c.y, 3);
    regs = {};
    regs.ax = pc::mouse_call::kReadState;
    r.m.Int(pc::mouse_call::kVector, regs);
    EXPECT_EQ(regs.cx, c.cx);
    EXPECT_EQ(regs.dx, c.dx);
    EXPECT_EQ(regs.bx, 3);
  }
}

TEST(Mouse, MachineWithoutDriverAnswersResetWithZero) {
  Rig r(pc::MachineConfig{.mouseDriver = false});
  pc::Regs regs;
  regs.ax = pc::mouse_call::kReset;
  r.m.Int(pc::mouse_call::kVector, regs);
  EXPECT_EQ(regs.ax, 0);
}

}  // namespace
