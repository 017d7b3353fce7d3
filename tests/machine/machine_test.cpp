// The machine's core from outside: DOS files and heap, keyboard controller and interrupts,
// the idle point, the mouse driver.
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/entry.h"
#include "frame/state.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/ports.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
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

TEST(Keyboard, BytesReachTheHandlerOneAtATimeAtLeastAMillisecondApart) {
  Rig r;
  std::vector<std::pair<uint8_t, uint64_t>> seen;
  pc::FarPtr handler = r.m.RegisterHandler([&] {
    uint8_t code = r.m.In(pc::ports::kKeyboardData);
    uint8_t control = r.m.In(pc::ports::kSystemControl);
    r.m.Out(pc::ports::kSystemControl, control | 0x80);
    r.m.Out(pc::ports::kSystemControl, control);
    seen.push_back({code, r.m.Now()});
    r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  });
  r.m.Poke16(0, 0x24, handler.off);
  r.m.Poke16(0, 0x26, handler.seg);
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
  pc::FarPtr handler = r.m.RegisterHandler([&] {
    r.m.In(pc::ports::kKeyboardData);
    ++calls;
    if (acknowledge) r.m.Out(pc::ports::kPicCommand, pc::ports::kEndOfInterrupt);
  });
  r.m.Poke16(0, 0x24, handler.off);
  r.m.Poke16(0, 0x26, handler.seg);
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
  r.m.Int(0x28, regs);  // the first frame is drawn
  uint64_t frames = r.m.FrameNumber(), presented = r.host.presented;
  const uint64_t wake = r.m.Now() + 100'000'000;
  r.host.onService = [&](pc::Machine&, uint64_t, bool) { return wake; };
  r.m.Int(0x28, regs);
  EXPECT_EQ(r.m.Now(), wake);  // through seven frames that show nothing new, at once
  EXPECT_EQ(r.m.FrameNumber(), frames + 7);
  EXPECT_EQ(r.host.presented, presented + 7);  // each of them still handed over

  r.host.onService = nullptr;
  r.m.VideoWrite(0, 1);  // a changed picture is shown at the next retrace
  frames = r.m.FrameNumber();
  r.m.Int(0x28, regs);
  EXPECT_EQ(r.m.FrameNumber(), frames + 1);
  r.m.Int(0x28, regs);  // nothing due: a second at most
  EXPECT_EQ(r.m.FrameNumber(), frames + 1 + 70);
}

TEST(IdlePoint, PollThatSawAHeldButtonGoesOnOnceAFrame) {
  Rig r;
  pc::Regs regs;
  r.m.Int(pc::mouse_call::kVector, regs);  // reset
  r.m.SetMouse(100, 100, 1);
  r.m.Int(pc::dos_call::kIdleVector, regs);  // the press itself: looked at first
  auto pollThenIdle = [&] {
    pc::Regs poll;
    poll.ax = 3;
    r.m.Int(pc::mouse_call::kVector, poll);
    r.m.Int(pc::dos_call::kIdleVector, regs);
  };
  uint64_t frame = r.m.FrameNumber();
  pollThenIdle();
  EXPECT_EQ(r.m.FrameNumber(), frame);  // the program acts on the button at once
  pollThenIdle();
  EXPECT_GT(r.m.FrameNumber(), frame);  // with nothing done since, it waits as usual
}

TEST(Mouse, DriverReportsScreenLinePlusHundredWithinLimits) {
  Rig r;
  pc::Regs regs;
  r.m.Int(pc::mouse_call::kVector, regs);
  EXPECT_EQ(regs.ax, 0xFFFF);
  regs = {};
  regs.ax = 7, regs.cx = 0, regs.dx = 632;
  r.m.Int(pc::mouse_call::kVector, regs);
  regs = {};
  regs.ax = 8, regs.cx = 127, regs.dx = 443;
  r.m.Int(pc::mouse_call::kVector, regs);
  struct Case {
    int x, y;
    uint16_t cx, dx;
  } cases[] = {{100, 200, 100, 300}, {639, 349, 632, 443}, {0, 0, 0, 127}, {-5, 20, 0, 127}};
  for (const auto& c : cases) {
    r.m.SetMouse(c.x, c.y, 3);
    regs = {};
    regs.ax = 3;
    r.m.Int(pc::mouse_call::kVector, regs);
    EXPECT_EQ(regs.cx, c.cx);
    EXPECT_EQ(regs.dx, c.dx);
    EXPECT_EQ(regs.bx, 3);
  }
}

TEST(Mouse, MachineWithoutDriverAnswersResetWithZero) {
  Rig r(pc::MachineConfig{.mouseDriver = false});
  pc::Regs regs;
  regs.ax = 0;
  r.m.Int(pc::mouse_call::kVector, regs);
  EXPECT_EQ(regs.ax, 0);
}

}  // namespace
