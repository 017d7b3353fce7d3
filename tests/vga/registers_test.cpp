// Register units seen from the ports: attribute flip-flop, DAC indexes, CRTC protection,
// indexes past the last register, the fields of the registers of several, the BIOS mode set
// and the dirty flag.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "pc/vga_registers.h"
#include "vga_ports.h"

namespace {

using namespace vga_test;

// Index and data go through one attribute port, and an internal flip-flop decides which of the two
// a write is. Each write toggles it and a read of input status 1 puts it back to index, so the
// assertions follow its state step by step. Later steps depend on earlier ones: the index left by
// one write is the register the next data write aims at.
TEST(VgaAttribute, FlipFlopAlternatesAndStatusReadResetsIt) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  EXPECT_FALSE(vga.AttributeFlipFlopData());
  vga.Out(pc::vga_reg::kAttribute, 0x02, 0);  // index 2, palette open
  EXPECT_TRUE(vga.AttributeFlipFlopData());
  vga.Out(pc::vga_reg::kAttribute, 0x2A, 0);  // data
  EXPECT_FALSE(vga.AttributeFlipFlopData());
  EXPECT_EQ(vga.Attribute(2), 0x2A);

  vga.Out(pc::vga_reg::kAttribute, 0x03, 0);  // index 3, then a status read in between
  vga.In(pc::vga_reg::kInputStatus1, 0);
  EXPECT_FALSE(vga.AttributeFlipFlopData());
  // Had the status read not reset the flip-flop, this 0x20 would have gone into register 3. Taken
  // as an index it selects register 0 and sets bit 5, which hands the palette to the display and
  // locks registers 0 to 15 against writes.
  vga.Out(pc::vga_reg::kAttribute, 0x20,
          0);  // so this is an index again (palette closed, screen on)
  EXPECT_EQ(vga.Attribute(3), 0x03) << "taken as data although a status read came first";
  EXPECT_EQ(vga.In(pc::vga_reg::kAttribute, 0), 0x20);
  vga.Out(pc::vga_reg::kAttribute, 0x11, 0);
  EXPECT_EQ(vga.Attribute(0), 0x00) << "the palette is closed while the screen is on";

  // Makes sure that the next write is an index, whatever state the refused write left behind.
  vga.In(pc::vga_reg::kInputStatus1, 0);
  vga.Out(pc::vga_reg::kAttribute, 0x10 | 0x20, 0);  // mode control is writable with the screen on
  vga.Out(pc::vga_reg::kAttribute, 0x81, 0);
  EXPECT_EQ(vga.Attribute(0x10), 0x81);
  EXPECT_EQ(vga.In(pc::vga_reg::kAttributeRead, 0), 0x81);
}

// Each DAC entry takes three writes, red, green and blue, before the index moves on by itself.
TEST(VgaDac, IndexesAutoIncrementAfterThreeBytes) {
  pc::Vga vga;
  vga.Out(pc::vga_reg::kDacWriteIndex, 0xFE, 0);
  // The nine values are 0, 5, 10 up to 40 with the top two bits set, which the 6-bit DAC drops.
  // They fill entry 0xFE with 0, 5, 10, entry 0xFF with 15, 20, 25 and entry 0 with 30, 35, 40.
  for (int i = 0; i < 9; ++i)
    vga.Out(pc::vga_reg::kDacData, static_cast<uint8_t>(0xC0 | (i * 5)), 0);
  EXPECT_EQ(vga.DacWriteIndex(), 1) << "255 wraps to 0";
  EXPECT_EQ(vga.Dac(0xFE, 0), 0);
  EXPECT_EQ(vga.Dac(0xFF, 1), 20) << "6 bits kept";
  EXPECT_EQ(vga.Dac(0x00, 2), 40);
  // A component is stored as soon as it is written; only the third one moves the index.
  vga.Out(pc::vga_reg::kDacData, 1, 0);  // a partial fourth entry
  EXPECT_EQ(vga.DacWriteIndex(), 1);
  EXPECT_EQ(vga.Dac(1, 0), 1);

  // Setting the read index starts again at red, although the write above stopped after one
  // component. Read back, this port gives the DAC's state, 3 for reading and 0 for writing, and
  // not the index. The four data reads cross from entry 0xFF into entry 0.
  vga.Out(pc::vga_reg::kDacReadIndex, 0xFF, 0);
  EXPECT_EQ(vga.In(pc::vga_reg::kDacReadIndex, 0), 3);
  const std::array<uint8_t, 4> back = {
      vga.In(pc::vga_reg::kDacData, 0), vga.In(pc::vga_reg::kDacData, 0),
      vga.In(pc::vga_reg::kDacData, 0), vga.In(pc::vga_reg::kDacData, 0)};
  EXPECT_EQ(back, (std::array<uint8_t, 4>{15, 20, 25, 30}));
  vga.Out(pc::vga_reg::kDacWriteIndex, 7, 0);
  EXPECT_EQ(vga.In(pc::vga_reg::kDacReadIndex, 0), 0);
  EXPECT_EQ(vga.In(pc::vga_reg::kDacWriteIndex, 0), 7);
}

