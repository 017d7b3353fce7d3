#include "display/glyphs.h"

#include "archive/archive.h"
#include "display/adapter.h"
#include "display/layout.h"
#include "display/state.h"

namespace lumo {
namespace {

constexpr int kFontBytes = 4096;
constexpr int kGlyphBytes = 16;
constexpr uint16_t kCellLines = 12;

void DrawCell(Program& p, uint16_t column, uint16_t row, uint16_t lineOffset, uint8_t colour,
              uint8_t character, uint8_t invert) {
  // Write mode 3: the byte written is the pixel mask, the colour comes from set/reset, and the
  // latches loaded by the read keep every pixel outside the mask.
  SetWriteMode(p, 3);
  SetBitMask(p, 0xFF);
  SetSetReset(p, colour);
  uint16_t offset =
      static_cast<uint16_t>(column + MemoryLineBytes * (kCellLines * row + lineOffset + 1));
  const uint8_t* glyph = &VarsOf<DisplayState>(p).FontTable[kGlyphBytes * character];
  for (uint16_t k = 0; k < kCellLines; ++k) {
    WriteVideo(p, static_cast<uint16_t>(offset + MemoryLineBytes * k),
               static_cast<uint8_t>(glyph[k] ^ invert));
  }
}

}  // namespace

void LoadFont(Program& p) {
  ArchiveEntry entry;
  OpenEntry(p, entry, "fnt.fnt", "lumo.prg");
  ReadEntry(p, entry, p.Address(VarsOf<DisplayState>(p).FontTable), kFontBytes);
}

void DrawGlyph(Program& p, uint16_t column, uint16_t row, uint16_t lineOffset, uint8_t colour,
               uint8_t character) {
  DrawCell(p, column, row, lineOffset, colour, character, 0x00);
}

void DrawGlyphInverted(Program& p, uint16_t column, uint16_t row, uint16_t lineOffset,
                       uint8_t colour, uint8_t character) {
  DrawCell(p, column, row, lineOffset, colour, character, 0xFF);
}

}  // namespace lumo
