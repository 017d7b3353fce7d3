#pragma once
// The adapter as the CPU reaches it: the units' registers behind the ports (sequencer, graphics
// controller, CRTC, attribute controller, DAC, miscellaneous output) and the four planes behind
// the video window, with the latches and the access path the registers make of them.
#include <array>
#include <cstdint>

#include "pc/vga_beam.h"
#include "pc/vga_registers.h"

namespace pc {

// Every register of a mode at once, as the BIOS's mode set loads them.
struct VgaRegisterSet {
  uint8_t misc;
  std::array<uint8_t, vga_reg::seq::kCount> seq;
  std::array<uint8_t, vga_reg::crtc::kCount> crtc;
  std::array<uint8_t, vga_reg::attr::kCount> attr;
  std::array<uint8_t, vga_reg::gc::kCount> gc;
};

class VgaMemory {
 public:
  static constexpr int kPlaneBytes = 65536;
  using DacTable = std::array<uint8_t, vga_reg::dac::kCount * vga_reg::dac::kComponents>;

  // The ports of the units but input status 1, which the beam answers. A write to a register
  // the beam's timing comes from retimes `beam` from `now` on. Defined below.
  uint8_t In(uint16_t port);
  void Out(uint16_t port, uint8_t value, uint64_t now, VgaBeam& beam);
  // A read of input status 1 resets the attribute controller's flip-flop to "index".
  void ResetAttributeFlipFlop() { attrFlipFlop_ = false; }

  // The video window (an offset within it), through the graphics controller and latches. The
  // common cases are here, so that the drawing code's byte-by-byte copies cost no calls; the
  // rest is in vga_memory.cpp.
  uint8_t Read(uint16_t offset) {
    if (path_.special) return ReadThroughPath(offset);
    latches_ = PlaneBytes(offset);
    return planes_[path_.readMap][offset];
  }
  void Write(uint16_t offset, uint8_t value) {
    if (!path_.latchCopy) return WriteThroughPath(offset, value);
    // Write mode 1 to all four planes: the latches go out as they were read.
    blockStamp_[offset >> kBlockShift] = stamp_;
    dirty_ = true;
    planes_[0][offset] = static_cast<uint8_t>(latches_);
    planes_[1][offset] = static_cast<uint8_t>(latches_ >> 8);
    planes_[2][offset] = static_cast<uint8_t>(latches_ >> 16);
    planes_[3][offset] = static_cast<uint8_t>(latches_ >> 24);
  }
  // `count` reads and writes as Read(from + k), Write(to + k, 0) make them, offsets wrapping
  // at 64 KiB.
  void Move(uint16_t from, uint16_t to, uint16_t count);
  // Where the adapter answers (graphics controller 6, memory map select): A000h, B000h or
  // B800h, and how many bytes from there.
  uint16_t WindowSegment() const;
  uint32_t WindowSize() const;

  // A mode set: every register, the pel mask and the units' indexes reset.
  void Load(const VgaRegisterSet& r);
  void Clear();  // memory and latches to 0
  DacTable& DacEntries() {
    dirty_ = true;
    return dac_;
  }
  uint8_t* MutablePlane(int p) {
    dirty_ = true;
    return planes_[p].data();
  }

  // What changed since the picture was last drawn. Dirty: memory or a register the picture
  // depends on. Unchanged: whether no write reached bytes start .. start+count-1 of the planes
  // (wrapping at 64 KiB) since the last MarkUnchanged. Writes stamp the 64-byte block they land
  // in with the current stamp; MarkUnchanged moves the stamp on, so a block holding the current
  // stamp has changed since.
  bool Dirty() const { return dirty_; }
  void ClearDirty() { dirty_ = false; }
  bool Unchanged(uint32_t start, uint32_t count) const {
    const uint32_t first = start >> kBlockShift, last = (start + count - 1) >> kBlockShift;
    for (uint32_t b = first; b <= last; ++b) {
      if (blockStamp_[b % kBlocks] == stamp_) return false;
    }
    return true;
  }
  void MarkUnchanged() { ++stamp_; }

  // The bytes a 16-colour line shows from `address` on: `columns` of plane 0, then of planes
  // 1..3, wrapping at 64 KiB.
  void GatherLine(uint32_t address, uint32_t columns, uint8_t* bytes) const;