TEST(VgaCrtc, WriteProtectSparesLineCompareBit8) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);  // 11h bit 7 set, as the BIOS leaves it
  // Protection covers registers 0 to 7 except bit 4 of register 7, which is bit 8 of the line
  // compare. Writing 0 therefore clears that bit alone and turns 0x1F into 0x0F.
  Crtc(vga, 0x07, 0x00);
  EXPECT_EQ(vga.Crtc(0x07), 0x0F);
  Crtc(vga, 0x06, 0x12);
  EXPECT_EQ(vga.Crtc(0x06), 0xBF);
  Crtc(vga, 0x13, 0x50);  // above 7: not protected
  // The offset register counts in words here, so 0x50 is 80 words or 160 bytes a line.
  EXPECT_EQ(vga.LineBytes(), 160);
  // Register 11h is itself outside the protected range, so the lock can always be lifted through
  // it.
  Crtc(vga, 0x11, vga.Crtc(0x11) & 0x7F);
  Crtc(vga, 0x06, 0x12);
  EXPECT_EQ(vga.Crtc(0x06), 0x12);
}

TEST(VgaRegisters, IndexesPastTheLastRegisterAnswerNothing) {
  struct Unit {
    const char* name;
    uint16_t index, data;
    // count is how many registers the unit has, indexes how many values its index field can hold.
    int count, indexes;
  };
  const Unit kUnits[] = {
      {"sequencer", pc::vga_reg::kSequencerIndex, pc::vga_reg::kSequencerData,
       pc::vga_reg::seq::kCount, 8},
      {"graphics", pc::vga_reg::kGraphicsIndex, pc::vga_reg::kGraphicsData, pc::vga_reg::gc::kCount,
       16},
      {"crtc", pc::vga_reg::kCrtcIndex, pc::vga_reg::kCrtcData, pc::vga_reg::crtc::kCount, 32},
  };
  for (const Unit& u : kUnits) {
    SCOPED_TRACE(u.name);
    pc::Vga vga;
    pc::video_bios::LoadMode(vga, 0x12, 0);
    std::vector<uint8_t> before;
    for (int i = 0; i < u.count; ++i) {
      vga.Out(u.index, static_cast<uint8_t>(i), 0);
      before.push_back(vga.In(u.data, 0));
    }
    for (int i = u.count; i < u.indexes; ++i) {
      vga.Out(u.index, static_cast<uint8_t>(i), 0);
      vga.Out(u.data, 0x5A, 0);
      EXPECT_EQ(vga.In(u.data, 0), 0xFF) << "index " << i;
    }
    // Finds writes that went astray: if an index past the end were folded back onto a real
    // register, 0x5A would show up in it here.
    for (int i = 0; i < u.count; ++i) {
      vga.Out(u.index, static_cast<uint8_t>(i), 0);
      EXPECT_EQ(vga.In(u.data, 0), before[i]) << "index " << i;
    }
  }
}

