// The memory path: write modes, set/reset, rotation, ALU, bit mask, map mask and latches.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "vga_ports.h"

namespace {

using namespace vga_test;

// Two separate offsets, so that a plane left alone still shows its kOld byte at the target, while
// latch bits can only have come from the source.
constexpr uint16_t kLatchSource = 100, kTarget = 200;
constexpr std::array<uint8_t, 4> kLatched = {0xA5, 0x3C, 0x0F, 0xF0};
constexpr std::array<uint8_t, 4> kOld = {0x11, 0x22, 0x44, 0x88};

// One row of register values with the bytes expected in the four planes. The rotate field goes
// whole into graphics register 3: bits 0-2 are the rotation, bits 3-4 the ALU function, so 0x08 is
// AND, 0x10 OR and 0x18 XOR. In the bit mask case plane 0 ends as (0x5A & 0xF0) | (0xA5 & 0x0F) =
// 0x55.
struct WriteCase {
  const char* name;
  uint8_t writeMode, setReset, enableSetReset, rotate, bitMask, mapMask, value;
  std::array<uint8_t, 4> planes;  // at the target after the write
};

// Latches hold kLatched (read from elsewhere), the target holds kOld: bits outside the mask
// must come from the latches, planes outside the map mask must keep kOld.
const WriteCase kWriteCases[] = {
    {"mode0 plain", 0, 0, 0, 0, 0xFF, 0x0F, 0x5A, {0x5A, 0x5A, 0x5A, 0x5A}},
    {"mode0 map mask", 0, 0, 0, 0, 0xFF, 0x05, 0x5A, {0x5A, 0x22, 0x5A, 0x88}},
    {"mode0 bit mask", 0, 0, 0, 0, 0xF0, 0x0F, 0x5A, {0x55, 0x5C, 0x5F, 0x50}},
    {"mode0 set/reset all", 0, 0x0A, 0x0F, 0, 0xFF, 0x0F, 0x5A, {0x00, 0xFF, 0x00, 0xFF}},
    {"mode0 set/reset some", 0, 0x01, 0x03, 0, 0xFF, 0x0F, 0x5A, {0xFF, 0x00, 0x5A, 0x5A}},
    {"mode0 rotate 3", 0, 0, 0, 0x03, 0xFF, 0x0F, 0x5A, {0x4B, 0x4B, 0x4B, 0x4B}},
    {"mode0 AND", 0, 0, 0, 0x08, 0xFF, 0x0F, 0x5A, {0x00, 0x18, 0x0A, 0x50}},
    {"mode0 OR", 0, 0, 0, 0x10, 0xFF, 0x0F, 0x5A, {0xFF, 0x7E, 0x5F, 0xFA}},
    {"mode0 XOR", 0, 0, 0, 0x18, 0xFF, 0x0F, 0x5A, {0xFF, 0x66, 0x55, 0xAA}},
    {"mode0 XOR set/reset masked", 0, 0x05, 0x0F, 0x18, 0x0F, 0x0F, 0x5A, {0xAA, 0x3C, 0x00, 0xF0}},
    {"mode1 latches", 1, 0x0F, 0x0F, 0x18, 0x0F, 0x06, 0x77, {0x11, 0x3C, 0x0F, 0x88}},
    {"mode2 colour masked", 2, 0, 0, 0, 0x81, 0x0F, 0xF6, {0x24, 0xBD, 0x8F, 0x70}},
    {"mode2 map mask", 2, 0, 0, 0, 0xFF, 0x03, 0x0D, {0xFF, 0x00, 0x44, 0x88}},
    {"mode2 ignores rotation", 2, 0, 0, 0x04, 0xFF, 0x0F, 0x01, {0xFF, 0x00, 0x00, 0x00}},
    {"mode3 byte and bit mask", 3, 0x06, 0, 0, 0x3C, 0x0F, 0xF0, {0x85, 0x3C, 0x3F, 0xC0}},
    {"mode3 rotated, no enable", 3, 0x0F, 0, 0x04, 0xFF, 0x0F, 0x0F, {0xF5, 0xFC, 0xFF, 0xF0}},
};

TEST(VgaMemory, WriteModes) {
  for (const WriteCase& c : kWriteCases) {
    SCOPED_TRACE(c.name);
    auto vga = std::make_unique<pc::Vga>();
    pc::video_bios::LoadMode(*vga, 0x10, 0);
    for (int p = 0; p < 4; ++p) {
      vga->MutablePlane(p)[kLatchSource] = kLatched[p];
      vga->MutablePlane(p)[kTarget] = kOld[p];
    }
    // Done for its side effect of loading the four latches. It has to follow the fill and precede
    // the write, or the latch bits in the expected bytes would be missing.
    vga->ReadMemory(kLatchSource);
    // The registers are set after the mode set, which would put them back to its defaults.
    Gc(*vga, 0, c.setReset);
    Gc(*vga, 1, c.enableSetReset);
    Gc(*vga, 3, c.rotate);
    Gc(*vga, 5, c.writeMode);
    Gc(*vga, 8, c.bitMask);
    Seq(*vga, 2, c.mapMask);
    vga->WriteMemory(kTarget, c.value);
    for (int p = 0; p < 4; ++p) {
      EXPECT_EQ(vga->Plane(p)[kTarget], c.planes[p]) << "plane " << p;
      EXPECT_EQ(vga->Latch(p), kLatched[p]) << "a write must not load latch " << p;
    }
  }
}

TEST(VgaMemory, ReadLoadsAllLatchesAndReturnsReadMap) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  const std::array<uint8_t, 4> bytes = {0x12, 0x34, 0x56, 0x78};
  // 0xFFFF is the last byte of a plane.
  for (int p = 0; p < 4; ++p) vga.MutablePlane(p)[0xFFFF] = bytes[p];
  for (int map = 0; map < 4; ++map) {
    Gc(vga, 4, map);
    EXPECT_EQ(vga.ReadMemory(0xFFFF), bytes[map]);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(vga.Latch(p), bytes[p]);
  }
}

