#include "display/panels.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "archive/archive.h"
#include "display/adapter.h"
#include "display/layout.h"
#include "display/state.h"

namespace lumo {
namespace {

constexpr uint16_t kPictureWidth = 640;
constexpr uint16_t kBorderWidth = 320;
constexpr uint16_t kLogoChunk = 512, kPanelChunk = 512, kBorderChunk = 884;
static_assert(kBorderChunk <= sizeof(DisplayState::PictureChunk));
constexpr uint16_t kPanelRows = 100;
constexpr uint16_t kBorderUpperRows = 200;  // the rows kept in BottomPanel
// The page border picture's rows 0..201 fill the right halves of memory lines 0..100.
constexpr uint16_t kBorderWideRows = 101;
// The strip stage may run on past FrameStrip through the free bytes, never into PointerSave.
constexpr uint16_t kFrameStripLastPixel = 12799;
constexpr uint16_t kFrameStripPixels = FrameStripRows * kBorderWidth;
static_assert(FrameStrip + (kFrameStripLastPixel + 1) / 8 == PointerSave);

// The pixels of a picture entry in order, read a chunk at a time into PictureChunk. A short read
// uses the entry up: a read after it would only deliver the entry's last byte again, so no read
// follows, and every pixel past the data is colour 0.
class PixelStream {
 public:
  // An eager stream asks for the next chunk as soon as it has taken the last byte of one, as the
  // bottom panel's loader does (its last read, past the end, returns 0 and is not used); the
  // others read when they need a byte.
  PixelStream(Program& p, std::string_view name, uint16_t chunk, bool eager = false)
      : p_(p), chunk_(chunk), eager_(eager) {
    OpenEntry(p, entry_, name, "lumo.prg");
  }

  bool HasMore() const { return taken_ < delivered_ || !UsedUp(); }

  uint8_t Next() {
    if (taken_ == delivered_) Refill();
    if (taken_ == delivered_) return 0;
    uint8_t pixel = VarsOf<DisplayState>(p_).PictureChunk[taken_++];
    if (eager_ && taken_ == delivered_ && !shortRead_) Refill();
    return pixel;
  }

 private:
  bool UsedUp() const { return shortRead_ || entry_.Position >= entry_.Size; }

  void Refill() {
    taken_ = delivered_ = 0;
    if (eager_ ? shortRead_ : UsedUp()) return;
    uint8_t* buffer = VarsOf<DisplayState>(p_).PictureChunk;
    // A program file shorter than its directory says leaves bytes unread: they are colour 0,
    // not the previous chunk's pixels again.
    std::memset(buffer, 0, chunk_);
    int32_t got = ReadEntry(p_, entry_, p_.Address(buffer), chunk_);
    if (got < chunk_) shortRead_ = true;
    delivered_ = static_cast<uint16_t>(std::clamp<int32_t>(got, 0, chunk_));
  }

  Program& p_;
  ArchiveEntry entry_;
  uint16_t chunk_;
  bool eager_;
  uint16_t delivered_ = 0;  // bytes of the current chunk that the read delivered
  uint16_t taken_ = 0;
  bool shortRead_ = false;
};

}  // namespace

void LoadLogo(Program& p) {
  SetWriteMode(p, 2);
  PixelStream pixels(p, "logo.raw", kLogoChunk);
  for (uint16_t row = 0; row < LogoRows; ++row) {
    for (uint16_t x = 0; x < kPictureWidth; ++x) PlotPixel(p, LogoStore, x, row, pixels.Next());
  }
}

void LoadFramePicture(Program& p) {
  SetWriteMode(p, 2);
  PixelStream pixels(p, "szp.raw", kBorderChunk);
  // Two 320-pixel rows to a memory line, in bytes 80..159.
  for (uint16_t row = 0; row < kBorderWideRows; ++row) {
    for (uint16_t x = 0; x < kPictureWidth; ++x) {
      PlotPixelWide(p, BottomPanel, static_cast<uint16_t>(x + kPictureWidth), row, pixels.Next());
    }
  }
  // The rest of the entry as one long row: consecutive bytes from FrameStrip on.
  uint16_t j = 0;
  for (; j <= kFrameStripLastPixel && pixels.HasMore(); ++j) {
    PlotPixel(p, FrameStrip, j, 0, pixels.Next());
  }
  for (; j < kFrameStripPixels; ++j) PlotPixel(p, FrameStrip, j, 0, 0);
}

void LoadBottomPanel(Program& p) {
  SetWriteMode(p, 2);
  PixelStream pixels(p, "dol.raw", kPanelChunk, /*eager=*/true);
  for (uint16_t row = 0; row < kPanelRows; ++row) {
    for (uint16_t x = 0; x < kPictureWidth; ++x) {
      PlotPixel(p, BottomPanel, x, static_cast<uint16_t>(2 * row), pixels.Next());
    }
  }
}

void DrawLogo(Program& p, uint16_t pan) {
  SetWriteMode(p, 1);
  for (uint16_t row = 0; row < LogoRows; ++row) {
    CopyVideo(p, static_cast<uint16_t>(LogoStore + LogoStoreStride * row),
              static_cast<uint16_t>(MainArea + pan + MemoryLineBytes * row), 80);
  }
}

void DrawPageFrame(Program& p, uint16_t slot) {
  const uint16_t d = PageSlot(slot);
  SetWriteMode(p, 1);
  // Picture rows 0..199, two to a line of BottomPanel's right halves.
  for (uint16_t k = 0; k < kBorderUpperRows / 2; ++k) {
    uint16_t from = static_cast<uint16_t>(MemoryLineBytes * k + 80);
    uint16_t to = static_cast<uint16_t>(d + 2 * MemoryLineBytes * k);
    CopyVideo(p, from, to, PageSlotBytes);
    CopyVideo(p, static_cast<uint16_t>(from + PageSlotBytes),
              static_cast<uint16_t>(to + MemoryLineBytes), PageSlotBytes);
  }
  // Rows 202..220 below them; rows 200 and 201 are never shown.
  for (uint16_t k = 0; k < FrameStripRows; ++k) {
    CopyVideo(p, static_cast<uint16_t>(FrameStrip + FrameStripStride * k),
              static_cast<uint16_t>(d + MemoryLineBytes * (kBorderUpperRows + k)), PageSlotBytes);
  }
}

}  // namespace lumo