TEST(VgaRegisters, FieldsOfTheRegistersOfSeveral) {
  namespace r = pc::vga_reg;
  // The BIOS's own values, and others that set the fields it leaves clear.
  struct Clocking {
    uint8_t v;
    bool eightDots, halfClock, screenOff;
  };
  for (const Clocking& c : std::initializer_list<Clocking>{
           {0x00, false, false, false}, {0x01, true, false, false}, {0x29, true, true, true}}) {
    const r::seq::ClockingMode f(c.v);
    // The int conversion makes a failure print the register value as a number; a uint8_t would
    // print as a character.
    EXPECT_EQ(f.eightDots, c.eightDots) << int{c.v};
    EXPECT_EQ(f.halfClock, c.halfClock) << int{c.v};
    EXPECT_EQ(f.screenOff, c.screenOff) << int{c.v};
  }
  struct Memory {
    uint8_t v;
    bool chain4, oddEven;
  };
  // Odd/even addressing is on when bit 2 is clear, but chain-4 in bit 3 overrides it. 0x0A has bit
  // 2 clear and bit 3 set, and so gives chain4 without oddEven.
  for (const Memory& c : std::initializer_list<Memory>{
           {0x02, false, true}, {0x06, false, false}, {0x0E, true, false}, {0x0A, true, false}}) {
    const r::seq::MemoryMode f(c.v);
    EXPECT_EQ(f.chain4, c.chain4) << int{c.v};
    EXPECT_EQ(f.oddEven, c.oddEven) << int{c.v};
  }
  struct Mode {
    uint8_t v, writeMode;
    bool colourCompare;
  };
  for (const Mode& c :
       std::initializer_list<Mode>{{0x10, 0, false}, {0x40, 0, false}, {0x0B, 3, true}}) {
    const r::gc::Mode f(c.v);
    EXPECT_EQ(f.writeMode, c.writeMode) << int{c.v};
    EXPECT_EQ(f.colourCompare, c.colourCompare) << int{c.v};
  }
  struct MaxScan {
    uint8_t v, rows;
    bool lineCompare9, doubleScan;
  };
  // rows is the raw low five bits, one less than the scan lines in a row: 0x41 gives 1, meaning
  // two lines for each row.
  for (const MaxScan& c : std::initializer_list<MaxScan>{
           {0x4F, 15, true, false}, {0x41, 1, true, false}, {0x80, 0, false, true}}) {
    const r::crtc::MaxScanLine f(c.v);
    EXPECT_EQ(f.rows, c.rows) << int{c.v};
    EXPECT_EQ(f.lineCompare9, c.lineCompare9) << int{c.v};
    EXPECT_EQ(f.doubleScan, c.doubleScan) << int{c.v};
  }
  struct CrtcMode {
    uint8_t v;
    bool byteMode, wrap15;
  };
  for (const CrtcMode& c : std::initializer_list<CrtcMode>{
           {0xA3, false, true}, {0xE3, true, true}, {0x40, true, false}}) {
    const r::crtc::ModeControl f(c.v);
    EXPECT_EQ(f.byteMode, c.byteMode) << int{c.v};
    EXPECT_EQ(f.wrap15, c.wrap15) << int{c.v};
  }
  struct AttrMode {
    uint8_t v;
    bool graphics, lineGraphics, blink, colour256, p54Select;
  };
  // The values are chosen to tell the bits apart: 0x0C sets bits 2 and 3, 0x41 bits 0 and 6, 0x81
  // bits 0 and 7.
  for (const AttrMode& c :
       std::initializer_list<AttrMode>{{0x0C, false, true, true, false, false},
                                       {0x41, true, false, false, true, false},
                                       {0x81, true, false, false, false, true}}) {
    const r::attr::ModeControl f(c.v);
    EXPECT_EQ(f.graphics, c.graphics) << int{c.v};
    EXPECT_EQ(f.lineGraphics, c.lineGraphics) << int{c.v};
    EXPECT_EQ(f.blink, c.blink) << int{c.v};
    EXPECT_EQ(f.colour256, c.colour256) << int{c.v};
    EXPECT_EQ(f.p54Select, c.p54Select) << int{c.v};
  }
}

TEST(VgaBios, ModeSetDefaults) {
  pc::Vga vga;
  // The adapter is first put into a state that would spoil a careless mode set. With the map mask
  // on plane 0 alone, a clear that obeyed it would leave 0x5A in the other three planes.
  for (int p = 0; p < 4; ++p) std::fill_n(vga.MutablePlane(p), 65536, 0x5A);
  Seq(vga, 2, 0x01);
  Gc(vga, 5, 2);
  Gc(vga, 8, 0x0F);
  vga.Out(pc::vga_reg::kAttribute, 0x05, 0);  // flip-flop left on data, palette open

  EXPECT_TRUE(pc::video_bios::LoadMode(vga, 0x10, 0));
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(std::count(vga.Plane(p), vga.Plane(p) + 65536, 0), 65536) << "plane " << p;
  }
  EXPECT_EQ(vga.Sequencer(2), 0x0F);
  for (int i = 0; i <= 5; ++i) EXPECT_EQ(vga.Graphics(i), 0) << "graphics " << i;
  EXPECT_EQ(vga.Graphics(8), 0xFF);
  EXPECT_EQ(vga.LineBytes(), 80);
  EXPECT_EQ(vga.StartAddress(), 0);
  // All ten bits set puts the split beyond the last scan line, so the picture is not split. The
  // bits are spread over registers 18h, 07h and 09h.
  EXPECT_EQ(vga.LineCompare(), 0x3FF);
  const std::array<uint8_t, 16> palette = {0,    1,    2,    3,    4,    5,    0x14, 7,
                                           0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.Attribute(i), palette[i]) << "palette " << i;
  EXPECT_FALSE(vga.AttributeFlipFlopData());
  EXPECT_EQ(vga.In(pc::vga_reg::kAttribute, 0) & 0x20, 0x20) << "palette address source set";
  // Colour 6 goes through palette entry 0x14, so brown is at that DAC entry. Mode 13h below has a
  // one-to-one palette, and there brown is at DAC entry 6.
  EXPECT_EQ(vga.Dac(0x14, 0), 0x2A);
  EXPECT_EQ(vga.Dac(0x14, 1), 0x15);
  EXPECT_EQ(vga.Dac(0x14, 2), 0x00);
  EXPECT_EQ(vga.Dac(0x3F, 1), 0x3F);

  pc::video_bios::LoadMode(vga, 0x13, 0);
  EXPECT_EQ(vga.Attribute(0x10), 0x41);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(vga.Attribute(i), i);
  EXPECT_EQ(vga.Dac(6, 1), 0x15) << "brown";
  EXPECT_EQ(vga.Dac(16, 0), 0x00);
  EXPECT_EQ(vga.Dac(31, 2), 0x3F);
  EXPECT_EQ(vga.LineCompare(), 0x3FF);
}

