#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/frame.h"

namespace pc {

// The beam's timing as the registers of the moment give it: the dot clock of the miscellaneous
// output register, the character width of the sequencer's clocking mode and the CRT
// controller's totals, display ends and vertical retrace. Derived whenever one of those is
// written.
struct BeamTiming {
  uint32_t clockKHz = 0;      // 25175 or 28322
  uint32_t charDots = 0;      // dots a character clock: 8 or 9, twice that at half clock
  uint32_t dotsPerLine = 0;   // horizontal total, in dots
  uint32_t activeDots = 0;    // the displayed part of a line
  uint32_t lines = 0;         // vertical total
  uint32_t displayed = 0;     // lines 0..displayed-1 carry the picture
  uint32_t retraceStart = 0;  // first line with the retrace bit set
  uint32_t retraceEnd = 0;    // first line after the retrace (at most `lines`)
  bool operator==(const BeamTiming&) const = default;
};

// The frame rate of the BIOS's graphics modes (10h, 13h): a 25.175 MHz dot clock, 800 dots a
// line, 449 lines a frame, 70.086 frames a second. The adapter itself takes its timing from its
// registers (BeamTiming).
struct VgaTiming {
  static constexpr uint64_t kDotClockHz = 25'175'000;
  static constexpr uint32_t kDotsPerLine = 800;
  static constexpr uint32_t kLinesPerFrame = 449;
};

// The VGA adapter: four planes with their latches, sequencer, graphics controller, CRTC,
// attribute controller, DAC and input status. The machine routes ports 3C0h..3DAh and the
// video window here; the video BIOS (vga_bios.h) programs it through its registers.
class Vga {
 public:
  Vga();  // as the BIOS leaves it after power-on: mode 03h

  // Port access at virtual time `now`. Reads of 3DAh also reset the attribute flip-flop.
  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now);

