#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "pc/frame.h"

namespace pc {

// Display timing shared by every mode the program uses: a 25.175 MHz dot clock, 800 dots a line,
// 449 lines a frame: 70.086 frames a second. All times are virtual nanoseconds.
struct VgaTiming {
  static constexpr uint64_t kDotClockHz = 25'175'000;
  static constexpr uint32_t kDotsPerLine = 800;
  static constexpr uint32_t kActiveDots = 640;
  static constexpr uint32_t kLinesPerFrame = 449;
};

// The VGA adapter: four planes with their latches, sequencer, graphics controller, CRTC,
// attribute controller, DAC, input status and the BIOS mode set. The machine routes ports
// 3C0h..3DAh and the A000h window here.
class Vga {
 public:
  Vga();  // as the BIOS leaves it after power-on: mode 03h

  // Port access. Reads of 3DAh need the time; they also reset the attribute flip-flop.
  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value);

  // The A000h window (offset within it), through the graphics controller and latches. The
  // common cases are here, so that the drawing code's byte-by-byte copies cost no calls; the
  // rest is in vga_memory.cpp.
  uint8_t ReadMemory(uint16_t offset) {
    latches_ = planes_[0][offset] | planes_[1][offset] << 8 | planes_[2][offset] << 16 |
               static_cast<uint32_t>(planes_[3][offset]) << 24;
    if (path_.colourCompare) return CompareLatches();
    return planes_[path_.chain4 ? (offset & 3) : path_.readMap][offset];
  }
  void WriteMemory(uint16_t offset, uint8_t value) {
    if (!path_.latchCopy) return WriteThroughPath(offset, value);
    // Write mode 1 to all four planes: the latches go out as they were read.
    blockStamp_[offset >> kBlockShift] = stamp_;
    dirty_ = true;
    planes_[0][offset] = static_cast<uint8_t>(latches_);
    planes_[1][offset] = static_cast<uint8_t>(latches_ >> 8);
    planes_[2][offset] = static_cast<uint8_t>(latches_ >> 16);
    planes_[3][offset] = static_cast<uint8_t>(latches_ >> 24);
  }

  // BIOS interrupt 10h, AH 0: modes 03h, 10h, 13h. Bit 7 of `mode` keeps memory.
  void SetMode(uint8_t mode);
  uint8_t Mode() const { return mode_; }

  // Input status at `now`: bit 0 display disabled (horizontal or vertical blank), bit 3 vertical
  // retrace.
  uint8_t Status(uint64_t now) const;
  // The first time after `now` at which bit 0 or bit 3 of the status changes.
  uint64_t NextStatusChange(uint64_t now) const;
  // The first start of a vertical retrace strictly after `now`.
  uint64_t NextRetraceStart(uint64_t now) const;

