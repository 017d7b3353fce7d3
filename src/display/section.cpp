#include "display/section.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "display/adapter.h"
#include "display/layout.h"
#include "display/state.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

constexpr int kPictures = 6;
constexpr uint16_t kWidth = 320, kRows = 50;
constexpr uint16_t kPictureBytes = kWidth * kRows;  // one byte a pixel in the entry
constexpr uint16_t kRowBytes = kWidth / 8;          // of one plane
constexpr uint16_t kPlaneBytes = kRowBytes * kRows;
constexpr uint16_t kBlockBytes = 4 * kPlaneBytes;
// A block and the buffer are reserved alike, one byte over the size of a picture in the entry,
// and a block is cleared that far although its planes fill only the first half.
constexpr uint16_t kReserved = kPictureBytes + 1;
static_assert(kBlockBytes <= kPictureBytes);

// Bit `plane` of every pixel, eight pixels to a byte, bit 7 leftmost: the screen's own planar
// order, so the copy into video memory needs no shifting.
void ConvertToPlanes(const uint8_t* pixels, uint8_t* block) {
  std::memset(block, 0, kPictureBytes);
  for (int plane = 0; plane < 4; ++plane) {
    for (int y = 0; y < kRows; ++y) {
      uint8_t assembled = 0;
      for (int x = 0; x < kWidth; ++x) {
        if (pixels[kWidth * y + x] >> plane & 1) assembled |= static_cast<uint8_t>(0x80 >> (x % 8));
        if (x % 8 == 7) {
          block[kPlaneBytes * plane + kRowBytes * y + x / 8] = assembled;
          assembled = 0;
        }
      }
    }
  }
}

}  // namespace

void LoadSectionPictures(Program& p) {
  pc::FarPtr* blocks = VarsOf<DisplayState>(p).SectionPictures;
  for (int i = 0; i < kPictures; ++i) blocks[i] = GetMem(p, kReserved, "LoadSectionPictures");
  pc::FarPtr buffer = GetMem(p, kReserved, "LoadSectionPictures");
  uint8_t* pixels = Bytes(p, buffer);

  ArchiveEntry entry;
  OpenEntry(p, entry, "dzial.raw", "lumo.prg");
  // Once a read comes short the entry is used up; a later read would only deliver its last byte
  // again. Pictures or parts of them that the entry lacks are colour 0.
  bool usedUp = false;
  for (int i = 0; i < kPictures; ++i) {
    std::memset(pixels, 0, kPictureBytes);
    if (!usedUp) usedUp = ReadEntry(p, entry, buffer, kPictureBytes) < kPictureBytes;
    ConvertToPlanes(pixels, Bytes(p, blocks[i]));
  }
  FreeMem(p, buffer);
}

void DrawSectionPicture(Program& p, int16_t page, uint16_t slot) {
  SetWriteMode(p, 0);
  const uint8_t* map = std::find(std::begin(SectionPageMap), std::end(SectionPageMap), page + 1);
  if (map != std::end(SectionPageMap)) {
    const uint8_t* block = Bytes(p, VarsOf<DisplayState>(p).SectionPictures[map - SectionPageMap]);
    const uint16_t d = PageSlot(slot);
    for (int plane = 0; plane < 4; ++plane) {
      SetMapMask(p, static_cast<uint8_t>(1 << plane));
      SetEnableSetReset(p, 0);
      SetBitMask(p, 0xFF);
      for (uint16_t row = 0; row < kRows; ++row) {
        for (uint16_t b = 0; b < kRowBytes; ++b) {
          WriteVideo(p, static_cast<uint16_t>(d + MemoryLineBytes * row + b),
                     block[kPlaneBytes * plane + kRowBytes * row + b]);
        }
      }
    }
  }
  SetMapMask(p, 0xFF);
  SetEnableSetReset(p, 0xFF);
  SetBitMask(p, 0xFF);
}

}  // namespace lumo
