// Scan-out: which memory each screen line shows, and how a colour becomes RGB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "pc/dac.h"
#include "pc/frame.h"
#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "pc/vga_registers.h"
#include "vga_ports.h"

namespace {

using namespace vga_test;

// Mode 10h with pseudo-random planes, identity attributes and DAC entry c with red c, so the
// colour index can be read back from the red channel.
std::unique_ptr<pc::Vga> NoisyPlanar() {
  auto vga = std::make_unique<pc::Vga>();
  pc::video_bios::LoadMode(*vga, 0x10, 0);
  uint32_t seed = 12345;
  for (int p = 0; p < 4; ++p) {
    for (int o = 0; o < 65536; ++o) {
      // The fixed seed gives every call the same planes. The bytes come from bits 16 to 23 because
      // the low bits of such a generator repeat after short periods.
      seed = seed * 1103515245 + 12345;
      vga->MutablePlane(p)[o] = static_cast<uint8_t>(seed >> 16);
    }
  }
  for (int c = 0; c < 16; ++c) {
    AttributeColour(*vga, c, c);
    DacEntry(*vga, c, c, 0, 0);
  }
  return vga;
}

// Undoes the DAC widening, which puts the 6-bit value in the top bits. For indices below 16 the
// low two bits stay 0, so 13 is stored as 52 and read back as 13.
int ColourIndex(const pc::Frame& f, int x, int y) { return f.Pixel(x, y)[0] >> 2; }

// Computes the expected colour straight from the planes, with plane p giving bit p. Bit 0 is the
// leftmost pixel, the byte's 0x80. Offsets wrap at 64 KB: with start 65500, byte 36 of the first
// line is offset 0.
int MemoryColour(const pc::Vga& vga, uint32_t offset, int bit) {
  int c = 0;
  for (int p = 0; p < 4; ++p) c |= ((vga.Plane(p)[offset & 0xFFFF] >> (7 - bit)) & 1) << p;
  return c;
}

struct LayoutCase {
  const char* name;
  uint16_t start;
  uint8_t offsetRegister;  // line bytes / 2
  uint16_t splitLine;      // as the program sets it, 0..1023
  // This is splitLine + 1, because the split line itself still shows the old area. A split past
  // the last line gives 350, which y never reaches.
  int firstLineFromZero;   // screen line that shows offset 0 (or 350: none)
};

const LayoutCase kLayouts[] = {
    {"mode defaults", 0, 40, 0x3FF, 350},
    {"reading screen, odd pan", 16001, 80, 249, 250},
    {"split with bit 8", 500, 80, 300, 301},
    {"bit 9 puts the split off screen", 700, 80, 0x200, 350},
    {"split after line 0", 1234, 80, 0, 1},
    {"start address wraps", 65500, 80, 0x3FF, 350},
    {"narrow lines", 3, 20, 100, 101},
};

TEST(VgaScanout, LinesFollowStartOffsetAndSplit) {
  for (const LayoutCase& c : kLayouts) {
    SCOPED_TRACE(c.name);
    auto vga = NoisyPlanar();
    Crtc(*vga, 0x13, c.offsetRegister);
    SplitLine(*vga, c.splitLine);
    StartAddress(*vga, c.start);
    pc::Frame frame;
    vga->Render(frame);
    ASSERT_EQ(frame.width, 640);
    ASSERT_EQ(frame.height, 350);
    const uint32_t lineBytes = c.offsetRegister * 2u;
    for (int y = 0; y < 350; ++y) {
      const uint32_t line =
          y < c.firstLineFromZero ? c.start + y * lineBytes : (y - c.firstLineFromZero) * lineBytes;
      for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(ColourIndex(frame, x, y), MemoryColour(*vga, line + x / 8, x % 8))
            << "x " << x << " y " << y;
      }
    }
  }
}

struct ColourCase {
  const char* name;
  uint8_t colour;
  // Plane enable masks the colour before the palette: 15 & 7 looks up entry 7. Mode control bit 7
  // takes DAC bits 4-5 from colour select, so palette value 1 becomes 11h. Colour select bits 2-3
  // become DAC bits 6-7, giving 41h. The pel mask comes last: 38h & 0Fh is 8.
  uint8_t planeEnable, modeControl, colourSelect, pelMask;
  std::array<uint8_t, 3> rgb;
};

// BIOS palette of mode 10h (0..5, 14h, 7, 38h..3Fh) over the 64 EGA colours.
const ColourCase kColours[] = {
    {"black", 0, 0x0F, 0x01, 0, 0xFF, {0x00, 0x00, 0x00}},
    {"brown through palette 14h", 6, 0x0F, 0x01, 0, 0xFF, {0xAA, 0x55, 0x00}},
    {"dark grey through 38h", 8, 0x0F, 0x01, 0, 0xFF, {0x55, 0x55, 0x55}},
    {"white", 15, 0x0F, 0x01, 0, 0xFF, {0xFF, 0xFF, 0xFF}},
    {"plane 3 disabled", 15, 0x07, 0x01, 0, 0xFF, {0xAA, 0xAA, 0xAA}},
    {"colour select bits 4-5", 1, 0x0F, 0x81, 0x01, 0xFF, {0x00, 0x55, 0xAA}},
    {"colour select bits 6-7", 1, 0x0F, 0x01, 0x04, 0xFF, {0x04, 0x08, 0x0C}},
    {"pel mask", 8, 0x0F, 0x01, 0, 0x0F, {0x00, 0x00, 0x55}},
};

