// The title screens seen from outside: the reader runs on a machine over a small issue, and the
// colour registers are watched at every frame and at every interrupt the program raises.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "authoring/issue_writer.h"
#include "authoring/packed.h"
#include "pc/dac.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "startup/entry.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Dac = std::array<uint8_t, 768>;

// The two pictures. Row 0 shows colours 0..255 left to right, so a frame shows the whole DAC.
// A component of 255 (beyond 6 bits, where the DAC keeps the low six) makes every load of a
// fade visible: it moves with each step and jumps at the final exact load.
Bytes MakePicture(int kind) {
  Bytes b(authoring::kTitlePictureBytes);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      b[y * 320 + x] = static_cast<uint8_t>(y == 0      ? x
                                            : kind == 0 ? (x / 8 + y)
                                                        : ((x / 4) ^ (y / 2)));
    }
  }
  uint8_t* pal = &b[authoring::kTitlePixelBytes];
  for (int e = 0; e < 256; ++e) {
    pal[3 * e] = static_cast<uint8_t>(kind == 0 ? e & 63 : (e * 3) & 63);
    pal[3 * e + 1] = static_cast<uint8_t>(kind == 0 ? (e * 7) & 63 : e >> 2);
    pal[3 * e + 2] = static_cast<uint8_t>(kind == 0 ? 63 - (e & 63) : (e * 5) & 63);
  }
  pal[3 * 255] = 255;
  return b;
}

Dac TargetOf(const Bytes& picture) {
  Dac d;
  std::copy_n(picture.begin() + authoring::kTitlePixelBytes, 768, d.begin());
  return d;
}

// What the DAC holds after fade-in step k (1..64), or after the final exact load (k = 65).
Dac FadeInState(const Dac& target, int k) {
  Dac d;
  for (int j = 0; j < 768; ++j) d[j] = (k > 64 ? target[j] : std::min<int>(k, target[j])) & 63;
  return d;
}
Dac FadeOutState(const Dac& target, int k) {
  Dac d;
  for (int j = 0; j < 768; ++j) d[j] = (k > 64 ? 0 : std::max<int>(target[j] - k, 0)) & 63;
  return d;
}
std::vector<Dac> FadeIn(const Dac& target) {
  std::vector<Dac> s;
  for (int k = 1; k <= 65; ++k) s.push_back(FadeInState(target, k));
  return s;
}
std::vector<Dac> FadeOut(const Dac& target) {
  std::vector<Dac> s;
  for (int k = 1; k <= 65; ++k) s.push_back(FadeOutState(target, k));
  return s;
}

struct Event {
  bool interrupt = false;  // else a frame
  uint8_t vector = 0;
  uint16_t ax = 0;
  uint8_t mode = 0;
  Dac dac{};
  Bytes row0;  // frames: the RGB of the first 256 pixels of row 0
};

// One run of the reader over the fixture issue, watched until it sets mode 10h.
class TitleRun : public testing::Test {
 protected:
  void SetUp() override {
    std::vector<authoring::IssueEntry> entries = {
        {"mag.ovp", authoring::PackPicture(mag), {}},
        {"lumo.ovp", authoring::PackPicture(lumo), {}},
        {"fnt.fnt", Bytes(4096, 0), {}},
        {"dzial.raw", Bytes(96000, 0), {}},
    };
    authoring::WriteFileAtomically(dir / "lumo.prg", authoring::BuildIssue(entries));
    testing_support::WriteBytes(dir / "lumo.cfg", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});

    pc::MachineConfig config;
    config.dir = dir.path();
    pc::Machine machine(host, config);
    host.onFrame = [&](const pc::Frame& frame) {
      Event e = Snapshot(machine);
      if (frame.width == 320) e.row0.assign(frame.rgb.begin(), frame.rgb.begin() + 256 * 3);
      events.push_back(std::move(e));
    };
    machine.trace = [&](uint64_t, uint8_t vector, uint16_t ax) {
      Event e = Snapshot(machine);
      e.interrupt = true;
      e.vector = vector;
      e.ax = ax;
      if (vector == pc::music_call::kVector && ax >> 8 == 0) {
        machine.vga().Render(secondOnScreen);
      }
      events.push_back(std::move(e));
      if (vector == 0x10 && ax == 0x0010) machine.Stop();  // the reading screen begins
    };
    end = lumo::RunReader(machine);
    host.onFrame = nullptr;
  }

  static Event Snapshot(pc::Machine& machine) {
    Event e;
    e.mode = machine.videoBios().Mode();
    for (int j = 0; j < 768; ++j) e.dac[j] = machine.vga().Dac(j / 3, j % 3);
    return e;
  }

  // The first interrupt event at or after `from` matching vector and AH (or whole AX).
  size_t Find(size_t from, uint8_t vector, int ah = -1, int ax = -1) const {
    for (size_t i = from; i < events.size(); ++i) {
      const Event& e = events[i];
      if (e.interrupt && e.vector == vector && (ah < 0 || e.ax >> 8 == ah) &&
          (ax < 0 || e.ax == ax))
        return i;
    }
    ADD_FAILURE() << "no interrupt " << int(vector);
    return events.size() - 1;
  }

  size_t NextInterrupt(size_t after) const {
    for (size_t i = after + 1; i < events.size(); ++i) {
      if (events[i].interrupt) return i;
    }
    ADD_FAILURE() << "no interrupt after event " << after;
    return events.size() - 1;
  }

  // The DAC as frames and interrupts saw it from event `from` to event `to`: whatever the state
  // at `from` was until it first changes, then every frame, then the state at `to`. Each load
  // is shown by exactly one frame, so a pause or a missed load shows as a repeat or a gap.
  std::vector<Dac> Seen(size_t from, size_t to) const {
    std::vector<Dac> s;
    for (size_t i = from + 1; i < to; ++i) {
      if (!events[i].interrupt) s.push_back(events[i].dac);
    }
    s.push_back(events[to].dac);
    while (!s.empty() && s.front() == events[from].dac) s.erase(s.begin());
    while (s.size() > 1 && s[s.size() - 2] == s.back()) s.pop_back();
    return s;
  }

  testing_support::TempDir dir;
  testing_support::TestHost host;
  Bytes mag = MakePicture(0), lumo = MakePicture(1);
  std::vector<Event> events;
  pc::Frame secondOnScreen;
  pc::ProgramEnd end;
};