  // The registers, raw and by field, for the beam, the scan-out and inspection.
  const uint8_t* Plane(int p) const { return planes_[p].data(); }
  uint8_t Latch(int p) const { return static_cast<uint8_t>(latches_ >> (8 * p)); }
  uint8_t Sequencer(int index) const { return seq_[index]; }
  uint8_t Graphics(int index) const { return gc_[index]; }
  uint8_t Crtc(int index) const { return crtc_[index]; }
  uint8_t Attribute(int index) const { return attr_[index]; }
  const DacTable& DacTableBytes() const { return dac_; }
  uint8_t DacMask() const { return dacMask_; }
  uint8_t DacWriteIndex() const { return dacWriteIndex_; }
  bool AttributeFlipFlopData() const { return attrFlipFlop_; }
  vga_reg::seq::ClockingMode Clocking() const {
    return vga_reg::seq::ClockingMode(seq_[vga_reg::seq::kClocking]);
  }
  vga_reg::seq::MemoryMode MemoryMode() const {
    return vga_reg::seq::MemoryMode(seq_[vga_reg::seq::kMemoryMode]);
  }
  vga_reg::gc::Mode GraphicsMode() const { return vga_reg::gc::Mode(gc_[vga_reg::gc::kMode]); }
  vga_reg::crtc::MaxScanLine MaxScanLine() const {
    return vga_reg::crtc::MaxScanLine(crtc_[vga_reg::crtc::kMaxScanLine]);
  }
  vga_reg::crtc::ModeControl CrtcMode() const {
    return vga_reg::crtc::ModeControl(crtc_[vga_reg::crtc::kModeControl]);
  }
  vga_reg::attr::ModeControl AttributeMode() const {
    return vga_reg::attr::ModeControl(attr_[vga_reg::attr::kModeControl]);
  }
  uint16_t StartAddress() const;
  uint16_t LineCompare() const;
  uint16_t LineBytes() const;  // CRTC offset * 2
  // The screen is on: palette address source set and the sequencer not blanking.
  bool DisplayEnabled() const;
  // The beam's timing the registers give.
  BeamTiming Timing() const;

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
    bool special = false;  // a read needs more than the latches and the read map
  };

  // The four planes' bytes at `at`, plane p in byte p: what a read loads into the latches.
  uint32_t PlaneBytes(uint32_t at) const {
    return planes_[0][at] | planes_[1][at] << 8 | planes_[2][at] << 16 |
           static_cast<uint32_t>(planes_[3][at]) << 24;
  }

  // The units, one file each.
  void SequencerWrite(uint8_t value, VgaBeam& beam, uint64_t now);
  uint8_t SequencerRead() const;
  void GraphicsWrite(uint8_t value);
  uint8_t GraphicsRead() const;
  void CrtcWrite(uint8_t value, VgaBeam& beam, uint64_t now);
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

  std::array<std::array<uint8_t, kPlaneBytes>, 4> planes_{};
  uint32_t latches_ = 0;  // latch p in bits 8p..8p+7
  std::array<uint8_t, vga_reg::seq::kCount> seq_{};
  std::array<uint8_t, vga_reg::gc::kCount> gc_{};
  std::array<uint8_t, vga_reg::crtc::kCount> crtc_{};
  std::array<uint8_t, vga_reg::attr::kCount> attr_{};
  DacTable dac_{};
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

  static constexpr int kBlockShift = 6;
  static constexpr uint32_t kBlocks = kPlaneBytes >> kBlockShift;
  std::array<uint32_t, kBlocks> blockStamp_{};
  uint32_t stamp_ = 1;
};

// The port decoding is here, not in a file of its own, so that a register write reaches its
// unit with no call in between (drawing code writes the bit mask for nearly every byte), and
// the unit then tells the beam itself.
inline uint8_t VgaMemory::In(uint16_t port) {
  switch (port) {
    case vga_reg::kAttribute:
      return attrIndex_;
    case vga_reg::kAttributeRead:
      return AttributeRead();
    case vga_reg::kMiscWrite:  // input status 0: no switch sense, no pending interrupt
      return 0x00;
    case vga_reg::kSequencerIndex:
      return seqIndex_;
    case vga_reg::kSequencerData:
      return SequencerRead();
    case vga_reg::kDacMask:
    case vga_reg::kDacReadIndex:
    case vga_reg::kDacWriteIndex:
    case vga_reg::kDacData:
      return DacIn(port);
    case vga_reg::kFeatureRead:
      return 0x00;
    case vga_reg::kMiscRead:
      return misc_;
    case vga_reg::kGraphicsIndex:
      return gcIndex_;
    case vga_reg::kGraphicsData:
      return GraphicsRead();
    case vga_reg::kCrtcIndex:
      return crtcIndex_;
    case vga_reg::kCrtcData:
      return CrtcRead();
    default:
      return 0xFF;  // nothing answers on the bus
  }
}

inline void VgaMemory::Out(uint16_t port, uint8_t value, uint64_t now, VgaBeam& beam) {
  switch (port) {
    case vga_reg::kAttribute:
      return AttributeWrite(value);
    case vga_reg::kMiscWrite:
      misc_ = value;
      return beam.RetimeFrom(*this, now);
    case vga_reg::kSequencerIndex:
      seqIndex_ = value & vga_reg::seq::kIndexMask;
      return;
    case vga_reg::kSequencerData:
      return SequencerWrite(value, beam, now);
    case vga_reg::kDacMask:
    case vga_reg::kDacReadIndex:
    case vga_reg::kDacWriteIndex:
    case vga_reg::kDacData:
      return DacOut(port, value);
    case vga_reg::kGraphicsIndex:
      gcIndex_ = value & vga_reg::gc::kIndexMask;
      return;
    case vga_reg::kGraphicsData:
      return GraphicsWrite(value);
    case vga_reg::kCrtcIndex:
      crtcIndex_ = value & vga_reg::crtc::kIndexMask;
      return;
    case vga_reg::kCrtcData:
      return CrtcWrite(value, beam, now);
    default:
      return;  // feature control and unused ports
  }
}

}  // namespace pc
