// The adapter as a program that programs it itself finds it, through the machine's ports: the
// beam from the CRT controller, the picture's format from the registers, chain-4's layout and
// where the window answers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "pc/frame.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/vga_bios.h"
#include "pc/vga_registers.h"
#include "support/test_host.h"

namespace {

using testing_support::TestHost;

struct Rig {
  TestHost host;
  std::unique_ptr<pc::Machine> m;
  Rig() {
    pc::MachineConfig config;
    config.musicPlayer = false;
    m = std::make_unique<pc::Machine>(host, config);
  }
  void SetMode(uint8_t mode) {
    pc::Regs r;
    r.ax = mode;
    m->Int(pc::video_bios::kVector, r);
  }
  void Indexed(uint16_t port, uint8_t index, uint8_t value) {
    m->Out(port, index);
    m->Out(port + 1, value);
  }
  void Crtc(uint8_t index, uint8_t value) { Indexed(pc::vga_reg::kCrtcIndex, index, value); }
  void Attribute(uint8_t index, uint8_t value) {
    m->In(pc::vga_reg::kInputStatus1);
    m->Out(pc::vga_reg::kAttribute, index | 0x20);
    m->Out(pc::vga_reg::kAttribute, value);
  }
  pc::Frame Picture() {
    pc::Frame f;
    m->vga().Render(f);
    return f;
  }
};

// What a program polling 3DAh sees of one frame, from one retrace start to the next.
struct Beam {
  double frameNs = 0;
  int lines = 0;      // the frame's length in lines
  int displayed = 0;  // lines on which bit 0 falls: the display starts
};

Beam MeasureBeam(pc::Machine& m) {
  auto waitFor = [&](uint8_t bit, bool set) {
    while (((m.In(pc::vga_reg::kInputStatus1) & bit) != 0) != set) {
    }
  };
  waitFor(0x08, false);
  waitFor(0x08, true);
  const uint64_t from = m.Now();
  Beam b;
  uint64_t firstFall = 0, secondFall = 0;
  bool disabled = true;
  for (;;) {
    const uint8_t s = m.In(pc::vga_reg::kInputStatus1);
    if (disabled && !(s & 0x01)) {
      ++b.displayed;
      if (firstFall == 0) {
        firstFall = m.Now();
      } else if (secondFall == 0) {
        secondFall = m.Now();
      }
    }
    disabled = s & 0x01;
    if (b.displayed > 0 && (s & 0x08)) break;  // the next frame's retrace
  }
  b.frameNs = static_cast<double>(m.Now() - from);
  b.lines = static_cast<int>(std::lround(b.frameNs / static_cast<double>(secondFall - firstFall)));
  return b;
}

TEST(VgaAdapter, BeamFromTheCrtController) {
  struct Case {
    const char* name;
    std::function<void(Rig&)> setup;
    int lines, displayed;
    double hz;
  };
  const Case kCases[] = {
      {"mode 10h as the BIOS sets it", [](Rig& r) { r.SetMode(0x10); }, 449, 350, 70.086},
      {"mode 10h programmed for 640x480",
       [](Rig& r) {
         r.SetMode(0x10);
         r.Crtc(0x11, 0x0C);  // registers 0-7 writable
         r.Crtc(0x06, 0x0B);  // vertical total 20Bh + 2
         r.Crtc(0x07, 0x3E);  // its bit 9, display end bit 8, retrace start bit 8
         r.Crtc(0x10, 0xEA);  // retrace from line 1EAh
         r.Crtc(0x11, 0x8C);  // to 1ECh, protected again
         r.Crtc(0x12, 0xDF);  // 1DFh + 1 lines shown
       },
       525, 480, 59.94},
      {"mode 12h from the BIOS", [](Rig& r) { r.SetMode(0x12); }, 525, 480, 59.94},
      {"mode 13h", [](Rig& r) { r.SetMode(0x13); }, 449, 400, 70.086},
      {"mode 03h, 9-dot characters at 28.322 MHz", [](Rig& r) { r.SetMode(0x03); }, 449, 400,
       70.087},
      {"mode 03h with 8-dot characters: 800 dots a line at 28.322 MHz",
       [](Rig& r) {
         r.SetMode(0x03);
         r.Indexed(pc::vga_reg::kSequencerIndex, 0x01, 0x01);
       },
       449, 400, 78.85},
      {"mode 13h at the 28.322 MHz clock",
       [](Rig& r) {
         r.SetMode(0x13);
         r.m->Out(pc::vga_reg::kMiscWrite, 0x67);
       },
       449, 400, 78.85},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig r;
    c.setup(r);
    const Beam b = MeasureBeam(*r.m);
    EXPECT_EQ(b.lines, c.lines);
    EXPECT_EQ(b.displayed, c.displayed);
    EXPECT_NEAR(1e9 / b.frameNs, c.hz, 0.01);
  }
}

TEST(VgaAdapter, ModeSetKeepsItsNumberInTheBiosDataArea) {
  Rig r;
  EXPECT_EQ(*r.m->Mem(0x40, 0x49), 0x03) << "after power-on";
  r.SetMode(0x12);
  EXPECT_EQ(*r.m->Mem(0x40, 0x49), 0x12);
  const pc::Frame f = r.Picture();
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  r.SetMode(0x0D);  // not offered: nothing changes
  EXPECT_EQ(*r.m->Mem(0x40, 0x49), 0x12);
  pc::Regs q;
  q.ax = 0x0F00;
  r.m->Int(pc::video_bios::kVector, q);
  EXPECT_EQ(q.ax, 0x5012) << "80 columns, mode 12h";
}

// Pixel (x, y) of a picture against pixel (x + dx, y + dy) of another.
bool Shifted(const pc::Frame& moved, const pc::Frame& base, int dx, int fromY, int toY, int dy) {
  for (int y = fromY; y < toY; ++y) {
    for (int x = 0; x + dx < base.width; ++x) {
      const uint8_t* a = moved.Pixel(x, y);
      const uint8_t* b = base.Pixel(x + dx, y + dy);
      if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) return false;
    }
  }
  return true;
}

