// The reading screen's layout and its panel pictures, from outside: planes after the loaders,
// and whole frames at every pan.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include "display/glyphs.h"
#include "display/layout.h"
#include "display/panels.h"
#include "display/section.h"
#include "display_fixture.h"

namespace display_test {
namespace {

// Fills all four planes of video memory with colour 15, so that every pixel an operation leaves
// alone is seen as such.
void Mark(Rig& r) {
  for (int plane = 0; plane < 4; ++plane) std::memset(r.m.vga().MutablePlane(plane), 0xFF, 65536);
}

// What MainArea line y (27..249) shows at pixel X (0..1279) once every slot has its page border
// and slots 1, 2, 3 the pictures of menu pages 0, 1, 3 (pictures 1, 2, 3).
int PageAreaColour(int y, int X) {
  int slot = X / 320, px = X % 320, line = y - 27;
  if (y >= 246) return 0;  // never drawn: the mode set's colour 0
  if (slot > 0 && line < 50) return SectionByte(slot, px, line) & 15;
  int row = line < 200 ? line : line + 2;  // rows 200 and 201 are never shown
  return BorderByte(px, row) & 15;
}

TEST(ReadingScreen, SplitShowsLogoAndPagesAtThePanAndTheBottomPanelFixedAtEveryPan) {
  Rig r;
  r.ReadingScreen();
  lumo::LoadLogo(r.p);
  lumo::LoadFramePicture(r.p);
  lumo::LoadBottomPanel(r.p);
  lumo::LoadSectionPictures(r.p);
  for (uint16_t s = 0; s < 4; ++s) lumo::DrawPageFrame(r.p, s);
  lumo::DrawSectionPicture(r.p, 0, 1);
  lumo::DrawSectionPicture(r.p, 1, 2);
  lumo::DrawSectionPicture(r.p, 3, 3);
  r.IndexColours();
  for (uint16_t pan = 0; pan <= 80; ++pan) {
    lumo::DrawLogo(r.p, pan);
    EXPECT_EQ(r.m.vga().Graphics(5) & 3, 1);
    lumo::SetStartAddress(r.p, static_cast<uint16_t>(lumo::MainArea + pan));
    pc::Frame f = r.Render();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 350);
    int wrong = 0;
    for (int y = 0; y < 350 && wrong < 5; ++y) {
      for (int x = 0; x < 640 && wrong < 5; ++x) {
        int want = y < 27    ? LogoByte(x, y) & 15
                   : y < 250 ? PageAreaColour(y, 8 * pan + x)
                             : PanelByte(x, y - 250) & 15;
        if (FrameColour(f, x, y) != want) {
          ++wrong;
          ADD_FAILURE() << "pan " << pan << " pixel " << x << "," << y << ": "
                        << FrameColour(f, x, y) << " not " << want;
        }
      }
    }
  }
}

TEST(ReadingScreen, PlotPixelSetsOnePixelOfItsByteWithOffsetsTakenModulo64K) {
  struct Case {
    bool wide;
    uint16_t base, x, y;
    uint16_t offset;
    int bit;
  } cases[] = {
      {false, 0, 5, 6, 480 + 0, 5},           // a BottomPanel line: y counts 80-byte rows
      {false, 56000, 639, 26, 58159, 7},      // the logo's last pixel
      {false, 58160, 640, 0, 58160 + 80, 0},  // past one row: the next bytes
      {false, 58160, 12799, 0, 59759, 7},     // the frame strip's limit
      {false, 65000, 800, 10, 364, 0},        // wraps at 64 KiB
      {true, 0, 700, 100, 16000 + 87, 4},     // 160-byte rows
      {true, 0, 1279, 99, 15999, 7},
  };
  for (const Case& c : cases) {
    Rig r;
    r.ReadingScreen();
    Mark(r);
    lumo::SetWriteMode(r.p, 2);
    uint8_t colour = 0xA6;  // the high bits are not a colour
    if (c.wide) {
      lumo::PlotPixelWide(r.p, c.base, c.x, c.y, colour);
    } else {
      lumo::PlotPixel(r.p, c.base, c.x, c.y, colour);
    }
    for (int bit = 0; bit < 8; ++bit) {
      EXPECT_EQ(r.Colour(c.offset, bit), bit == c.bit ? 6 : 15)
          << c.x << "," << c.y << " bit " << bit;
    }
    int changed = 0;
    for (int plane = 0; plane < 4; ++plane) {
      const uint8_t* m = r.m.vga().Plane(plane);
      changed += static_cast<int>(std::count_if(m, m + 65536, [](uint8_t b) { return b != 0xFF; }));
    }
    EXPECT_EQ(changed, 2) << "planes 0 and 3 of one byte";
  }
}

TEST(ReadingScreen, CopySpreadMovesTwoSlotsOfLines27To246InAllPlanes) {
  struct Case {
    uint16_t from, to;
  } cases[] = {{0, 80}, {80, 0}};
  for (const Case& c : cases) {
    Rig r;
    r.ReadingScreen();
    lumo::LoadFont(r.p);
    lumo::LoadSectionPictures(r.p);
    Mark(r);
    lumo::LoadFramePicture(r.p);
    uint16_t firstSlot = c.from / 40;
    lumo::DrawPageFrame(r.p, firstSlot);
    lumo::DrawPageFrame(r.p, firstSlot + 1);
    lumo::DrawSectionPicture(r.p, 0, firstSlot);
    // Memory lines 335..346: the last one is MainArea line 246, the last one copied.
    lumo::DrawGlyph(r.p, static_cast<uint16_t>(c.from + 45), 27, 10, 1, 'x');
    std::vector<uint8_t> before[4];
    for (int plane = 0; plane < 4; ++plane)
      before[plane].assign(r.m.vga().Plane(plane), r.m.vga().Plane(plane) + 65536);
    lumo::CopySpread(r.p, c.from, c.to);
    EXPECT_EQ(r.m.vga().Graphics(5) & 3, 1);
    for (int plane = 0; plane < 4; ++plane) {
      for (int line = 100; line < 350; ++line) {
        for (int b = 0; b < 80; ++b) {
          uint16_t dst = static_cast<uint16_t>(160 * line + c.to + b);
          bool copied = line >= 127 && line <= 346;
          uint8_t want = copied ? before[plane][160 * line + c.from + b] : before[plane][dst];
          ASSERT_EQ(r.m.vga().Plane(plane)[dst], want) << "line " << line << " byte " << b;
        }
      }
    }
  }
}

// The loaders against entries of every length: what the entry holds goes where it belongs, the
// pixels a short entry cannot fill are colour 0, and nothing else is touched.
struct LoaderCase {
  const char* entry;
  size_t size;
  int reads;  // chunks read
  // Bytes cut off the end of the program file, with this entry moved last: the directory
  // promises data the file does not hold.
  size_t cut = 0;
};

// Where pixel k of a loader's stream goes: offset and bit, or offset -1 past its reach.
using Placement = std::function<std::pair<int, int>(size_t k)>;

// `fixed`: the pixels the loader always draws; `limit`: the most it may draw; `checked`: how far
// to look, past the limit too.
void CheckLoader(const LoaderCase& c, const Bytes& full, void (*load)(lumo::Program&), size_t fixed,
                 size_t limit, size_t checked, const Placement& at) {
  auto entries = Entries();
  Bytes data = full;
  data.resize(c.size);
  for (size_t k = full.size(); k < c.size; ++k) data[k] = static_cast<uint8_t>(k % 13);
  Put(entries, c.entry, data);
  if (c.cut) {
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const authoring::IssueEntry& e) { return e.name == c.entry; });
    std::rotate(it, it + 1, entries.end());
  }
  Rig r({}, entries);
  if (c.cut) {
    Bytes file = testing_support::ReadBytes(r.dir / "lumo.prg");
    file.resize(file.size() - c.cut);
    testing_support::WriteBytes(r.dir / "lumo.prg", file);
  }
  const size_t available = c.size - c.cut;
  r.ReadingScreen();
  Mark(r);
  EXPECT_EQ(r.FileOpens([&] { load(r.p); }), 1 + c.reads) << c.entry << " " << c.size;
  EXPECT_EQ(r.m.vga().Graphics(5) & 3, 2);

  std::vector<bool> written(65536 * 8);
  int wrong = 0;
  for (size_t k = 0; k < checked && wrong < 5; ++k) {
    auto [offset, bit] = at(k);
    int want = k >= limit ? 15 : k < available ? data[k] & 15 : k < fixed ? 0 : 15;
    written[offset * 8 + bit] = true;
    if (r.Colour(static_cast<uint16_t>(offset), bit) != want) {
      ++wrong;
      ADD_FAILURE() << c.entry << " " << c.size << ": pixel " << k << " is "
                    << r.Colour(static_cast<uint16_t>(offset), bit) << " not " << want;
    }
  }
  for (int plane = 0; plane < 4; ++plane) {
    for (int offset = 0; offset < 65536; ++offset) {
      uint8_t untouched = 0;
      for (int bit = 0; bit < 8; ++bit) untouched |= written[offset * 8 + bit] ? 0 : 0x80 >> bit;
      ASSERT_EQ(r.m.vga().Plane(plane)[offset] & untouched, untouched)
          << c.entry << " " << c.size << ": byte " << offset << " was not for this loader";
    }
  }
}