  // Scan-out: the visible picture from the current registers and memory. Pure.
  void Render(Frame& out) const;
  // The same picture, into the one frame that only this call draws into (the machine's own),
  // keeping what it already shows: in the 16-colour mode only lines whose memory, address or
  // colours changed are drawn again, and a line that only panned is moved and its new columns
  // drawn. A frame whose pixels moved (another size, say) is drawn whole.
  void RenderChanges(Frame& out);
  // True when memory or a register that the picture depends on changed since the last Render.
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }

  // Inspection, for tests and tools.
  const uint8_t* Plane(int p) const { return planes_[p].data(); }
  uint8_t* MutablePlane(int p) {
    dirty_ = true;
    shownValid_ = false;
    return planes_[p].data();
  }
  uint8_t Latch(int p) const { return static_cast<uint8_t>(latches_ >> (8 * p)); }
  uint8_t Sequencer(int index) const { return seq_[index]; }
  uint8_t Graphics(int index) const { return gc_[index]; }
  uint8_t Crtc(int index) const { return crtc_[index]; }
  uint8_t Attribute(int index) const { return attr_[index]; }
  // DAC entry e, component c (0 red, 1 green, 2 blue), 6 bits.
  uint8_t Dac(int entry, int component) const { return dac_[entry * 3 + component]; }
  uint16_t StartAddress() const;
  uint16_t LineCompare() const;
  uint16_t LineBytes() const;  // CRTC offset * 2
  bool AttributeFlipFlopData() const { return attrFlipFlop_; }
  uint8_t DacWriteIndex() const { return dacWriteIndex_; }

 private:
  // Vertical timing of the current mode, in lines of the 449-line frame.
  struct VerticalTiming {
    uint32_t displayedLines;  // lines 0..displayedLines-1 carry the picture
    uint32_t retraceStart;    // first line with the retrace bit set
    uint32_t retraceEnd;      // first line after the retrace
  };
  // What the memory path needs, recomputed whenever a sequencer or graphics register is
  // written, so that a byte access does no decoding. 32-bit values hold one byte a plane,
  // plane p in byte p (memory order).
  struct AccessPath {
    uint8_t mapMask = 0x0F;         // planes a write reaches
    bool chain4 = false;            // low two offset bits select the plane
    uint8_t writeMode = 0;          // 0..3
    bool colourCompare = false;     // read mode 1
    uint8_t readMap = 0;            // plane a read mode 0 returns
    uint8_t rotate = 0;             // right-rotate count for CPU bytes
    uint8_t function = 0;           // 0 replace, 1 AND, 2 OR, 3 XOR with the latches
    uint32_t setReset = 0;          // set/reset colour, 00h or FFh a plane
    uint32_t enableSetReset = 0;    // FFh for planes that take set/reset in write mode 0
    uint32_t bitMask = 0xFFFFFFFF;  // bits taken from the ALU; the rest come from the latches
    uint32_t compareColour = 0;     // colour compare, 00h or FFh a plane
    uint32_t compareCare = 0;       // FFh for planes that take part in the compare
    bool latchCopy = false;         // write mode 1, all four planes, no chain-4
  };

  // The units, one file each.
  void SequencerWrite(uint8_t value);
  void GraphicsWrite(uint8_t value);
  uint8_t GraphicsRead() const;
  void CrtcWrite(uint8_t value);
  uint8_t CrtcRead() const;
  void AttributeWrite(uint8_t value);
  uint8_t AttributeRead() const;
  void DacOut(uint16_t port, uint8_t value);
  uint8_t DacIn(uint16_t port);
  void UpdateSequencerPath();
  void UpdateGraphicsPath();
  void UpdateLatchCopy();
  uint8_t CompareLatches() const;  // read mode 1
  void WriteThroughPath(uint16_t offset, uint8_t value);
  VerticalTiming Vertical() const;
  bool DisplayEnabled() const;
  // The 16-colour mode's colours, resolved once a frame: each colour as packed RGB, and two
  // neighbouring pixels (left colour in the low nibble) as six bytes.
  struct PlanarColours {
    std::array<uint64_t, 16> rgb;
    std::array<uint64_t, 256> pair;
  };
  void ResolvePlanarColours(PlanarColours& c) const;
  // `count` columns of eight pixels from memory address `address` on (wrapping at 64 KiB).
  void RenderColumns(const PlanarColours& c, uint8_t* dst, uint32_t address, uint32_t count) const;
  // Where each screen line starts in memory, from the CRTC registers of the moment.
  struct LineAddresses {
    uint32_t start, bytes, compare;
    uint32_t At(uint32_t y) const;
  };
  LineAddresses ScanLines() const;
  void RenderPlanar(Frame& out) const;
  void RenderLinear(Frame& out) const;
  // Whether no write reached memory bytes start .. start+count-1 since the last RenderChanges.
  bool Unchanged(uint32_t start, uint32_t count) const;
  // The bytes a 16-colour line shows from `address` on: 80 of plane 0, then of planes 1..3.
  static constexpr uint32_t kLineSourceBytes = 4 * 80;
  void GatherLine(uint32_t address, uint8_t* bytes) const;

  // Implementation state; the units' code lives in vga_*.cpp.
  std::array<std::array<uint8_t, 65536>, 4> planes_{};
  uint32_t latches_ = 0;  // latch p in bits 8p..8p+7
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 9> gc_{};
  std::array<uint8_t, 25> crtc_{};
  std::array<uint8_t, 21> attr_{};
  std::array<uint8_t, 768> dac_{};
  uint8_t mode_ = 0x03;
  uint8_t seqIndex_ = 0, gcIndex_ = 0, crtcIndex_ = 0;
  uint8_t attrIndex_ = 0;      // bits 0-4 register, bit 5 palette address source
  bool attrFlipFlop_ = false;  // false: next 3C0h write is an index
  uint8_t dacWriteIndex_ = 0, dacWriteComponent_ = 0;
  uint8_t dacReadIndex_ = 0, dacReadComponent_ = 0;
  bool dacReading_ = false;  // the last index written was the read index (3C7h state)
  uint8_t dacMask_ = 0xFF;
  uint8_t misc_ = 0;
  AccessPath path_;
  bool dirty_ = true;
  // The stretch of time [statusFrom_, statusUntil_) over which the input status stays
  // statusValue_, from the last look; the mode set forgets it.
  mutable uint64_t statusFrom_ = 0, statusUntil_ = 0;
  mutable uint8_t statusValue_ = 0;

  // What RenderChanges last drew, so that the next call can keep what did not change. Writes
  // stamp the 64-byte block they land in with the current stamp; a RenderChanges call moves
  // the stamp on, so a block holding the current stamp has changed since.
  static constexpr int kBlockShift = 6;
  std::array<uint32_t, (65536 >> kBlockShift)> blockStamp_{};
  uint32_t stamp_ = 1;
  bool shownValid_ = false;  // the rest describe the frame RenderChanges last drew
  const uint8_t* shownPixels_ = nullptr;
  std::array<uint64_t, 16> shownColours_{};
  std::array<uint32_t, 350> shownAddress_{};                  // per screen line
  std::array<uint8_t, 350 * kLineSourceBytes> shownBytes_{};  // per screen line, GatherLine's
  std::array<bool, 350> shownBytesKnown_{};  // shownBytes_ holds what the line shows
};

}  // namespace pc
