// The music player on interrupt 66h, driven directly on a machine with a host that keeps the
// sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <tuple>

#include "authoring/module_writer.h"
#include "pc/audio_clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/music_settings.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using testing_support::TempDir;
using testing_support::TestHost;

constexpr uint64_t kMs = 1'000'000;
constexpr uint16_t kSeg = pc::Machine::kProgramSegment;
constexpr uint16_t kRecordAt = 0x0100, kNameAt = 0x0200;

std::vector<uint8_t> SampleModule() {
  auto bytes =
      testing_support::ReadBytes(std::string(LUMO_SOURCE_DIR) + "/sample/music/happy.score");
  return authoring::BuildModule(std::string(bytes.begin(), bytes.end()));
}

// The bounds count samples, not stereo frames, so callers double a frame number. An empty range
// gives 0 instead of a division by zero.
double Rms(const std::vector<int16_t>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(s[i]) * s[i];
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// An empty range counts as silent and the end is cut at the size of s, so a true result does not
// show that any sound was delivered.
bool Silent(const std::vector<int16_t>& s, size_t from, size_t to) {
  for (size_t i = from; i < to && i < s.size(); ++i)
    if (s[i] != 0) return false;
  return true;
}

// A machine with a folder, a host that keeps its sound and notes, and helpers that make the
// player's calls as a program would. The machine is declared last so that it is destroyed first,
// while the host and folder it was built with still exist.
struct Rig {
  TempDir dir;
  TestHost host;
  std::unique_ptr<pc::Machine> machine;

  explicit Rig(bool withModule = true) {
    if (withModule) testing_support::WriteBytes(dir / "happy.mod", SampleModule());
    pc::MachineConfig config;
    config.dir = dir.path();
    machine = std::make_unique<pc::Machine>(host, config);
  }
  pc::Regs Regs(uint8_t ah) const {
    pc::Regs r;
    r.set_ah(ah);
    r.ds = r.ss = r.es = kSeg;
    r.sp = 0xFFF0;
    r.bp = 0x1234;
    return r;
  }
  // Function 0 takes the settings from 12 bytes at DS:SI. A record of zeros means the defaults:
  // volume 100%, separation 60%, 8 filter taps.
  void Init(std::array<uint8_t, 12> record = {}) {
    std::memcpy(machine->Mem(kSeg, kRecordAt), record.data(), record.size());
    pc::Regs r = Regs(0);
    r.si = kRecordAt;
    machine->Int(pc::music_call::kVector, r);
  }
  // Function 1 plays the module whose zero-terminated name is at DS:DX; size() + 1 copies the zero
  // along with the name.
  void Play(const std::string& name = "happy.mod", uint16_t at = kNameAt) {
    std::memcpy(machine->Mem(kSeg, at), name.c_str(), name.size() + 1);
    pc::Regs r = Regs(1);
    r.dx = at;
    machine->Int(pc::music_call::kVector, r);
  }
  void Stop() {
    pc::Regs r = Regs(2);
    machine->Int(pc::music_call::kVector, r);
  }
  // Sound frames delivered so far (stereo frames).
  size_t Frames() const { return host.audio.size() / 2; }
};

TEST(MusicPlayer, SilenceThenTheModuleFromTheCallThenSilenceFromTheStop) {
  Rig rig;
  pc::Machine& m = *rig.machine;
  rig.Init();
  m.Spend(500 * kMs);
  m.Spend(7 * kMs);  // between two frames: the clock is ahead of the sound rendered at the last
  rig.Play();
  // Up to the call, exactly: silence.
  const size_t start = rig.Frames();
  // The player must bring the silence up to the instant of the call before the module starts, not
  // just to the last video frame; otherwise the music would begin early by the missing part.
  EXPECT_EQ(start, pc::AudioFramesAt(m.Now(), 48000));
  EXPECT_TRUE(Silent(rig.host.audio, 0, start * 2));
  m.Spend(3000 * kMs);
  m.Spend(7 * kMs);
  rig.Stop();
  const size_t stop = rig.Frames();
  EXPECT_EQ(stop, pc::AudioFramesAt(m.Now(), 48000));
  // The module's first row sounds at once.
  EXPECT_FALSE(Silent(rig.host.audio, start * 2, (start + 48) * 2));
  double rms = Rms(rig.host.audio, start * 2, stop * 2);
  EXPECT_GT(rms, 1500);   // about -27 dBFS
  EXPECT_LT(rms, 12000);  // about -9 dBFS
  m.Spend(1000 * kMs);
  // Not the full 48000: sound is delivered at video frames, about 14.27 ms or 685 sound frames
  // apart, so the last stretch may still be outstanding. 48000 - 685 = 47315.
  EXPECT_GE(rig.Frames(), stop + 47000);
  EXPECT_TRUE(Silent(rig.host.audio, stop * 2, rig.host.audio.size()));
  EXPECT_TRUE(rig.host.notes.empty());
}

// Calls the player's Advance directly with absolute times instead of spending time on the machine.
// The player has to count from the total time, because rounding down step by step would lose
// sound: 20'833 ns is 0.99998 of a sound frame.
TEST(MusicPlayer, SoundAddsUpToTheClockWhateverTheSteps) {
  for (uint64_t step : {uint64_t{1}, uint64_t{20'833}, uint64_t{14'268'000}, uint64_t{333 * kMs}}) {
    SCOPED_TRACE(step);
    Rig rig;
    pc::Resident* player = rig.machine->ResidentAt(pc::music_call::kVector);
    ASSERT_NE(player, nullptr);
    rig.Play();
    uint64_t t = 0;
    // Adding i % 7 keeps the steps uneven. Steps of 1 ns stop after 3000 rounds at t = 3000 + 8994
    // = 11'994 ns, less than one sound frame, so none is expected; the long steps end once t
    // reaches 1200 ms.
    for (int i = 0; i < 3000 && t < 1200 * kMs; ++i) {
      t += step + static_cast<uint64_t>(i % 7);
      player->Advance(*rig.machine, t);
    }
    EXPECT_EQ(rig.Frames(), pc::AudioFramesAt(t, 48000));
  }
  // The count is exact where t * rate would overflow 64 bits.
  struct Case {
    uint64_t ns;
    uint32_t rate;
    uint64_t frames;
  } cases[] = {
      {0, 48000, 0},
      {20'833, 48000, 0},
      {20'834, 48000, 1},
      {1'000'000'000, 44100, 44100},
      {UINT64_MAX, 48000,
       static_cast<uint64_t>(static_cast<unsigned __int128>(UINT64_MAX) * 48000 / 1'000'000'000)},
  };
  // The count is rounded down: 20'833 ns x 48000 is just under 10^9 and gives 0, 20'834 ns gives
  // 1. The largest time needs 80 bits for the product, hence the 128-bit expectation.
  for (const Case& c : cases) EXPECT_EQ(pc::AudioFramesAt(c.ns, c.rate), c.frames) << c.ns;
}

// Again, and rendered on a thread of the player's own for a host that takes the sound on any
// thread: the same sound, sample for sample, through a change of settings, a stop, a module
// it cannot play (said once) and a new start.
TEST(MusicPlayer, TheSameRunGivesTheSameSound) {
  std::vector<int16_t> first;
  // Run 0 is the reference, run 1 repeats it, and run 2 renders on the player's own thread.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    Rig rig;
    rig.host.takesAudioOnAnyThread = run == 2;
    testing_support::WriteText(rig.dir / "text.mod", "not a module");
    pc::Machine& m = *rig.machine;
    rig.Init();
    m.Spend(100 * kMs);
    rig.Play();
    m.Spend(700 * kMs);
    rig.Init({0, 0, 150, 0, 3});  // louder, 4-tap interpolation
    m.Spend(500 * kMs);
    rig.Stop();
    m.Spend(200 * kMs);
    rig.Play("text.mod");
    m.Spend(200 * kMs);
    rig.Play();
    m.Spend(300 * kMs);
    // Brings the sound up to the machine's clock. Without it the exact count below could come out
    // short, and in run 2 the player's thread could still be adding sound while the test reads it.
    m.ResidentAt(pc::music_call::kVector)->Drain(m);
    ASSERT_EQ(rig.host.notes.size(), 1u);
    EXPECT_NE(rig.host.notes[0].find("\"text.mod\" is not a module"), std::string::npos);
    EXPECT_EQ(rig.Frames(), pc::AudioFramesAt(m.Now(), 48000));
    if (run == 0)
      first = rig.host.audio;
    else
      EXPECT_TRUE(rig.host.audio == first);
  }
}

TEST(MusicPlayer, LeavesRegistersAndMemoryAsTheyWere) {
  Rig rig;
  pc::Machine& m = *rig.machine;
  std::memcpy(m.Mem(kSeg, kNameAt), "happy.mod", 10);
  // The whole first megabyte, copied after the name is in place, so a write by the player anywhere
  // in it shows.
  std::vector<uint8_t> before(m.Mem(0, 0), m.Mem(0, 0) + (1 << 20));
  // Covers a stop, a restart, new settings while the module plays, and 7, which is none of the
  // player's calls used elsewhere here and must pass without a note.
  for (uint8_t ah : {0, 1, 2, 1, 0, 7}) {
    SCOPED_TRACE(static_cast<int>(ah));
    pc::Regs r = rig.Regs(ah);
    r.si = kRecordAt;
    r.dx = kNameAt;
    r.bx = 0x1111;
    r.cx = 0x2222;
    r.di = 0x3333;
    pc::Regs want = r;
    m.Int(pc::music_call::kVector, r);
    m.Spend(50 * kMs);
    EXPECT_EQ(std::tie(r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.bp, r.sp, r.ds, r.es, r.ss, r.carry),
              std::tie(want.ax, want.bx, want.cx, want.dx, want.si, want.di, want.bp, want.sp,
                       want.ds, want.es, want.ss, want.carry));
    EXPECT_TRUE(std::equal(before.begin(), before.end(), m.Mem(0, 0)));
  }
  EXPECT_TRUE(rig.host.notes.empty());
}

// Each case is tried twice yet must leave one note, so a repeated failure is not reported again. A
// good module must still play afterwards, which shows that the failure does not disable the
// player.
TEST(MusicPlayer, WhatItCannotPlayLeavesItSilentWithOneNote) {
  struct Case {
    const char* what;
    std::string name;  // written at kNameAt unless `atSegmentEnd`
    const char* note;  // what the note says, in part
    bool atSegmentEnd = false;
  } cases[] = {
      {"missing", "happy.mod", "no module \"happy.mod\""},
      {"not a module", "text.mod", "\"text.mod\" is not a module"},
      {"empty file", "empty.mod", "\"empty.mod\" is not a module"},
      {"a folder", "sub", "no module \"sub\""},
      {"outside the folder", "../happy.mod", "no module \"../happy.mod\""},
      {"a path", "sub/happy.mod", "no module \"sub/happy.mod\""},
      {"longest name", std::string(255, 'a'), "no module \"aaa"},
      {"no zero within 255 bytes", std::string(256, 'a'), "not a zero-terminated name"},
      {"name runs into the segment end", "happy.mod", "not a zero-terminated name", true},
  };
  // libopenmpt must not write to the standard streams either.
  std::stringstream caught;
  // The old buffers must be put back before caught goes out of scope, or the streams would be left
  // writing to a destroyed buffer.
  auto* oldCerr = std::cerr.rdbuf(caught.rdbuf());
  auto* oldClog = std::clog.rdbuf(caught.rdbuf());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Rig rig(false);
    testing_support::WriteText(rig.dir / "text.mod",
                               "These are not the notes you are looking for.\n");
    testing_support::WriteText(rig.dir / "empty.mod", "");
    std::filesystem::create_directories(rig.dir / "sub");
    // A playable module in the subfolder, so the refusal of sub/happy.mod comes from the path in
    // the name and not from a missing file.
    testing_support::WriteBytes(rig.dir / "sub" / "happy.mod", SampleModule());
    pc::Machine& m = *rig.machine;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (c.atSegmentEnd) {
        // Fills FFF0h to FFFFh, the segment's last 16 bytes, with letters. The segment kSeg +
        // 1000h begins right behind them, so a player that read on past FFFFh would meet a zero
        // there and take the name as complete.
        std::memset(m.Mem(kSeg, 0xFFF0), 'a', 16);
        std::memset(m.Mem(kSeg + 0x1000, 0), 0, 16);  // the zero lies past the segment
        pc::Regs r = rig.Regs(1);
        r.dx = 0xFFF0;
        m.Int(pc::music_call::kVector, r);
      } else {
        rig.Play(c.name);
      }
      m.Spend(300 * kMs);
    }
    EXPECT_TRUE(Silent(rig.host.audio, 0, rig.host.audio.size()));
    ASSERT_EQ(rig.host.notes.size(), 1u);
    EXPECT_NE(rig.host.notes[0].find(c.note), std::string::npos) << rig.host.notes[0];
    // The player is still there for a module it can play, found ignoring case.
    testing_support::WriteBytes(rig.dir / "good.mod", SampleModule());
    size_t from = rig.host.audio.size();
    rig.Play("GOOD.MOD");
    m.Spend(300 * kMs);
    EXPECT_FALSE(Silent(rig.host.audio, from, rig.host.audio.size()));
  }
  std::cerr.rdbuf(oldCerr);
  std::clog.rdbuf(oldClog);
  EXPECT_EQ(caught.str(), "");
}

// Byte 2 is the volume and byte 3 the separation, in percent, with 0 for the default and 200 as
// the ceiling. Byte 4 picks the filter: 1 to 4 give 1, 2, 4 and 8 taps, 5 the Amiga setting, while
// 0 and 6 fall back to 8 taps. Byte 5 is the ramping plus one, so 0 gives -1, 2 gives 1, and 255
// is held to 10.
TEST(MusicPlayer, RecordBytesGiveTheSettings) {
  struct Case {
    std::array<uint8_t, 12> record;
    int volume, separation, taps;
    bool amiga;
    int ramping;
  } cases[] = {
      {{}, 100, 60, 8, false, -1},
      // The program's own bytes (music word, colour scheme) mean nothing to the player.
      {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0}, 100, 60, 8, false, -1},
      {{0, 0, 50, 100, 1, 1}, 50, 100, 1, false, 0},
      {{0, 0, 200, 200, 2, 11}, 200, 200, 2, false, 10},
      {{0, 0, 255, 201, 3, 255}, 200, 200, 4, false, 10},
      {{0, 0, 1, 1, 4, 2}, 1, 1, 8, false, 1},
      {{0, 0, 0, 0, 5}, 100, 60, 8, true, -1},
      {{0, 0, 0, 0, 6}, 100, 60, 8, false, -1},
  };
  for (const Case& c : cases) {
    pc::MusicSettings s = pc::MusicSettingsFromRecord(c.record);
    EXPECT_EQ(s.volumePercent, c.volume);
    EXPECT_EQ(s.separationPercent, c.separation);
    EXPECT_EQ(s.filterTaps, c.taps);
    EXPECT_EQ(s.amiga, c.amiga);
    EXPECT_EQ(s.ramping, c.ramping);
  }
  // The value is 2000 x log10(percent / 100): half is -602.06, rounded to -602, and double is 602.
  EXPECT_EQ(pc::VolumeMillibel(100), 0);
  EXPECT_EQ(pc::VolumeMillibel(50), -602);
  EXPECT_EQ(pc::VolumeMillibel(200), 602);
}

TEST(MusicPlayer, VolumeAndSeparationReachTheSound) {
  auto render = [](std::array<uint8_t, 12> record) {
    Rig rig;
    rig.Init(record);
    rig.Play();
    rig.machine->Spend(2000 * kMs);
    return rig.host.audio;
  };
  std::vector<int16_t> normal = render({});
  std::vector<int16_t> half = render({0, 0, 50});
  std::vector<int16_t> mono = render({0, 0, 0, 1});
  EXPECT_NEAR(Rms(half, 0, half.size()) / Rms(normal, 0, normal.size()), 0.5, 0.02);
  // Left minus right: what separation is made of.
  auto side = [](const std::vector<int16_t>& s) {
    // Equal channels give 0 here. The bounds below set the result against the overall level, so
    // they do not depend on how loud the module is.
    double sum = 0;
    for (size_t i = 0; i + 1 < s.size(); i += 2) sum += std::pow(s[i] - s[i + 1], 2);
    return std::sqrt(sum / static_cast<double>(s.size() / 2));
  };
  EXPECT_GT(side(normal), 0.2 * Rms(normal, 0, normal.size()));
  EXPECT_LT(side(mono), 0.02 * Rms(mono, 0, mono.size()));
  // Each interpolation renders.
  for (uint8_t filter : {1, 2, 3, 4, 5})
    EXPECT_GT(Rms(render({0, 0, 0, 0, filter}), 0, 96000), 1000);
}

}  // namespace
