#pragma once
// The video BIOS: interrupt 10h's mode set, cursor and teletype, over the adapter's registers
// and memory, with its state where a PC keeps it, in the BIOS data area at 0040:0000.
#include <cstdint>

#include "pc/interrupts.h"  // the function numbers
#include "pc/vga.h"

namespace pc::video_bios {

// Bytes of the BIOS data area the video BIOS keeps, as offsets in segment 0040h.
inline constexpr uint16_t kDataSegment = 0x0040;
inline constexpr uint16_t kMode = 0x49;     // byte: the mode last set
inline constexpr uint16_t kColumns = 0x4A;  // word: character columns
inline constexpr uint16_t kCursor = 0x50;   // byte column, byte row, of page 0
inline constexpr uint16_t kRows = 0x84;     // byte: character rows less 1

// The adapter's part of a mode set (AH 0, AL mode): every register, the DAC's colours, the
// text mode's font in plane 2 and, unless bit 7 of `mode` is set, memory cleared. False for a
// mode this BIOS does not offer; then nothing changes.
bool LoadMode(Vga& vga, uint8_t mode, uint64_t now);

// The BIOS's functions on a machine: `data` is the BIOS data area (0040:0000).
class VideoBios {
 public:
  VideoBios(Vga& vga, uint8_t* data) : vga_(vga), data_(data) {}

  bool SetMode(uint8_t mode, uint64_t now);
  uint8_t Mode() const { return data_[kMode]; }
  void SetCursor(uint8_t row, uint8_t column, uint64_t now);
  uint8_t CursorRow() const { return data_[kCursor + 1]; }
  uint8_t CursorColumn() const { return data_[kCursor]; }
  // One character written as a terminal would: BEL sounds nothing, BS, CR and LF move the
  // cursor, the rest are written at the cursor, which moves on; the screen scrolls up at its
  // end. In a graphics mode only the cursor moves: this BIOS draws characters in text mode.
  void Teletype(uint8_t c, uint64_t now);
  // Whether the text screen shows anything but blanks.
  bool ShowsText() const;

 private:
  bool InTextMode() const;
  uint32_t Columns() const;
  uint32_t Rows() const;
  // Plane offset of the character cell at row, column (odd/even: character and attribute in
  // planes 0 and 1 at the same offset).
  uint32_t CellOffset(uint32_t row, uint32_t column) const;

  Vga& vga_;
  uint8_t* data_;
};

}  // namespace pc::video_bios