TEST(VgaBios, HighBitKeepsMemoryAndUnknownModesChangeNothing) {
  pc::Vga vga;
  pc::video_bios::LoadMode(vga, 0x10, 0);
  vga.MutablePlane(2)[1000] = 0x77;
  // 0x90 is mode 10h with bit 7 set, which asks the BIOS not to clear the video memory.
  EXPECT_TRUE(pc::video_bios::LoadMode(vga, 0x90, 0));
  EXPECT_EQ(vga.Plane(2)[1000], 0x77);
  // A line length that mode 10h does not use serves as a marker: a refused mode set that still
  // touched the registers would lose the 160.
  Crtc(vga, 0x13, 0x50);
  EXPECT_FALSE(pc::video_bios::LoadMode(vga, 0x0D, 0));
  EXPECT_EQ(vga.LineBytes(), 160);
  EXPECT_EQ(vga.Plane(2)[1000], 0x77);
}

// The flag follows changes to what is shown, not port traffic. Latches and the bit mask affect
// only later memory accesses, and writing a start address equal to the current one changes
// nothing.
TEST(VgaDirty, PictureChangesMarkDirty) {
  struct Case {
    const char* name;
    std::function<void(pc::Vga&)> op;
    bool dirty;
  };
  const Case kCases[] = {
      {"memory read", [](pc::Vga& v) { v.ReadMemory(10); }, false},
      {"status read", [](pc::Vga& v) { v.In(pc::vga_reg::kInputStatus1, 12345); }, false},
      {"graphics register", [](pc::Vga& v) { Gc(v, 8, 0x0F); }, false},
      {"memory write", [](pc::Vga& v) { v.WriteMemory(10, 1); }, true},
      {"write outside the map mask",
       [](pc::Vga& v) {
         // With no plane enabled the write stores nothing. The case also shows that changing the
         // map mask does not set the flag by itself.
         Seq(v, 2, 0);
         v.WriteMemory(10, 1);
       },
       false},
      {"start address", [](pc::Vga& v) { StartAddress(v, 80); }, true},
      {"same start address", [](pc::Vga& v) { StartAddress(v, 0); }, false},
      {"split line", [](pc::Vga& v) { SplitLine(v, 249); }, true},
      {"dac entry", [](pc::Vga& v) { DacEntry(v, 3, 1, 2, 3); }, true},
      {"attribute colour", [](pc::Vga& v) { AttributeColour(v, 1, 9); }, true},
      {"palette closed",
       [](pc::Vga& v) {
         // Resets the flip-flop so that the 0 is taken as an index. Its clear bit 5 takes the
         // palette away from the display, which changes the picture without any register data
         // being written.
         v.In(pc::vga_reg::kInputStatus1, 0);
         v.Out(pc::vga_reg::kAttribute, 0, 0);
       },
       true},
      {"pel mask", [](pc::Vga& v) { v.Out(pc::vga_reg::kDacMask, 0x0F, 0); }, true},
      {"mode set", [](pc::Vga& v) { pc::video_bios::LoadMode(v, 0x90, 0); }, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto vga = std::make_unique<pc::Vga>();
    pc::video_bios::LoadMode(*vga, 0x10, 0);
    // Needed because the mode set above marks the picture dirty itself, as the last case shows;
    // without it the cases expecting false would fail.
    vga->ClearDirty();
    c.op(*vga);
    EXPECT_EQ(vga->Dirty(), c.dirty);
  }
}

}  // namespace
