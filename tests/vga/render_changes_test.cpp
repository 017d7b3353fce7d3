// The machine's scan-out keeps what its frame already shows; whatever happened in between, the
// picture must be the one a full scan-out gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>

#include "pc/frame.h"
#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "vga_ports.h"

namespace {

using namespace vga_test;

struct Screen {
  Screen() : vga(std::make_unique<pc::Vga>()) {
    pc::video_bios::LoadMode(*vga, 0x10, 0);
    for (int p = 0; p < 4; ++p) {
      for (int o = 0; o < 65536; ++o) vga->MutablePlane(p)[o] = static_cast<uint8_t>(rng());
    }
    // A screen line shows 80 bytes, so half of each memory line is off screen and a pan brings in
    // columns not shown before.
    Crtc(*vga, 0x13, 80);  // 160-byte lines
    SplitLine(*vga, 249);
    StartAddress(*vga, 16000);
  }
  // One write through the latches in write mode `mode`, as the drawing code does them.
  void Write(uint16_t offset, uint8_t value, uint8_t mode) {
    Gc(*vga, 5, mode);
    // Loads the latches from the byte about to be written, so the bits a write mode takes from
    // them are the target's own.
    vga->ReadMemory(offset);
    vga->WriteMemory(offset, value);
  }
  std::unique_ptr<pc::Vga> vga;
  // The fixed seed gives every Screen the same starting memory. Member initialisers run before the
  // constructor's body, which already draws from it.
  std::mt19937 rng{7};
};

// A named change to the screen; the frame number starts at 1 and drives pans and other moving
// values.
struct Step {
  const char* what;
  std::function<void(Screen&, int frame)> change;
};

const Step kSteps[] = {
    {"nothing", [](Screen&, int) {}},
    {"pans forwards", [](Screen& s, int f) { StartAddress(*s.vga, 16000 + f); }},
    {"pans backwards", [](Screen& s, int f) { StartAddress(*s.vga, 16040 - f); }},
    {"pans by several columns", [](Screen& s, int f) { StartAddress(*s.vga, 16000 + 7 * f); }},
    {"jumps further than a line", [](Screen& s, int f) { StartAddress(*s.vga, 16000 + 90 * f); }},
    {"pans across the end of memory",
     [](Screen& s, int f) { StartAddress(*s.vga, static_cast<uint16_t>(65530 + f)); }},
    {"scattered writes in every write mode",
     [](Screen& s, int) {
       for (int k = 0; k < 40; ++k)
         s.Write(static_cast<uint16_t>(s.rng()), static_cast<uint8_t>(s.rng()), s.rng() % 4);
     }},
    {"a strip copied to the pan each frame (the logo)",
     [](Screen& s, int f) {
       StartAddress(*s.vga, static_cast<uint16_t>(16000 + f));
       Gc(*s.vga, 5, 1);
       // The source rows are packed 80 bytes apart from 56000, the target rows 160 apart from the
       // pan's start. In write mode 1 the latches are copied, so the 0 that is written plays no
       // part.
       for (int row = 0; row < 27; ++row) {
         for (int k = 0; k < 80; ++k) {
           s.vga->ReadMemory(static_cast<uint16_t>(56000 + 80 * row + k));
           s.vga->WriteMemory(static_cast<uint16_t>(16000 + f + 160 * row + k), 0);
         }
       }
     }},
    {"a strip that changes while panning",
     [](Screen& s, int f) {
       StartAddress(*s.vga, static_cast<uint16_t>(16000 + f));
       // Row 3 counted from the new start: the bytes move along with the pan while their values
       // change too.
       for (int k = 0; k < 80; ++k)
         s.Write(static_cast<uint16_t>(16000 + f + 160 * 3 + k), static_cast<uint8_t>(f + k), 0);
     }},
    {"writes into the columns a pan keeps",
     [](Screen& s, int f) {
       StartAddress(*s.vga, static_cast<uint16_t>(16000 + f));
       s.Write(static_cast<uint16_t>(16000 + f + 160 * 100 + 10), static_cast<uint8_t>(s.rng()), 0);
     }},
    {"the split moves",
     [](Screen& s, int f) { SplitLine(*s.vga, static_cast<uint16_t>(240 + 3 * f)); }},
    {"the line width changes",
     [](Screen& s, int f) { Crtc(*s.vga, 0x13, static_cast<uint8_t>(80 - f)); }},
    {"an attribute colour changes",
     [](Screen& s, int f) { AttributeColour(*s.vga, static_cast<uint8_t>(f % 16), 63); }},
    {"a DAC colour changes",
     [](Screen& s, int f) { DacEntry(*s.vga, static_cast<uint8_t>(f % 64), 10, 20, 30); }},
    {"the screen goes off and on", [](Screen& s, int f) { Seq(*s.vga, 1, f % 2 ? 0x21 : 0x01); }},
    {"memory changed behind the adapter's back",
     [](Screen& s, int f) { s.vga->MutablePlane(f % 4)[16000 + 160 * f] ^= 0xFF; }},
    {"a mode set in between",
     [](Screen& s, int f) {
       // Odd frames switch to the 320-pixel mode and even ones back to 640, so the kept frame
       // changes size each time.
       if (f % 2) {
         pc::video_bios::LoadMode(*s.vga, 0x13, 0);
       } else {
         pc::video_bios::LoadMode(*s.vga, 0x90, 0);  // 10h, memory kept
         // The mode set puts the line width back to 80 bytes; this restores 160.
         Crtc(*s.vga, 0x13, 80);
       }
     }},
};

TEST(RenderChanges, GivesThePictureOfAFullScanOutAfterEveryKindOfChange) {
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.what);
    Screen s;
    pc::Frame kept, full;
    // Fills the kept frame once before the first change, so that the loop has an earlier picture
    // to build on.
    s.vga->RenderChanges(kept);
    for (int f = 1; f <= 12; ++f) {
      step.change(s, f);
      s.vga->RenderChanges(kept);
      s.vga->Render(full);
      ASSERT_EQ(kept.width, full.width) << "frame " << f;
      ASSERT_TRUE(kept.rgb == full.rgb) << "frame " << f;
    }
  }
}

// Here the steps pile up on one Screen, so each starts from whatever state the earlier ones left.
TEST(RenderChanges, MixedChangesOverManyFrames) {
  Screen s;
  pc::Frame kept, full;
  // A generator apart from the screen's own, so the choice of steps does not depend on how many
  // numbers the steps draw.
  std::mt19937 pick(3);
  // At 300 frames some values wrap. The split step reaches 240 + 3 * 300 = 1140, of which
  // SplitLine keeps the low ten bits, 116. The highest plane offset written directly is 16000 +
  // 160 * 300 = 64000, still inside a plane.
  for (int f = 1; f <= 300; ++f) {
    const Step& step = kSteps[pick() % std::size(kSteps)];
    step.change(s, f);
    s.vga->RenderChanges(kept);
    s.vga->Render(full);
    ASSERT_TRUE(kept.rgb == full.rgb) << "frame " << f << ": " << step.what;
  }
}

}  // namespace
