#pragma once
#include <cstdint>

#include "pc/frame.h"
#include "pc/vga_beam.h"
#include "pc/vga_memory.h"
#include "pc/vga_registers.h"
#include "pc/vga_scanout.h"

namespace pc {

// The VGA adapter: four planes with their latches, sequencer, graphics controller, CRTC,
// attribute controller, DAC and input status. The machine routes ports 3C0h..3DAh and the
// video window here; the video BIOS (vga_bios.h) programs it through its registers.
//
// Three parts do the work, each the owner of its own caches: the registers and the CPU's
// memory path (VgaMemory: the access path, the record of writes), the beam (VgaBeam: the
// status edges and the stretch of the last look) and the scan-out (VgaScanout: what it last
// drew). This class holds them and forwards. A write to a register the beam's timing comes
// from retimes the beam (the unit tells it); memory changed past the record of writes (a mode
// set, a plane written directly) makes the scan-out draw everything again.
class Vga {
 public:
  Vga();  // as the BIOS leaves it after power-on: mode 03h

  // Port access at virtual time `now`. Reads of 3DAh also reset the attribute flip-flop.
  uint8_t In(uint16_t port, uint64_t now);
  void Out(uint16_t port, uint8_t value, uint64_t now);

  // The video window (an offset within it), through the graphics controller and latches.
  uint8_t ReadMemory(uint16_t offset) { return memory_.Read(offset); }
  void WriteMemory(uint16_t offset, uint8_t value) { memory_.Write(offset, value); }
  // `count` reads and writes as ReadMemory(from + k), WriteMemory(to + k, 0) make them, offsets
  // wrapping at 64 KiB.
  void MoveMemory(uint16_t from, uint16_t to, uint16_t count) { memory_.Move(from, to, count); }
  // Where the adapter answers (graphics controller 6, memory map select): A000h, B000h or
  // B800h, and how many bytes from there.
  uint16_t WindowSegment() const { return memory_.WindowSegment(); }
  uint32_t WindowSize() const { return memory_.WindowSize(); }

  // Input status at `now` (VgaBeam::Status).
  uint8_t Status(uint64_t now) const { return beam_.Status(now); }
  // The first time after `now` at which bit 0 or bit 3 of the status changes.
  uint64_t NextStatusChange(uint64_t now) const { return beam_.NextStatusChange(now); }
  // The first edge from `at` on that a status wait cannot pass (VgaBeam::PassStretches).
  uint64_t PassStretches(uint64_t at, uint8_t mask, uint8_t want, uint64_t limit, uint64_t shortest,
                         uint8_t& before) const {
    return beam_.PassStretches(at, mask, want, limit, shortest, before);
  }
  // A read of input status 1 (3DAh): the status; resets the attribute flip-flop.
  uint8_t ReadInputStatus(uint64_t now) {
    memory_.ResetAttributeFlipFlop();
    return beam_.Status(now);
  }
  // The first start of a vertical retrace strictly after `now`.
  uint64_t NextRetraceStart(uint64_t now) const { return beam_.NextRetraceStart(now); }
  // Moves on whenever the timing changes, so that the machine knows to look again when its
  // next retrace falls.
  uint32_t TimingChanges() const { return beam_.TimingChanges(); }

  // Scan-out: the visible picture from the current registers and memory. Pure.
  void Render(Frame& out) const { scanout_.Render(memory_, beam_.Timing(), out); }
  // The same picture, into the one frame that only this call draws into (the machine's own),
  // drawing again only what changed (VgaScanout::RenderChanges).
  void RenderChanges(Frame& out) { scanout_.RenderChanges(memory_, beam_.Timing(), out); }
  // True when memory or a register that the picture depends on changed since the last Render.
  bool Dirty() const { return memory_.Dirty(); }
  void ClearDirty() { memory_.ClearDirty(); }

  // Inspection, for tests and tools.
  const uint8_t* Plane(int p) const { return memory_.Plane(p); }
  uint8_t* MutablePlane(int p) {
    scanout_.Forget();
    return memory_.MutablePlane(p);
  }
  uint8_t Latch(int p) const { return memory_.Latch(p); }
  uint8_t Sequencer(int index) const { return memory_.Sequencer(index); }
  uint8_t Graphics(int index) const { return memory_.Graphics(index); }
  uint8_t Crtc(int index) const { return memory_.Crtc(index); }
  uint8_t Attribute(int index) const { return memory_.Attribute(index); }
  // DAC entry e, component c (0 red, 1 green, 2 blue), 6 bits.
  uint8_t Dac(int entry, int component) const {
    return memory_.DacTableBytes()[entry * vga_reg::dac::kComponents + component];
  }
  uint16_t StartAddress() const { return memory_.StartAddress(); }
  uint16_t LineCompare() const { return memory_.LineCompare(); }
  uint16_t LineBytes() const { return memory_.LineBytes(); }  // CRTC offset * 2
  bool AttributeFlipFlopData() const { return memory_.AttributeFlipFlopData(); }
  uint8_t DacWriteIndex() const { return memory_.DacWriteIndex(); }
  // Attribute mode control bit 0 clear: the screen shows characters.
  bool TextMode() const { return !memory_.AttributeMode().graphics; }

  // What the BIOS's mode set reaches past the ports for: every register of a mode at once
  // (so that the beam's timing changes once; the pel mask and the units' indexes reset), the
  // DAC's entries and memory.
  void Load(const VgaRegisterSet& r, uint64_t now);
  VgaMemory::DacTable& DacEntries() { return memory_.DacEntries(); }
  void ClearMemory();

 private:
  VgaMemory memory_;
  VgaBeam beam_;
  VgaScanout scanout_;
};

}  // namespace pc