  // The video window (an offset within it), through the graphics controller and latches. The
  // common cases are here, so that the drawing code's byte-by-byte copies cost no calls; the
  // rest is in vga_memory.cpp.
  uint8_t ReadMemory(uint16_t offset) {
    if (path_.special) return ReadThroughPath(offset);
    latches_ = PlaneBytes(offset);
    return planes_[path_.readMap][offset];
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
  // `count` reads and writes as ReadMemory(from + k), WriteMemory(to + k, 0) make them, offsets
  // wrapping at 64 KiB.
  void MoveMemory(uint16_t from, uint16_t to, uint16_t count);
  // Where the adapter answers (graphics controller 6, memory map select): A000h, B000h or
  // B800h, and how many bytes from there.
  uint16_t WindowSegment() const;
  uint32_t WindowSize() const;

  // Input status at `now`: bit 0 display disabled (horizontal or vertical blank), bit 3 vertical
  // retrace. A polling program looks again and again within one stretch of time in which the
  // status stays the same: those looks are answered here.
  uint8_t Status(uint64_t now) const {
    if (now >= statusFrom_ && now < statusUntil_) return statusValue_;
    if (now >= statusUntil_ && NextStretch(now)) return statusValue_;
    return StatusAfterChange(now);
  }
  // The first time after `now` at which bit 0 or bit 3 of the status changes.
  uint64_t NextStatusChange(uint64_t now) const {
    Status(now);
    return statusUntil_;
  }
  // From `at`, where a stretch begins: the first edge from there on (`at` itself included) at
  // which the status becomes one with (status & mask) == want, that lies at `limit` or later,
  // or that begins a stretch of `shortest` ns or less; `before` becomes the status ahead of
  // it. The edges are walked in beam dots, a frame's table over and over, not in time.
  uint64_t PassStretches(uint64_t at, uint8_t mask, uint8_t want, uint64_t limit,
                         uint64_t shortest, uint8_t& before) const;
  // A read of input status 1 (3DAh): the status; resets the attribute flip-flop.
  uint8_t ReadInputStatus(uint64_t now) {
    attrFlipFlop_ = false;
    return Status(now);
  }
  // The first start of a vertical retrace strictly after `now`.
  uint64_t NextRetraceStart(uint64_t now) const;
  // Moves on whenever the timing changes, so that the machine knows to look again when its
  // next frame falls.
  uint32_t TimingChanges() const { return timingChanges_; }

  // Scan-out: the visible picture from the current registers and memory. Pure.
  void Render(Frame& out) const;
  // The same picture, into the one frame that only this call draws into (the machine's own),
  // keeping what it already shows: in a 16-colour mode only lines whose memory, address or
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
  // Attribute mode control bit 0 clear: the screen shows characters.
  bool TextMode() const;

  // What the BIOS's mode set reaches past the ports for: every register of a mode at once
  // (so that the beam's timing changes once; the pel mask and the units' indexes reset), the
  // DAC's entries and memory.
  struct Registers {
    uint8_t misc;
    std::array<uint8_t, 5> seq;
    std::array<uint8_t, 25> crtc;
    std::array<uint8_t, 21> attr;
    std::array<uint8_t, 9> gc;
  };
  void Load(const Registers& r, uint64_t now);
  std::array<uint8_t, 768>& DacEntries() {
    dirty_ = true;
    return dac_;
  }
  void ClearMemory();

 private:
  // What the memory path needs, recomputed whenever a sequencer or graphics register is
  // written, so that a byte access does no decoding. 32-bit values hold one byte a plane,
  // plane p in byte p (memory order).
  struct AccessPath {
    uint8_t mapMask = 0x0F;         // planes a write reaches
    bool chain4 = false;            // offset bits 0-1 select the plane, at offset & ~3
    bool oddEven = false;           // offset bit 0 selects plane 0 or 1, at offset & ~1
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
    uint32_t windowLimit = 0xFFFF;  // the last offset the adapter answers at
    bool latchCopy = false;         // write mode 1, all four planes, plain addressing
    // Write mode 0, 2 or 3 without rotation or logical function, plain addressing.
    bool direct = false;
    bool special = false;           // a read needs more than the latches and the read map
  };

  // The four planes' bytes at `at`, plane p in byte p: what a read loads into the latches.
  uint32_t PlaneBytes(uint32_t at) const {
    return planes_[0][at] | planes_[1][at] << 8 | planes_[2][at] << 16 |
           static_cast<uint32_t>(planes_[3][at]) << 24;
  }

  // The units, one file each.
  void SequencerWrite(uint8_t value, uint64_t now);
  void GraphicsWrite(uint8_t value);
  uint8_t GraphicsRead() const;
  void CrtcWrite(uint8_t value, uint64_t now);
  uint8_t CrtcRead() const;
  void AttributeWrite(uint8_t value);
  uint8_t AttributeRead() const;
  void DacOut(uint16_t port, uint8_t value);
  uint8_t DacIn(uint16_t port);
  void UpdateSequencerPath();
  void UpdateGraphicsPath();
  void UpdateLatchCopy();
  uint8_t CompareLatches() const;  // read mode 1
  uint8_t ReadThroughPath(uint16_t offset);
  void WriteThroughPath(uint16_t offset, uint8_t value);
  bool DisplayEnabled() const;

  // Beam position: dots counted at the current clock since an anchor, where the beam was at
  // dot anchorDot_ of its frame. A change of timing moves the anchor to the moment of the change,
  // so the beam goes on from where it was.
  BeamTiming DeriveTiming() const;
  void RetimeBeam(uint64_t now);
  uint64_t BeamDotAt(uint64_t t) const;      // dots since the anchor's frame start
  uint64_t TimeOfBeamDot(uint64_t d) const;  // the first time BeamDotAt reaches d
  uint8_t StatusAt(uint32_t line, uint32_t x) const;
  // Where the status changes within a frame, for the timing of the moment (statusEdges_).
  void FindStatusEdges();
  // Status for a time outside the stretch of the last look: finds the stretch it falls in.
  uint8_t StatusAfterChange(uint64_t now) const;
  // A polling program comes to the stretch after the last look's, mostly: its start is known,
  // so only its end need be worked out, without a division. False when `now` is past it too
  // (or the last look left no stretch to go on from).
  bool NextStretch(uint64_t now) const {
    const size_t n = statusEdges_.size();
    if (statusUntil_ == 0 || n == 0) return false;
    size_t k = statusEdge_ + 1;
    uint64_t base = frameBase_;
    if (k == n) k = 0, base += frameDots_;
    if (k > n) k = 0;  // the last look was before the first edge of all
    const StatusEdge& e = statusEdges_[k];
    uint64_t whole = untilWhole_ + e.lengthWhole;
    uint32_t left = untilLeft_ + e.lengthLeft;
    if (left >= timing_.clockKHz) left -= timing_.clockKHz, ++whole;
    const uint64_t until = whole + (left != 0);
    if (now >= until) return false;
    frameBase_ = base;
    statusEdge_ = k;
    statusValue_ = e.status;
    untilWhole_ = whole;
    untilLeft_ = left;
    statusFrom_ = now;
    statusUntil_ = until;
    return true;
  }

  // The picture's format, from the registers of the moment.
  enum class Kind { Text, Planar, Colour256 };
  struct Picture {
    Kind kind;
    uint32_t columns;  // character clocks a displayed line
    uint32_t width, height;
    uint32_t repeat;   // scan lines a frame row stands for (graphics: the line doubling)
    uint32_t perRow;   // scan lines before the address counter moves on a row
    uint32_t doubled;  // 2 when every scan line is shown twice
    uint32_t charWidth, charHeight;    // text
    uint32_t start, rowStep, compare;  // CRTC address counter units; compare in scan lines
    uint32_t addressShift;             // 0 byte, 1 word, 2 doubleword addressing
    uint32_t wrapBit;                  // word mode: the counter bit that becomes address bit 0
    uint32_t pan;                      // pixels, horizontal pel panning
    // The address counter at the start of frame row y, and for text the scan line within its
    // character row.
    uint32_t RowCounter(uint32_t y, uint32_t* glyphLine = nullptr) const;
    // Memory address of counter value c.
    uint32_t Address(uint32_t c) const;
  };
  Picture Format() const;

  // The 16-colour modes' colours, resolved once a frame: each colour as packed RGB, and two
  // neighbouring pixels (left colour in the low nibble) as six bytes.
  struct PlanarColours {
    std::array<uint64_t, 16> rgb;
    std::array<uint64_t, 256> pair;
  };
  void ResolvePlanarColours(PlanarColours& c) const;
  // `count` columns of eight pixels from memory address `address` on (wrapping at 64 KiB).
  void RenderColumns(const PlanarColours& c, uint8_t* dst, uint32_t address, uint32_t count) const;
  // One frame row of a 16-colour picture in any addressing and panning; `scratch` has room
  // for a column more than the row shows.
  void RenderPlanarRow(const Picture& p, const PlanarColours& c, uint32_t counter, uint8_t* dst,
                       uint8_t* scratch) const;
  void RenderPlanar(const Picture& p, Frame& out) const;
  void RenderColour256(const Picture& p, Frame& out) const;
  void RenderText(const Picture& p, Frame& out) const;
  // Whether a picture's rows are plain runs of bytes: what RenderChanges keeps track of.
  static bool PlainRows(const Picture& p);
  // Whether no write reached memory bytes start .. start+count-1 since the last RenderChanges.
  bool Unchanged(uint32_t start, uint32_t count) const;
  // The bytes a 16-colour line shows from `address` on: `columns` of plane 0, then of planes 1..3.
  void GatherLine(uint32_t address, uint32_t columns, uint8_t* bytes) const;

  // Implementation state; the units' code lives in vga_*.cpp.
  std::array<std::array<uint8_t, 65536>, 4> planes_{};
  uint32_t latches_ = 0;  // latch p in bits 8p..8p+7
  std::array<uint8_t, 8> seq_{};
  std::array<uint8_t, 9> gc_{};
  std::array<uint8_t, 25> crtc_{};
  std::array<uint8_t, 21> attr_{};
  std::array<uint8_t, 768> dac_{};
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

  BeamTiming timing_;
  uint32_t timingChanges_ = 0;
  uint64_t anchorCount_ = 0;  // dots the clock had counted from time 0 at the anchor
  uint64_t anchorDot_ = 0;    // the beam's dot within its frame at the anchor
  // The stretch of time [statusFrom_, statusUntil_) over which the input status stays
  // statusValue_, from the last look; a change of timing forgets it.
  mutable uint64_t statusFrom_ = 0, statusUntil_ = 0;
  mutable uint8_t statusValue_ = 0;
  // The beam dots within a frame at which the status changes, in order, each with the status
  // from there on; a status that never changes has none. The stretch of the last look is
  // statusEdges_[statusEdge_] on, in the frame that began at beam dot frameBase_ + the first
  // edge's dot (so that a frame's stretches run from one edge to the same edge a frame on).
  struct StatusEdge {
    uint32_t dot;
    uint8_t status;
    // The stretch's length in dots times 10^6, in whole clock periods and what is left:
    // moving on to the next stretch then takes no division.
    uint32_t lengthWhole, lengthLeft;
  };
  // Sets the end of the stretch of the last look to beam dot `dot`.
  void SetStatusUntil(uint64_t dot) const;
  std::vector<StatusEdge> statusEdges_;
  uint64_t frameDots_ = 0;
  mutable uint64_t frameBase_ = 0;
  mutable size_t statusEdge_ = 0;
  // The clock's count at that end, times 10^6: untilWhole_ * clockKHz + untilLeft_.
  mutable uint64_t untilWhole_ = 0;
  mutable uint32_t untilLeft_ = 0;

  // What RenderChanges last drew, so that the next call can keep what did not change. Writes
  // stamp the 64-byte block they land in with the current stamp; a RenderChanges call moves
  // the stamp on, so a block holding the current stamp has changed since.
  static constexpr int kBlockShift = 6;
  std::array<uint32_t, (65536 >> kBlockShift)> blockStamp_{};
  uint32_t stamp_ = 1;
  bool shownValid_ = false;  // the rest describe the frame RenderChanges last drew
  const uint8_t* shownPixels_ = nullptr;
  uint32_t shownColumns_ = 0;
  std::array<uint64_t, 16> shownColours_{};
  std::vector<uint32_t> shownAddress_;    // per frame row
  std::vector<uint8_t> shownBytes_;       // per frame row, GatherLine's
  std::vector<uint8_t> shownBytesKnown_;  // shownBytes_ holds what the row shows
};

}  // namespace pc