void Noise(pc::Machine& m) {
  uint32_t seed = 7;
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = m.vga().MutablePlane(p);
    for (int o = 0; o < 65536; ++o) {
      seed = seed * 1103515245 + 12345;
      plane[o] = static_cast<uint8_t>(seed >> 16);
    }
  }
}

TEST(VgaAdapter, PictureFormatFromTheRegisters) {
  struct Case {
    const char* name;
    uint8_t mode;
    std::function<void(Rig&)> change;
    int width, height;
    // The changed picture shows the plain one's pixel (x + dx, y + dy) from row fromY to toY.
    int dx, fromY, toY, dy;
  };
  const Case kCases[] = {
      {"16 colours: pel panning 1 moves the picture one pixel left", 0x10,
       [](Rig& r) { r.Attribute(0x13, 1); }, 640, 350, 1, 0, 350, 0},
      {"16 colours: pel panning 8 is none", 0x10, [](Rig& r) { r.Attribute(0x13, 8); }, 640, 350, 0,
       0, 350, 0},
      {"mode 12h: start address 80 is one line on", 0x12, [](Rig& r) { r.Crtc(0x0D, 80); }, 640,
       480, 0, 0, 479, 1},
      {"mode 13h: start address 1 starts four pixels on", 0x13, [](Rig& r) { r.Crtc(0x0D, 1); },
       320, 200, 4, 0, 200, 0},
      {"mode 13h: pel panning 2 is one pixel", 0x13, [](Rig& r) { r.Attribute(0x13, 2); }, 320, 200,
       1, 0, 200, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Rig r;
    r.SetMode(c.mode);
    Noise(*r.m);
    const pc::Frame plain = r.Picture();
    c.change(r);
    const pc::Frame changed = r.Picture();
    ASSERT_EQ(changed.width, c.width);
    ASSERT_EQ(changed.height, c.height);
    EXPECT_TRUE(Shifted(changed, plain, c.dx, c.fromY, c.toY, c.dy));
  }
}

TEST(VgaAdapter, Mode13hLineCompareSplitsThePicture) {
  Rig r;
  r.SetMode(0x13);
  Noise(*r.m);
  const pc::Frame plain = r.Picture();
  // Start at memory line 50 (address 16000, counter 4000); the split after scan line 199,
  // frame row 99 (each row is two scan lines), shows memory from 0 again.
  r.Crtc(0x0C, 4000 >> 8);
  r.Crtc(0x0D, 4000 & 0xFF);
  r.Crtc(0x18, 199);
  r.Crtc(0x07, r.m->vga().Crtc(0x07) & ~0x10);
  r.Crtc(0x09, r.m->vga().Crtc(0x09) & ~0x40);
  const pc::Frame split = r.Picture();
  EXPECT_TRUE(Shifted(split, plain, 0, 0, 100, 50)) << "above the split: from line 50 on";
  EXPECT_TRUE(Shifted(split, plain, 0, 100, 200, -100)) << "below it: from line 0";
}

TEST(VgaAdapter, ChainFourLaysOutBytesAsTheHardwareDoes) {
  Rig r;
  r.SetMode(0x13);
  pc::Machine& m = *r.m;
  for (uint16_t a = 0; a < 64; ++a) m.VideoWrite(a, static_cast<uint8_t>(0x40 + a));
  // A read loads all four latches from the plane offset.
  EXPECT_EQ(m.VideoRead(13), 0x40 + 13);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(m.vga().Latch(p), 0x40 + 12 + p) << "latch " << p;
  // The map mask applies: plane 1 left out, address 21 (plane 1) keeps its byte.
  r.Indexed(pc::vga_reg::kSequencerIndex, 0x02, 0x0D);
  m.VideoWrite(21, 0xEE);
  m.VideoWrite(22, 0xDD);
  r.Indexed(pc::vga_reg::kSequencerIndex, 0x02, 0x0F);
  EXPECT_EQ(m.VideoRead(21), 0x40 + 21);
  EXPECT_EQ(m.VideoRead(22), 0xDD);
  // Unchained (memory mode 06h), plane p read at offset o holds what address o + p got.
  r.Indexed(pc::vga_reg::kSequencerIndex, 0x04, 0x06);
  for (uint16_t a = 0; a < 64; ++a) {
    if (a == 21 || a == 22) continue;
    r.Indexed(pc::vga_reg::kGraphicsIndex, 0x04, a & 3);
    EXPECT_EQ(m.VideoRead(a & ~3), 0x40 + a) << "address " << a;
  }
  r.Indexed(pc::vga_reg::kGraphicsIndex, 0x04, 2);
  EXPECT_EQ(m.VideoRead(20), 0xDD);
}

TEST(VgaAdapter, MemoryMapSelectMovesTheWindow) {
  struct Case {
    uint8_t misc;
    uint16_t segment;
    uint32_t size;
  };
  const Case kCases[] = {{0x01, 0xA000, 0x20000},
                         {0x05, 0xA000, 0x10000},
                         {0x09, 0xB000, 0x8000},
                         {0x0D, 0xB800, 0x8000}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.misc);
    Rig r;
    r.SetMode(0x10);
    r.Indexed(pc::vga_reg::kGraphicsIndex, 0x06, c.misc);
    EXPECT_EQ(r.m->vga().WindowSegment(), c.segment);
    EXPECT_EQ(r.m->vga().WindowSize(), c.size);
    r.m->VideoWrite(0x7FFF, 0x12);
    r.m->VideoWrite(0x8000, 0x34);
    EXPECT_EQ(r.m->VideoRead(0x7FFF), 0x12);
    EXPECT_EQ(r.m->VideoRead(0x8000), c.size > 0x8000 ? 0x34 : 0xFF) << "past a 32 KiB window";
  }
}

