// Glyphs over pictures, the section pictures of the menu pages, and the heap they live in.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

#include "authoring/demo_issue.h"
#include "display/glyphs.h"
#include "display/layout.h"
#include "display/panels.h"
#include "display/section.h"
#include "display_fixture.h"
#include "pc/dos.h"
#include "startup/entry.h"

namespace display_test {
namespace {

using Planes = std::array<std::vector<uint8_t>, 4>;

// Copies the whole 64 KB of each plane, so that a later comparison can also find pixels written
// far from where the drawing belongs.
Planes Snapshot(const Rig& r) {
  Planes s;
  for (int plane = 0; plane < 4; ++plane)
    s[plane].assign(r.m.vga().Plane(plane), r.m.vga().Plane(plane) + 65536);
  return s;
}
// Plane n holds bit n of the colour: a pixel set in planes 0 and 2 alone has colour 5. Bit 0 is
// the leftmost pixel, as in Rig::Colour, so both read the same place.
int ColourIn(const Planes& s, int offset, int bit) {
  int c = 0;
  for (int plane = 0; plane < 4; ++plane) c |= (s[plane][offset] >> (7 - bit) & 1) << plane;
  return c;
}

// Compares every pixel of video memory with `before`, except where `expected` gives a colour
// (-1: unchanged). Reports the first few differences.
void ExpectPixels(const Rig& r, const Planes& before, const std::function<int(int, int)>& expected,
                  const std::string& what) {
  int wrong = 0;
  // The limit is tested once a byte, so the byte that reaches it is still finished: at most 12
  // failures are reported, not exactly 5.
  for (int offset = 0; offset < 65536 && wrong < 5; ++offset) {
    for (int bit = 0; bit < 8; ++bit) {
      int want = expected(offset, bit);
      if (want < 0) want = ColourIn(before, offset, bit);
      if (r.Colour(static_cast<uint16_t>(offset), bit) != want) {
        ++wrong;
        ADD_FAILURE() << what << ": line " << offset / 160 - 100 << " byte " << offset % 160
                      << " bit " << bit << " is " << r.Colour(static_cast<uint16_t>(offset), bit)
                      << " not " << want;
      }
    }
  }
}

TEST(Glyphs, SetBitsTakeTheColourAndTheRestKeepsThePictureUnderneath) {
  Rig r;
  r.ReadingScreen();
  lumo::LoadFont(r.p);
  lumo::LoadFramePicture(r.p);
  lumo::LoadSectionPictures(r.p);
  // The frame and a section picture are drawn first so that the glyphs lie over varied colours;
  // over an empty screen a lost background could go unseen.
  lumo::DrawPageFrame(r.p, 1);
  lumo::DrawSectionPicture(r.p, 0, 1);  // text rows 0..3 lie over it
  const Bytes font = Font();
  struct Case {
    uint8_t character;
    bool inverted;
    uint8_t colour;
    uint16_t textRow, column, slot;
  } cases[] = {
      {'A', false, 1, 0, 0, 1},    {'A', true, 5, 0, 0, 1},      // over the section picture
      {' ', false, 1, 2, 5, 1},    {' ', true, 5, 3, 6, 1},      // nothing; a full cell
      {0xFF, false, 1, 8, 37, 1},  {0xFF, true, 5, 9, 36, 1},    // row 0 of it is FFh
      {0xA5, false, 1, 16, 10, 1}, {0x07, true, 14, 16, 37, 1},  // codes above 127 and below 32
      {'q', false, 9, 5, 12, 0},                                 // over nothing drawn yet
  };
  for (const Case& c : cases) {
    // Taken anew for each case, since cases may overlap: the second A covers the first and must
    // keep what that one left.
    Planes before = Snapshot(r);
    // A slot is 40 bytes wide and the text starts one byte in, so column 37 of slot 1 is byte 78
    // of the line.
    uint16_t column = static_cast<uint16_t>(40 * c.slot + 1 + c.column);
    uint16_t row = static_cast<uint16_t>(c.textRow + 11);
    if (c.inverted) {
      lumo::DrawGlyphInverted(r.p, column, row, 3, c.colour, c.character);
    } else {
      lumo::DrawGlyph(r.p, column, row, 3, c.colour, c.character);
    }
    // The registers are left set for the next glyph: write mode 3, where the byte written selects
    // the pixels that take the set/reset colour and the others keep the latched picture, with a
    // full bit mask.
    EXPECT_EQ(r.m.vga().Graphics(5) & 3, 3);
    EXPECT_EQ(r.m.vga().Graphics(8), 0xFF);
    EXPECT_EQ(r.m.vga().Graphics(0) & 15, c.colour);
    const int firstLine = 100 + 36 + 12 * c.textRow;  // memory line of glyph row 0
    ExpectPixels(
        r, before,
        [&](int offset, int bit) {
          int k = offset / 160 - firstLine;
          if (offset % 160 != column || k < 0 || k > 11) return -1;
          // Comparing with the flag flips the font's bit for inverted glyphs, so an inverted space
          // is a full cell. Twelve of a glyph's 16 font rows are drawn; k stops at 11.
          bool set = (font[16 * c.character + k] >> (7 - bit) & 1) != c.inverted;
          return set ? c.colour : -1;
        },
        std::string("glyph ") + std::to_string(c.character) + (c.inverted ? " inverted" : ""));
  }
}

// The picture that menu page `page` shows, 1..6, or 0.
int PictureOf(int page) {
  // Page 2 has no picture, and pages 4 and 5 show pictures 5 and 4, so the order is not simply
  // that of the pages.
  const int pictures[7] = {1, 2, 0, 3, 5, 4, 6};
  return page >= 0 && page < 7 ? pictures[page] : 0;
}

TEST(SectionPictures, EachMenuPageShowsItsPictureAndEveryCallResetsTheRegisters) {
  Rig r;
  r.ReadingScreen();
  lumo::LoadFramePicture(r.p);
  lumo::LoadSectionPictures(r.p);
  // Pages past 6 and negative ones must draw nothing. The low byte of -32768 is 0, so looking at
  // that byte alone would wrongly show the picture of page 0.
  const int16_t pages[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 255, -1, -32768};
  for (int16_t page : pages) {
    // The low byte keeps the slot within 0 to 3 for negative pages too: -1 gives 255 % 4 = 3.
    uint16_t slot = static_cast<uint16_t>((page & 0xFF) % 4);
    lumo::DrawPageFrame(r.p, slot);
    // The registers are deliberately put in states that would spoil the drawing, so the checks
    // after the call show that it sets them itself, even for a page without a picture.
    lumo::SetWriteMode(r.p, 2);
    lumo::SetMapMask(r.p, 0x03);
    lumo::SetEnableSetReset(r.p, 0x05);
    lumo::SetBitMask(r.p, 0x0F);
    Planes before = Snapshot(r);
    lumo::DrawSectionPicture(r.p, page, slot);
    int picture = PictureOf(page);
    ExpectPixels(
        r, before,
        [&](int offset, int bit) {
          int line = offset / 160 - 127, b = offset % 160 - 40 * slot;
          if (!picture || line < 0 || line >= 50 || b < 0 || b >= 40) return -1;
          return SectionByte(picture, 8 * b + bit, line) & 15;
        },
        "page " + std::to_string(page));
    EXPECT_EQ(r.m.vga().Graphics(5) & 3, 0) << page;
    EXPECT_EQ(r.m.vga().Sequencer(2) & 15, 15) << page;
    EXPECT_EQ(r.m.vga().Graphics(1) & 15, 15) << page;
    EXPECT_EQ(r.m.vga().Graphics(8), 0xFF) << page;
  }
}

TEST(SectionPictures, AShortEntryLeavesWhatItLacksAtColour0) {
  auto entries = Entries();
  Bytes sections = Sections();
  // A picture is 320 * 50 = 16000 bytes, so the last 8000 are 25 rows of picture 3; pictures 4 to
  // 6 are missing altogether.
  sections.resize(2 * 16000 + 8000);  // pictures 1 and 2, and the upper half of 3
  Put(entries, "DZIAL.RAW", sections);
  Rig r({}, entries);
  r.ReadingScreen();
  lumo::LoadSectionPictures(r.p);
  for (int page : {0, 1, 3, 4, 5, 6}) {
    Planes before = Snapshot(r);
    // Each page is drawn in the same slot over the one before, so the missing parts must really be
    // written as colour 0: page 4 has to wipe the upper half of picture 3.
    lumo::DrawSectionPicture(r.p, static_cast<int16_t>(page), 2);
    int picture = PictureOf(page);
    ExpectPixels(
        r, before,
        [&](int offset, int bit) {
          int line = offset / 160 - 127, b = offset % 160 - 80;
          if (line < 0 || line >= 50 || b < 0 || b >= 40) return -1;
          bool present = picture < 3 || (picture == 3 && line < 25);
          return present ? SectionByte(picture, 8 * b + bit, line) & 15 : 0;
        },
        "page " + std::to_string(page));
  }
}

TEST(SectionPictures, SixBlocksAndABufferFromTheHeapOrRunTimeError203) {
  constexpr uint32_t kBlock = 16016;  // 16001 bytes in whole paragraphs
  struct Case {
    uint32_t heapBytes;
    // Six pictures and one buffer need 7 * 16016 = 112112 bytes. One paragraph less fails, and so
    // does room for just the six.
    bool fits;
  } cases[] = {{16000, false}, {6 * kBlock, false}, {7 * kBlock - 16, false}, {7 * kBlock, true}};
  for (const Case& c : cases) {
    Rig r(pc::MachineConfig{.heapBytes = c.heapBytes});
    // Stays -1 when the load returns normally; only a program end replaces it.
    int code = -1;
    try {
      lumo::LoadSectionPictures(r.p);
    } catch (const pc::ProgramEnd& end) {
      code = end.code;
    }
    if (c.fits) {
      EXPECT_EQ(code, -1);
      // The free space afterwards is exactly one block: the six pictures stay allocated and only
      // the buffer has gone back.
      EXPECT_EQ(r.m.dos().HeapFree(), kBlock) << "the buffer is released";
      EXPECT_EQ(r.host.out, "");
    } else {
      EXPECT_EQ(code, 203) << c.heapBytes;
      EXPECT_EQ(r.host.out, "Runtime error 203 at LoadSectionPictures.\r\n") << c.heapBytes;
    }
  }
}

TEST(SectionPictures, StartUpEndsWithRunTimeError203WhenTheHeapIsTooSmall) {
  testing_support::TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false, 0);
  testing_support::TestHost host;
  // 100000 bytes lie between six blocks (96096) and seven (112112), so the six pictures would fit
  // but the buffer does not.
  pc::Machine m(host, {.dir = dir.path(), .heapBytes = 100000});
  // RunReader hands the program's end back as a value, where the loader called on its own throws
  // it, so no try is needed here.
  pc::ProgramEnd end = lumo::RunReader(m);
  EXPECT_EQ(end.code, 203);
  EXPECT_EQ(host.out, "Runtime error 203 at LoadSectionPictures.\r\n");
}

}  // namespace
}  // namespace display_test
