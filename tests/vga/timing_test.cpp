// Input status timing of the BIOS's modes: 449 lines a frame.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/vga.h"
#include "pc/vga_bios.h"

namespace {

constexpr uint8_t kBlank = 0x01, kRetrace = 0x08;
constexpr uint64_t kFrameNs = 14'268'123;  // 359200 dots at 25.175 MHz, plus under 1 ns

struct ModeTiming {
  uint8_t mode;
  int displayedLines;
  uint64_t firstRetrace;  // start of line 387 (350 lines) or 412 (400 lines), rounded up
  uint64_t frameNs;       // rounded down
  uint64_t retraceNs;     // two lines, rounded down
};

// Modes 10h and 13h: 800 dots a line at 25.175 MHz; 03h: 900 (9-dot characters) at 28.322 MHz.
const ModeTiming kModes[] = {{0x10, 350, 12'297'915, kFrameNs, 63'555},
                             {0x13, 400, 13'092'354, kFrameNs, 63'555},
                             {0x03, 400, 13'092'296, 14'268'060, 63'554}};

TEST(VgaTiming, RetracePeriodAndLength) {
  for (const ModeTiming& m : kModes) {
    SCOPED_TRACE(m.mode);
    pc::Vga vga;
    pc::video_bios::LoadMode(vga, m.mode, 0);
    const uint64_t r1 = vga.NextRetraceStart(0);
    EXPECT_EQ(r1, m.firstRetrace);
    EXPECT_EQ(vga.Status(r1), kRetrace | kBlank);
    EXPECT_EQ(vga.Status(r1 - 1), kBlank);
    EXPECT_EQ(vga.NextRetraceStart(r1 - 1), r1);
    const uint64_t r2 = vga.NextRetraceStart(r1);  // strictly after
    EXPECT_GE(r2 - r1, m.frameNs);
    EXPECT_LE(r2 - r1, m.frameNs + 1);
    const uint64_t end = vga.NextStatusChange(r1);
    EXPECT_GE(end - r1, m.retraceNs);
    EXPECT_LE(end - r1, m.retraceNs + 1);
    EXPECT_EQ(vga.Status(end), kBlank);
  }
}

// Every change that NextStatusChange reports is one, nothing changes in between, and a frame
// has one retrace and one horizontal blank a displayed line.
TEST(VgaTiming, StatusChangesOverAFrame) {
  for (const ModeTiming& m : kModes) {
    SCOPED_TRACE(m.mode);
    pc::Vga vga;
    pc::video_bios::LoadMode(vga, m.mode, 0);
    const uint64_t from = vga.NextRetraceStart(0);
    const uint64_t to = vga.NextRetraceStart(from);
    int changes = 0, blankStarts = 0, retraceStarts = 0;
    uint64_t t = from;
    for (;;) {
      const uint64_t next = vga.NextStatusChange(t);
      ASSERT_GT(next, t);
      if (next > to) break;
      const uint8_t before = vga.Status(next - 1), after = vga.Status(next);
      ASSERT_NE(before, after) << next;
      ASSERT_EQ(vga.Status(t + (next - t) / 2), vga.Status(t)) << "missed a change before " << next;
      ++changes;
      blankStarts += (after & kBlank) && !(before & kBlank);
      retraceStarts += (after & kRetrace) && !(before & kRetrace);
      t = next;
    }
    EXPECT_EQ(retraceStarts, 1);
    EXPECT_EQ(blankStarts, m.displayedLines);
    EXPECT_EQ(changes, 2 * m.displayedLines + 2);
  }
}

TEST(VgaTiming, HorizontalBlankOfADisplayedLine) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  // Line 0 of frame 1 starts at dot 359200; its blank at dot 359840, the next line at 360000.
  const uint64_t lineStart = 14'268'124;  // ceil(359200 * 10^6 / 25175)
  EXPECT_EQ(vga.Status(lineStart), 0);
  EXPECT_EQ(vga.Status(lineStart - 1), kBlank);
  const uint64_t blank = vga.NextStatusChange(lineStart);
  EXPECT_EQ(blank, 14'293'546u);  // ceil(359840 * 10^6 / 25175)
  EXPECT_EQ(vga.Status(blank), kBlank);
  const uint64_t next = vga.NextStatusChange(blank);
  EXPECT_GE(next - blank, 6'355u);  // 160 dots
  EXPECT_LE(next - blank, 6'356u);
  EXPECT_EQ(vga.Status(next), 0);
}

TEST(VgaTiming, HoursIntoTheRunStayExact) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  for (uint64_t hours : {1ull, 100ull, 1000ull, 100000ull}) {
    SCOPED_TRACE(hours);
    const uint64_t t = hours * 3600 * 1'000'000'000;
    const uint64_t r = vga.NextRetraceStart(t);
    EXPECT_GT(r, t);
    EXPECT_LE(r - t, kFrameNs + 1);
    EXPECT_TRUE(vga.Status(r) & kRetrace);
    EXPECT_FALSE(vga.Status(r - 1) & kRetrace);
    const uint64_t r2 = vga.NextRetraceStart(r);
    EXPECT_GE(r2 - r, kFrameNs);
    EXPECT_LE(r2 - r, kFrameNs + 1);
  }
}

}  // namespace