TEST(VgaScanout, ColourPath) {
  for (const ColourCase& c : kColours) {
    SCOPED_TRACE(c.name);
    auto vga = std::make_unique<pc::Vga>();
    pc::video_bios::LoadMode(*vga, 0x10, 0);
    // Entry 41h lies beyond the 64 EGA colours, so it needs values of its own; 1, 2, 3 widen to 4,
    // 8, 12.
    DacEntry(*vga, 0x41, 1, 2, 3);
    // Sets just the top-left pixel. Colour 6 puts 0x80 in planes 1 and 2.
    for (int p = 0; p < 4; ++p) vga->MutablePlane(p)[0] = (c.colour >> p & 1) ? 0x80 : 0;
    AttributeColour(*vga, 0x12, c.planeEnable);
    AttributeColour(*vga, 0x10, c.modeControl);
    AttributeColour(*vga, 0x14, c.colourSelect);
    vga->Out(pc::vga_reg::kDacMask, c.pelMask, 0);
    pc::Frame frame;
    vga->Render(frame);
    const uint8_t* px = frame.Pixel(0, 0);
    EXPECT_EQ(px[0], c.rgb[0]);
    EXPECT_EQ(px[1], c.rgb[1]);
    EXPECT_EQ(px[2], c.rgb[2]);
  }
}

TEST(VgaScanout, DacWidening) {
  // Pairs of 6-bit input and 8-bit result. The top two bits are repeated at the bottom: 0x15 gives
  // 0x54 | 1 = 0x55.
  const std::array<std::array<uint8_t, 2>, 6> kWiden = {
      {{0x00, 0x00}, {0x01, 0x04}, {0x10, 0x41}, {0x15, 0x55}, {0x2A, 0xAA}, {0x3F, 0xFF}}};
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x13, 0);
  for (size_t i = 0; i < kWiden.size(); ++i) {
    DacEntry(vga, 200 + i, kWiden[i][0], 0, kWiden[i][0]);
    vga.WriteMemory(i, 200 + i);
  }
  pc::Frame frame;
  vga.Render(frame);
  for (size_t i = 0; i < kWiden.size(); ++i) {
    EXPECT_EQ(frame.Pixel(i, 0)[0], kWiden[i][1]) << "6-bit " << int(kWiden[i][0]);
    EXPECT_EQ(frame.Pixel(i, 0)[1], 0);
    EXPECT_EQ(frame.Pixel(i, 0)[2], kWiden[i][1]);
  }
}

TEST(VgaScanout, LinearModeShowsFirst64000Bytes) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x13, 0);
  // Red holds the low six bits and green the top two, so each index has a distinct colour: 200
  // gives red 8, green 3.
  for (int i = 0; i < 256; ++i) DacEntry(vga, i, i & 0x3F, i >> 6, 0);
  // A period of 251 keeps the pattern out of step with lines and 256-byte pages; neighbouring
  // lines differ by 69 modulo 251.
  for (uint32_t o = 0; o < 65536; ++o) vga.WriteMemory(o, static_cast<uint8_t>(o % 251));
  pc::Frame frame;
  vga.Render(frame);
  ASSERT_EQ(frame.width, 320);
  ASSERT_EQ(frame.height, 200);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      const int c = (320 * y + x) % 251;
      ASSERT_EQ(frame.Pixel(x, y)[0], pc::WidenDac(c & 0x3F)) << x << "," << y;
      ASSERT_EQ(frame.Pixel(x, y)[1], (c >> 6) << 2) << x << "," << y;
    }
  }
}

TEST(VgaScanout, BlankPictures) {
  struct Case {
    const char* name;
    uint8_t mode;
    bool paletteAccess;  // leave palette address source 0
    int width, height;
  };
  const Case kCases[] = {
      {"text, palette address source 0", 0x03, true, 720, 400},
      {"planar, palette address source 0", 0x10, true, 640, 350},
      {"linear, palette address source 0", 0x13, true, 320, 200},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto vga = std::make_unique<pc::Vga>();
    pc::video_bios::LoadMode(*vga, c.mode, 0);
    // Full planes ensure that a black picture cannot come from empty memory.
    for (int p = 0; p < 4; ++p) std::fill_n(vga->MutablePlane(p), 65536, 0xFF);
    if (c.paletteAccess) {
      // Reading the status resets the attribute port to expect an index. The 0x00 is then taken as
      // an index with bit 5, the palette address source, clear.
      vga->In(pc::vga_reg::kInputStatus1, 0);
      vga->Out(pc::vga_reg::kAttribute, 0x00, 0);
    }
    pc::Frame frame;
    // A wrong size and a non-zero fill show that Render resizes the frame and overwrites stale
    // pixels.
    frame.Resize(10, 10);
    std::fill(frame.rgb.begin(), frame.rgb.end(), 0x77);
    vga->Render(frame);
    ASSERT_EQ(frame.width, c.width);
    ASSERT_EQ(frame.height, c.height);
    EXPECT_EQ(std::count(frame.rgb.begin(), frame.rgb.end(), 0), c.width * c.height * 3);
  }
}

}  // namespace