TEST_F(TitleRun, FadesInOrderWithOneFramePerLoad) {
  ASSERT_EQ(end.reason, pc::EndReason::Stopped) << host.out;
  const Dac magTarget = TargetOf(mag), lumoTarget = TargetOf(lumo), black{};

  const size_t mode13 = Find(0, 0x10, -1, 0x0013);
  const size_t magOpen = Find(mode13, 0x21, 0x3D);
  const size_t magFree = Find(magOpen, 0x21, 0x49);
  const size_t lumoOpen = Find(magFree, 0x21, 0x3D);
  const size_t lumoFree = Find(lumoOpen, 0x21, 0x49);
  const size_t mode10 = Find(lumoFree, 0x10, -1, 0x0010);

  // ShowFirstTitle: mode 13h, every colour black, the picture written while black (the first
  // of its 66 loads), then its 65-load fade-in...
  EXPECT_EQ(events[magOpen].mode, 0x13);
  for (size_t i = magOpen; i <= magFree; ++i) EXPECT_EQ(events[i].dac, black) << "event " << i;
  // ...then ShowSecondTitle at once: 65 loads fading "mag" out, "lumo" read while black, and 65
  // fading it in. No frame repeats a state, so the fade-out starts right after the fade-in.
  std::vector<Dac> first = FadeIn(magTarget), out = FadeOut(magTarget);
  first.insert(first.end(), out.begin(), out.end());
  EXPECT_EQ(Seen(magFree, lumoOpen), first);
  for (size_t i = lumoOpen; i <= lumoFree; ++i) EXPECT_EQ(events[i].dac, black) << "event " << i;
  const size_t afterSecond = NextInterrupt(lumoFree);
  EXPECT_EQ(Seen(lumoFree, afterSecond), FadeIn(lumoTarget));

  // SetUpMachine and LoadResources run with the second picture on screen in full colour, music
  // initialised among them; then FadeOutTitle's 65 loads, and only then mode 10h.
  size_t lastBeforeFade = afterSecond;
  bool musicInit = false;
  for (size_t i = afterSecond; i < mode10; ++i) {
    if (!events[i].interrupt) continue;
    lastBeforeFade = i;
    musicInit |= events[i].vector == pc::music_call::kVector && events[i].ax >> 8 == 0;
    EXPECT_EQ(events[i].mode, 0x13) << "interrupt " << int(events[i].vector);
    EXPECT_EQ(events[i].dac, FadeInState(lumoTarget, 65)) << "interrupt " << int(events[i].vector);
  }
  EXPECT_TRUE(musicInit);
  EXPECT_EQ(Seen(lastBeforeFade, mode10), FadeOut(lumoTarget));
  EXPECT_EQ(events[mode10].mode, 0x13);  // still the 256-colour mode, all black
}

TEST_F(TitleRun, FramesShowThePictures) {
  ASSERT_EQ(end.reason, pc::EndReason::Stopped) << host.out;
  // A frame halfway through the first fade-in: each component at min(step, target).
  const Dac halfway = FadeInState(TargetOf(mag), 32);
  auto frame = std::find_if(events.begin(), events.end(),
                            [&](const Event& e) { return !e.interrupt && e.dac == halfway; });
  ASSERT_NE(frame, events.end());
  ASSERT_EQ(frame->row0.size(), 768u);
  for (int x = 0; x < 256; ++x) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t expected = pc::WidenDac(std::min<uint8_t>(32, mag[64000 + 3 * x + c]));
      ASSERT_EQ(frame->row0[3 * x + c], expected) << "colour " << x << " component " << c;
    }
  }
  // The second picture, whole, while the music player is initialised.
  ASSERT_EQ(secondOnScreen.width, 320);
  ASSERT_EQ(secondOnScreen.height, 200);
  for (int i = 0; i < 64000; ++i) {
    const uint8_t* rgb = secondOnScreen.Pixel(i % 320, i / 320);
    for (int c = 0; c < 3; ++c) {
      ASSERT_EQ(rgb[c], pc::WidenDac(lumo[64000 + 3 * lumo[i] + c] & 63)) << "pixel " << i;
    }
  }
}

}  // namespace
