/*
 * Turns display requests into port writes, BIOS calls and video memory accesses on `p.m`. Most
 * registers sit behind an index port with the data port right after it, so a setter selects first
 * and then writes. Nothing is cached here: write mode, masks and latches stay in the adapter as
 * the last call left them, so drawing code sets what it relies on before it writes.
 */
#include "display/adapter.h"

#include "pc/interrupts.h"
#include "pc/vga_registers.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

using namespace pc::vga_reg;
using pc::video_bios::kModeText;

void WriteIndexed(Program& p, uint16_t port, uint8_t index, uint8_t value) {
  p.m.Out(port, index);
  p.m.Out(port + 1, value);
}

uint8_t ReadIndexed(Program& p, uint16_t port, uint8_t index) {
  p.m.Out(port, index);
  return p.m.In(port + 1);
}

// A program that stops while in a graphics mode leaves the screen in text mode for its message.
void BackToTextMode(Program& p) { SetVideoMode(p, kModeText); }

}  // namespace

// At exit BackToTextMode comes back through here with kModeText, so the step also drops itself.
void SetVideoMode(Program& p, uint8_t mode) {
  pc::Regs r = p.Registers();
  r.set_ah(pc::video_bios::kSetMode);
  r.set_al(mode);
  p.m.Int(pc::video_bios::kVector, r);
  if (mode == kModeText) {
    DropExitStep(p, BackToTextMode);
  } else {
    AddExitStep(p, BackToTextMode);
  }
}

// Waits for a retrace to begin and then to end, so two calls in a row span a full frame.
void WaitVerticalRetrace(Program& p) {
  p.m.InStatusUntil(kStatusVerticalRetrace, kStatusVerticalRetrace);
  p.m.InStatusUntil(kStatusVerticalRetrace, 0);
}

void WaitScanLines(Program& p, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    p.m.InStatusUntil(kStatusDisplayDisabled, kStatusDisplayDisabled);
    p.m.InStatusUntil(kStatusDisplayDisabled, 0);
  }
}

void SetAttributeColour(Program& p, uint8_t index, uint8_t value) {
  p.m.In(kInputStatus1);  // reset the flip-flop: the next write is an index
  // An index without the palette address source bit blanks the screen until the last write below
  // restores it.
  p.m.Out(kAttribute, index);
  p.m.Out(kAttribute, value);
  p.m.In(kInputStatus1);
  p.m.Out(kAttribute, attr::kPaletteAddressSource);  // display on
}

void SetDacColour(Program& p, uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  p.m.Out(kDacWriteIndex, index);
  p.m.Out(kDacData, red);
  p.m.Out(kDacData, green);
  p.m.Out(kDacData, blue);
}

void LoadDac256(Program& p, const uint8_t* palette) {
  WaitVerticalRetrace(p);
  for (int e = 0; e < 256; ++e) {
    SetDacColour(p, static_cast<uint8_t>(e), palette[3 * e], palette[3 * e + 1],
                 palette[3 * e + 2]);
  }
}

void SetLineWidth(Program& p, uint16_t bytes) {
  // The register counts in two-byte units: 160 bytes a line gives 80.
  WriteIndexed(p, kCrtcIndex, crtc::kOffset, static_cast<uint8_t>(bytes / 2));
}

// The ten-bit line number is spread over three registers: 300 (12Ch) puts 2Ch in line compare,
// sets bit 8 in overflow and clears bit 9 in maximum scan line. The last two also hold unrelated
// bits, hence read, change, write.
void SetSplitLine(Program& p, uint16_t line) {
  WriteIndexed(p, kCrtcIndex, crtc::kLineCompare, line & 0xFF);
  uint8_t overflow = ReadIndexed(p, kCrtcIndex, crtc::kOverflow);
  overflow = static_cast<uint8_t>((overflow & ~crtc::kOverflowLineCompare8) |
                                  ((line >> 8) & 1 ? crtc::kOverflowLineCompare8 : 0));
  // ReadIndexed left this register selected, so the data port alone is enough.
  p.m.Out(kCrtcData, overflow);
  uint8_t maxScan = ReadIndexed(p, kCrtcIndex, crtc::kMaxScanLine);
  maxScan = static_cast<uint8_t>((maxScan & ~crtc::kMaxScanLineCompare9) |
                                 ((line >> 9) & 1 ? crtc::kMaxScanLineCompare9 : 0));
  p.m.Out(kCrtcData, maxScan);
}

void SetStartAddress(Program& p, uint16_t offset) {
  WriteIndexed(p, kCrtcIndex, crtc::kStartAddressHigh, offset >> 8);
  WriteIndexed(p, kCrtcIndex, crtc::kStartAddressLow, offset & 0xFF);
}

// Fields of the mode register outside kModeWrite become 0.
void SetWriteMode(Program& p, uint8_t mode) {
  WriteIndexed(p, kGraphicsIndex, gc::kMode, mode & gc::kModeWrite);
}
void SetBitMask(Program& p, uint8_t mask) { WriteIndexed(p, kGraphicsIndex, gc::kBitMask, mask); }
void SetSetReset(Program& p, uint8_t colour) {
  WriteIndexed(p, kGraphicsIndex, gc::kSetReset, colour);
}
void SetEnableSetReset(Program& p, uint8_t planes) {
  WriteIndexed(p, kGraphicsIndex, gc::kEnableSetReset, planes);
}
void SetMapMask(Program& p, uint8_t planes) {
  WriteIndexed(p, kSequencerIndex, seq::kMapMask, planes);
}

// Without the read first, pixels outside the bit mask would come from stale latches.
void WriteVideo(Program& p, uint16_t offset, uint8_t value) {
  p.m.VideoRead(offset);  // loads the latches with what is there
  p.m.VideoWrite(offset, value);
}

// Carries all four planes per byte only if the caller has set write mode 1.
void CopyVideo(Program& p, uint16_t from, uint16_t to, uint16_t count) {
  p.m.VideoMove(from, to, count);
}

}  // namespace lumo