// The BIOS's teletype on the text screen: characters at the cursor, backspace, carriage
// return, line feed, the wrap at column 80 and the scroll at the last row.
TEST(VgaAdapter, TeletypeWritesScrollsAndMovesTheCursor) {
  Rig r;
  auto type = [&](const std::string& text) {
    for (char c : text) {
      pc::Regs q;
      q.ax = static_cast<uint16_t>(0x0E00 | static_cast<uint8_t>(c));
      r.m->Int(0x10, q);
    }
  };
  auto row = [&](int y) {
    std::string s;
    for (int x = 0; x < 80; ++x)
      s.push_back(static_cast<char>(r.m->vga().Plane(0)[2 * (80 * y + x)]));
    return s.substr(0, s.find_last_not_of(' ') + 1);
  };
  for (int i = 10; i < 36; ++i) {
    const char line[] = {
        'L', static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), '\r', '\n', 0};
    type(line);
  }
  EXPECT_EQ(row(0), "L12") << "two lines scrolled away";
  EXPECT_EQ(row(23), "L35");
  EXPECT_EQ(row(24), "");
  type(std::string(81, 'x') + "ab\bc");
  EXPECT_EQ(row(23), std::string(80, 'x'));
  EXPECT_EQ(row(24), "xac");
  pc::Regs q;
  q.ax = 0x0300;
  r.m->Int(0x10, q);
  EXPECT_EQ(q.dx, 24 << 8 | 3) << "row 24, column 3";
  EXPECT_EQ(r.m->vga().Crtc(0x0E) << 8 | r.m->vga().Crtc(0x0F), 24 * 80 + 3) << "the cursor shown";
}

}  // namespace