// In read mode 1 a result bit is 1 where the pixel matches the colour in register 2, looking only
// at the planes that register 7 selects.
TEST(VgaMemory, ReadModeOneComparesColours) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  const std::array<uint8_t, 4> bytes = {0xF0, 0xCC, 0xAA, 0x00};
  for (int p = 0; p < 4; ++p) vga.MutablePlane(p)[5] = bytes[p];
  Gc(vga, 5, 0x08);
  Gc(vga, 2, 0x03);  // colour 3: planes 0 and 1 set, 2 and 3 clear
  Gc(vga, 7, 0x0F);
  // Planes 0 and 1 are both set in 0xF0 & 0xCC = 0xC0; plane 2 is clear in ~0xAA = 0x55, and plane
  // 3 is clear throughout, which leaves 0x40.
  EXPECT_EQ(vga.ReadMemory(5), 0x40);
  Gc(vga, 7, 0x03);  // planes 2 and 3 do not matter
  EXPECT_EQ(vga.ReadMemory(5), 0xC0);
}

// The program's CopyVideo: read then write in mode 1 moves all four planes, whatever the
// written byte and the bit mask.
TEST(VgaMemory, LatchCopyMovesAllPlanes) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  for (int p = 0; p < 4; ++p) {
    // The largest value is 79 * 3 + 3 = 240, so nothing wraps and the check below can compare
    // without a cast.
    for (int k = 0; k < 80; ++k) vga.MutablePlane(p)[20320 + k] = static_cast<uint8_t>(k * 3 + p);
  }
  Gc(vga, 5, 1);
  Gc(vga, 8, 0x00);
  // The argument is read before the write runs, so the latches hold the source byte by then. The
  // inverted byte would show up in the target if mode 1 used the processor's data.
  for (int k = 0; k < 80; ++k) vga.WriteMemory(20400 + k, vga.ReadMemory(20320 + k) ^ 0xFF);
  for (int p = 0; p < 4; ++p) {
    for (int k = 0; k < 80; ++k) ASSERT_EQ(vga.Plane(p)[20400 + k], k * 3 + p) << p << " " << k;
  }
}

TEST(VgaMemory, ChainFourWindowIsLinear) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x13, 0);
  // The o >> 8 term makes neighbouring 256-byte blocks differ, as o * 7 alone repeats every 256
  // bytes. The window is filled completely before it is read back, so offsets that share a byte
  // show up as a mismatch.
  for (uint32_t o = 0; o < 65536; ++o) vga.WriteMemory(o, static_cast<uint8_t>(o * 7 + (o >> 8)));
  for (uint32_t o = 0; o < 65536; ++o) {
    ASSERT_EQ(vga.ReadMemory(o), static_cast<uint8_t>(o * 7 + (o >> 8))) << o;
  }
}

}  // namespace
