#include "display/adapter.h"

#include "runtime/runtime.h"

namespace lumo {
namespace {

constexpr uint16_t kAttribute = 0x3C0, kSequencer = 0x3C4, kDacWriteIndex = 0x3C8,
                   kDacData = 0x3C9, kGraphics = 0x3CE, kCrtc = 0x3D4, kInputStatus = 0x3DA;
constexpr uint8_t kVerticalRetrace = 0x08, kDisplayDisabled = 0x01;

void WriteIndexed(Program& p, uint16_t port, uint8_t index, uint8_t value) {
  p.m.Out(port, index);
  p.m.Out(port + 1, value);
}

uint8_t ReadIndexed(Program& p, uint16_t port, uint8_t index) {
  p.m.Out(port, index);
  return p.m.In(port + 1);
}

// A program that stops while in a graphics mode leaves the screen in text mode for its message.
void BackToTextMode(Program& p) { SetVideoMode(p, 0x03); }

}  // namespace

void SetVideoMode(Program& p, uint8_t mode) {
  pc::Regs r = p.Registers();
  r.ax = mode;  // AH 0: set mode
  p.m.Int(0x10, r);
  if (mode == 0x03) {
    DropExitStep(p, BackToTextMode);
  } else {
    AddExitStep(p, BackToTextMode);
  }
}

void WaitVerticalRetrace(Program& p) {
  while (!(p.m.In(kInputStatus) & kVerticalRetrace)) {
  }
  while (p.m.In(kInputStatus) & kVerticalRetrace) {
  }
}

void WaitScanLines(Program& p, uint16_t n) {
  for (uint16_t i = 0; i < n; ++i) {
    while (!(p.m.In(kInputStatus) & kDisplayDisabled)) {
    }
    while (p.m.In(kInputStatus) & kDisplayDisabled) {
    }
  }
}

void SetAttributeColour(Program& p, uint8_t index, uint8_t value) {
  p.m.In(kInputStatus);  // reset the flip-flop: the next write is an index
  p.m.Out(kAttribute, index);
  p.m.Out(kAttribute, value);
  p.m.In(kInputStatus);
  p.m.Out(kAttribute, 0x20);  // palette address source: display on
}

void LoadDac256(Program& p, const uint8_t* palette) {
  WaitVerticalRetrace(p);
  for (int e = 0; e < 256; ++e) {
    p.m.Out(kDacWriteIndex, static_cast<uint8_t>(e));
    p.m.Out(kDacData, palette[3 * e]);
    p.m.Out(kDacData, palette[3 * e + 1]);
    p.m.Out(kDacData, palette[3 * e + 2]);
  }
}

void SetLineWidth(Program& p, uint16_t bytes) {
  WriteIndexed(p, kCrtc, 0x13, static_cast<uint8_t>(bytes / 2));
}

void SetSplitLine(Program& p, uint16_t line) {
  WriteIndexed(p, kCrtc, 0x18, line & 0xFF);
  uint8_t overflow = ReadIndexed(p, kCrtc, 0x07);
  overflow = static_cast<uint8_t>((overflow & ~0x10) | ((line >> 8) & 1) << 4);
  p.m.Out(kCrtc + 1, overflow);
  uint8_t maxScan = ReadIndexed(p, kCrtc, 0x09);
  maxScan = static_cast<uint8_t>((maxScan & ~0x40) | ((line >> 9) & 1) << 6);
  p.m.Out(kCrtc + 1, maxScan);
}

void SetStartAddress(Program& p, uint16_t offset) {
  WriteIndexed(p, kCrtc, 0x0C, offset >> 8);
  WriteIndexed(p, kCrtc, 0x0D, offset & 0xFF);
}

void SetWriteMode(Program& p, uint8_t mode) { WriteIndexed(p, kGraphics, 5, mode & 3); }
void SetBitMask(Program& p, uint8_t mask) { WriteIndexed(p, kGraphics, 8, mask); }
void SetSetReset(Program& p, uint8_t colour) { WriteIndexed(p, kGraphics, 0, colour); }
void SetEnableSetReset(Program& p, uint8_t planes) { WriteIndexed(p, kGraphics, 1, planes); }
void SetMapMask(Program& p, uint8_t planes) { WriteIndexed(p, kSequencer, 2, planes); }

void WriteVideo(Program& p, uint16_t offset, uint8_t value) {
  p.m.VideoRead(offset);  // loads the latches with what is there
  p.m.VideoWrite(offset, value);
}

void CopyVideo(Program& p, uint16_t from, uint16_t to, uint16_t count) {
  for (uint16_t k = 0; k < count; ++k) {
    p.m.VideoRead(static_cast<uint16_t>(from + k));
    p.m.VideoWrite(static_cast<uint16_t>(to + k), 0);
  }
}

}  // namespace lumo

namespace lumo {

uint8_t ReadVideoByte(Program& p, uint16_t offset) { return p.m.VideoRead(offset); }
void StoreVideoByte(Program& p, uint16_t offset, uint8_t value) { p.m.VideoWrite(offset, value); }

}  // namespace lumo
