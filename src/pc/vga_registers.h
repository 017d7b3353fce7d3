#pragma once
// Register indexes and bit fields of the VGA units, as the adapter decodes them, and the
// registers that hold several fields taken apart into named ones.
#include <bit>
#include <cstdint>

namespace pc::vga_reg {

// The memory path and the scan-out move four plane bytes (and packed RGB) as one integer,
// plane p (or the byte at address p) in bits 8p..8p+7.
static_assert(std::endian::native == std::endian::little);

// Four plane bits to one byte a plane: bit p set gives FFh in byte p.
constexpr uint32_t ExpandPlanes(uint8_t bits) {
  uint32_t out = 0;
  for (int p = 0; p < 4; ++p) {
    if (bits & (1u << p)) out |= 0xFFu << (8 * p);
  }
  return out;
}

// Ports.
inline constexpr uint16_t kAttribute = 0x3C0;      // index/data through the flip-flop
inline constexpr uint16_t kAttributeRead = 0x3C1;  // data read of the current index
inline constexpr uint16_t kMiscWrite = 0x3C2;      // write: miscellaneous output; read: status 0
inline constexpr uint16_t kSequencerIndex = 0x3C4;
inline constexpr uint16_t kSequencerData = 0x3C5;
inline constexpr uint16_t kDacMask = 0x3C6;       // pel mask ANDed into every DAC index
inline constexpr uint16_t kDacReadIndex = 0x3C7;  // write: read index; read: DAC state
inline constexpr uint16_t kDacWriteIndex = 0x3C8;
inline constexpr uint16_t kDacData = 0x3C9;
inline constexpr uint16_t kFeatureRead = 0x3CA;
inline constexpr uint16_t kMiscRead = 0x3CC;
inline constexpr uint16_t kGraphicsIndex = 0x3CE;
inline constexpr uint16_t kGraphicsData = 0x3CF;
inline constexpr uint16_t kCrtcIndex = 0x3D4;
inline constexpr uint16_t kCrtcData = 0x3D5;
inline constexpr uint16_t kInputStatus1 = 0x3DA;  // read: status, resets the attribute flip-flop

// Miscellaneous output (3C2h).
inline constexpr uint8_t kMiscClock28 = 0x04;  // bits 2-3: 0 the 25.175 MHz dot clock, 1 28.322 MHz

// Input status 1 (3DAh).
inline constexpr uint8_t kStatusDisplayDisabled = 0x01;  // horizontal or vertical blanking
inline constexpr uint8_t kStatusVerticalRetrace = 0x08;  // the beam is in vertical retrace

namespace seq {
inline constexpr uint8_t kIndexMask = 0x07;
inline constexpr int kCount = 5;  // 05h-07h answer nothing
inline constexpr int kClocking = 0x01;
inline constexpr uint8_t kClocking8Dots = 0x01;      // characters 8 dots wide, else 9
inline constexpr uint8_t kClockingHalfClock = 0x08;  // dot clock divided by two
inline constexpr uint8_t kClockingScreenOff = 0x20;  // blanks the picture; memory stays reachable
inline constexpr int kMapMask = 0x02;
inline constexpr uint8_t kMapMaskPlanes = 0x0F;  // planes a CPU write reaches
inline constexpr int kCharacterMap = 0x03;  // fonts in plane 2: map A bits 2, 3, 5; map B 0, 1, 4
inline constexpr int kMemoryMode = 0x04;
inline constexpr uint8_t kMemoryModeNoOddEven = 0x04;  // clear: offset bit 0 picks plane 0 or 1
inline constexpr uint8_t kMemoryModeChain4 = 0x08;  // offset bits 0-1 select the plane (mode 13h)

// Clocking mode (01h), by field.
struct ClockingMode {
  bool eightDots;  // characters 8 dots wide, else 9
  bool halfClock;  // the dot clock divided by two
  bool screenOff;  // the picture blanked; memory stays reachable
  constexpr explicit ClockingMode(uint8_t v)
      : eightDots(v & kClocking8Dots),
        halfClock(v & kClockingHalfClock),
        screenOff(v & kClockingScreenOff) {}
};

// Memory mode (04h), by field.
struct MemoryMode {
  bool chain4;   // offset bits 0-1 select the plane, at offset & ~3
  bool oddEven;  // offset bit 0 selects plane 0 or 1, at offset & ~1 (never with chain-4)
  constexpr explicit MemoryMode(uint8_t v)
      : chain4(v & kMemoryModeChain4), oddEven(!chain4 && !(v & kMemoryModeNoOddEven)) {}
};
}  // namespace seq

namespace gc {
inline constexpr uint8_t kIndexMask = 0x0F;
inline constexpr int kCount = 9;
inline constexpr int kSetReset = 0x00;        // bits 0-3: colour that write modes 0 and 3 store
inline constexpr int kEnableSetReset = 0x01;  // bits 0-3: planes that take set/reset in mode 0
inline constexpr int kColourCompare = 0x02;   // bits 0-3: colour read mode 1 looks for
inline constexpr int kDataRotate = 0x03;
inline constexpr uint8_t kRotateCount = 0x07;     // CPU byte rotated right before use
inline constexpr uint8_t kFunctionSelect = 0x18;  // 0 replace, 1 AND, 2 OR, 3 XOR with latches
inline constexpr int kFunctionShift = 3;
inline constexpr int kReadMapSelect = 0x04;  // bits 0-1: plane read mode 0 returns
inline constexpr uint8_t kReadMapMask = 0x03;
inline constexpr int kMode = 0x05;
inline constexpr uint8_t kModeWrite = 0x03;        // write mode 0..3
inline constexpr uint8_t kModeReadCompare = 0x08;  // read mode 1: colour compare
inline constexpr int kMisc = 0x06;
inline constexpr uint8_t kMiscMemoryMap = 0x0C;  // 0 A000h 128K, 1 A000h 64K, 2 B000h, 3 B800h 32K
inline constexpr int kMiscMemoryMapShift = 2;
inline constexpr int kColourDontCare = 0x07;  // bits 0-3: planes that take part in the compare
inline constexpr int kBitMask = 0x08;         // bits the ALU writes; the rest keep the latches
inline constexpr uint8_t kPlaneBits = 0x0F;

// Graphics mode (05h), by field.
struct Mode {
  uint8_t writeMode;   // 0..3
  bool colourCompare;  // read mode 1: a read answers where the latches match the compare colour
  constexpr explicit Mode(uint8_t v)
      : writeMode(v & kModeWrite), colourCompare(v & kModeReadCompare) {}
};
}  // namespace gc

namespace crtc {
inline constexpr uint8_t kIndexMask = 0x1F;
inline constexpr int kCount = 25;
inline constexpr int kHorizontalTotal = 0x00;       // character clocks a line, less 5
inline constexpr int kHorizontalDisplayEnd = 0x01;  // displayed character clocks, less 1
inline constexpr int kVerticalTotal = 0x06;         // bits 0-7 of the lines a frame, less 2
inline constexpr int kOverflow = 0x07;
// Bits 8 and 9 of the vertical registers: total, display end, retrace start.
inline constexpr uint8_t kOverflowTotal8 = 0x01, kOverflowTotal9 = 0x20;
inline constexpr uint8_t kOverflowDisplayEnd8 = 0x02, kOverflowDisplayEnd9 = 0x40;
inline constexpr uint8_t kOverflowRetrace8 = 0x04, kOverflowRetrace9 = 0x80;
inline constexpr uint8_t kOverflowLineCompare8 = 0x10;  // line compare bit 8
inline constexpr int kMaxScanLine = 0x09;
inline constexpr uint8_t kMaxScanLineRows = 0x1F;      // scan lines a character row, less 1
inline constexpr uint8_t kMaxScanLineCompare9 = 0x40;  // line compare bit 9
inline constexpr uint8_t kMaxScanLineDouble = 0x80;    // every scan line shown twice
inline constexpr int kCursorStart = 0x0A;              // bits 0-4: first scan line of the cursor
inline constexpr uint8_t kCursorOff = 0x20;
inline constexpr int kCursorEnd = 0x0B;         // bits 0-4: last scan line of the cursor
inline constexpr int kStartAddressHigh = 0x0C;  // display start, high byte
inline constexpr int kStartAddressLow = 0x0D;   // display start, low byte
inline constexpr int kCursorHigh = 0x0E;        // cursor location, high byte
inline constexpr int kCursorLow = 0x0F;         // cursor location, low byte
inline constexpr int kRetraceStart = 0x10;      // bits 0-7 of the first retrace line
inline constexpr int kRetraceEnd = 0x11;
inline constexpr uint8_t kRetraceEndLine = 0x0F;     // retrace ends where the line's low bits match
inline constexpr uint8_t kRetraceEndProtect = 0x80;  // registers 0-7 read-only, but 07h bit 4
inline constexpr int kProtectedLast = 0x07;
inline constexpr int kDisplayEnd = 0x12;  // bits 0-7 of the displayed lines, less 1
inline constexpr int kOffset = 0x13;      // memory distance of two lines, in words
inline constexpr int kUnderline = 0x14;
inline constexpr uint8_t kUnderlineDoubleword = 0x40;  // addresses of four bytes (mode 13h)
inline constexpr int kModeControl = 0x17;
inline constexpr uint8_t kModeControlWrap = 0x20;  // word mode: counter bit 15, else 13, to bit 0
inline constexpr uint8_t kModeControlByte = 0x40;  // byte addressing, else word
inline constexpr int kLineCompare = 0x18;          // bits 0-7: after this line, memory from 0

// Maximum scan line (09h), by field.
struct MaxScanLine {
  uint8_t rows;       // scan lines a character row (a graphics row's repeat), less 1
  bool lineCompare9;  // line compare bit 9
  bool doubleScan;    // every scan line shown twice
  constexpr explicit MaxScanLine(uint8_t v)
      : rows(v & kMaxScanLineRows),
        lineCompare9(v & kMaxScanLineCompare9),
        doubleScan(v & kMaxScanLineDouble) {}
};

// CRTC mode control (17h), by field.
struct ModeControl {
  bool byteMode;  // byte addressing, else word
  bool wrap15;    // word mode: counter bit 15 becomes address bit 0, else bit 13
  constexpr explicit ModeControl(uint8_t v)
      : byteMode(v & kModeControlByte), wrap15(v & kModeControlWrap) {}
};
}  // namespace crtc

namespace attr {
inline constexpr uint8_t kIndexMask = 0x1F;
inline constexpr uint8_t kPaletteAddressSource = 0x20;  // 0: palette open to the CPU, screen black
inline constexpr int kCount = 21;
inline constexpr int kPaletteCount = 16;  // 0-15: 6-bit DAC index of each colour
inline constexpr uint8_t kPaletteBits = 0x3F;
inline constexpr int kModeControl = 0x10;
inline constexpr uint8_t kModeControlGraphics = 0x01;      // pixels, else characters
inline constexpr uint8_t kModeControlLineGraphics = 0x04;  // C0h-DFh: 9th dot repeats the 8th
inline constexpr uint8_t kModeControlBlink = 0x08;         // attribute bit 7 blinks, else bright
inline constexpr uint8_t kModeControl256 = 0x40;           // two 4-bit values make one pixel
inline constexpr uint8_t kModeControlP54Select = 0x80;     // DAC index bits 4-5 from colour select
inline constexpr int kOverscan = 0x11;
inline constexpr int kColourPlaneEnable = 0x12;  // bits 0-3: planes that reach the palette
inline constexpr int kPanning = 0x13;            // bits 0-3: the picture moves left by pixels
inline constexpr int kColourSelect = 0x14;
inline constexpr uint8_t kColourSelect54 = 0x03;  // DAC index bits 4-5 when P54 select is set
inline constexpr uint8_t kColourSelect76 = 0x0C;  // DAC index bits 6-7

// Attribute mode control (10h), by field.
struct ModeControl {
  bool graphics;      // pixels, else characters
  bool lineGraphics;  // characters C0h-DFh repeat their 8th dot as the 9th
  bool blink;         // attribute bit 7 blinks the character, else brightens the background
  bool colour256;     // two 4-bit values make one pixel
  bool p54Select;     // DAC index bits 4-5 from the colour select
  constexpr explicit ModeControl(uint8_t v)
      : graphics(v & kModeControlGraphics),
        lineGraphics(v & kModeControlLineGraphics),
        blink(v & kModeControlBlink),
        colour256(v & kModeControl256),
        p54Select(v & kModeControlP54Select) {}
};
}  // namespace attr

namespace dac {
inline constexpr int kCount = 256;               // entries
inline constexpr int kComponents = 3;            // red, green, blue
inline constexpr uint8_t kComponentBits = 0x3F;  // 6-bit red, green, blue
inline constexpr uint8_t kStateRead = 0x03;      // 3C7h read: a read index was set last
}  // namespace dac

// The port range the adapter answers on the bus.
inline constexpr uint16_t kFirstPort = 0x3C0;
inline constexpr uint16_t kLastPort = 0x3DF;

}  // namespace pc::vga_reg