TEST(PanelPictures, LogoFillsLogoStoreFromTheFirst27RowsOnly) {
  const LoaderCase cases[] = {
      {"LOGO.RAW", 17920, 34},  // 27 rows are 33.75 chunks; the 28th row is never read
      {"LOGO.RAW", 1000, 2},    // short: the rest is colour 0, not the last byte again
      {"LOGO.RAW", 1024, 2},    // a whole number of chunks: nothing left to ask for
      {"LOGO.RAW", 0, 0},
  };
  for (const auto& c : cases) {
    CheckLoader(c, Logo(), lumo::LoadLogo, 27 * 640, 27 * 640, 28 * 640, [](size_t k) {
      return std::pair<int, int>(56000 + 80 * (k / 640) + k % 640 / 8, k % 8);
    });
  }
}

TEST(PanelPictures, BottomPanelFillsTheLeftHalvesOfTheFirst100Lines) {
  const LoaderCase cases[] = {
      // 125 full chunks, then the read that finds the end, as the loader asks for the next
      // chunk as soon as it has used the last byte of one.
      {"DOL.RAW", 64000, 126},
      {"DOL.RAW", 63999, 125},
      {"DOL.RAW", 5000, 10},
      // The last chunks read as full but the file ends inside them: colour 0, not the bytes of
      // the chunk before.
      {"DOL.RAW", 64000, 126, 700},
  };
  for (const auto& c : cases) {
    CheckLoader(c, Panel(), lumo::LoadBottomPanel, 64000, 64000, 64000,
                [](size_t k) { return std::pair<int, int>(160 * (k / 640) + k % 640 / 8, k % 8); });
  }
}

TEST(PanelPictures, FramePictureFillsRightHalvesThenTheStripUntilItsDataEnds) {
  const size_t wide = 101 * 640, strip = 19 * 320, limit = 12800;
  const LoaderCase cases[] = {
      {"SZP.RAW", 70720, 80},                // the strip ends with the data: 19 rows
      {"SZP.RAW", 70720 + 1600, 82},         // a longer entry runs on into the free bytes
      {"SZP.RAW", wide + limit + 3000, 88},  // but never past pixel 12799, before PointerSave
      {"SZP.RAW", 70000, 80},                // short in the strip: its last rows colour 0
      {"SZP.RAW", 30000, 34},                // short in the upper rows: all the rest colour 0
  };
  for (const auto& c : cases) {
    CheckLoader(c, BorderPicture(), lumo::LoadFramePicture, wide + strip, wide + limit,
                wide + limit + 64, [&](size_t k) {
                  if (k < wide) {
                    return std::pair<int, int>(160 * (k / 640) + 80 + k % 640 / 8, k % 8);
                  }
                  size_t j = k - wide;
                  return std::pair<int, int>(58160 + j / 8, j % 8);
                });
  }
}

}  // namespace
}  // namespace display_test
