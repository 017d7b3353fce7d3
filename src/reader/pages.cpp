#include "reader/pages.h"

#include <algorithm>
#include <cstring>

#include "archive/archive.h"
#include "display/glyphs.h"
#include "display/panels.h"
#include "display/section.h"
#include "reader/state.h"

namespace lumo {

void DrawPage(Program& p, int16_t page, uint16_t slot) {
  DrawPageFrame(p, slot);
  if (VarsOf<ReaderState>(p).MenuMode) DrawSectionPicture(p, page, slot);
  for (uint16_t i = 0; i < 17; ++i) {
    for (uint16_t j = 0; j < 38; ++j) {
      uint16_t offset = static_cast<uint16_t>(kPageBytes * page + kLineBytes * i + j);
      // The last page's cells past the end of the buffer show as 0, like the rest of a
      // document's missing bytes.
      uint8_t character = offset < kPageBufferSize ? VarsOf<ReaderState>(p).PageBuffer[offset] : 0;
      DrawGlyph(p, static_cast<uint16_t>(40 * slot + 1 + j), static_cast<uint16_t>(11 + i), 3, 1,
                character);
    }
  }
}

void LoadArticle(Program& p, uint16_t item) {
  auto& r = VarsOf<ReaderState>(p);
  std::memset(r.PageBuffer, 0, sizeof r.PageBuffer);
  ArchiveEntry entry;
  OpenEntry(p, entry, VarsOf<ReaderState>(p).ArticleIndex[item - 1].FileName.View(), "lumo.prg");
  // An entry larger than the buffer fills it and no more; its pages end where the buffer does.
  auto size = std::min<uint16_t>(static_cast<uint16_t>(EntrySize(entry)), kPageBufferSize);
  r.PageCount = static_cast<int16_t>(size / kPageBytes);
  ReadEntry(p, entry, p.Address(r.PageBuffer), size);
  r.CurrentPage = 0;
  r.ViewSlot = 0;
  DrawPage(p, 0, 0);
  DrawPage(p, 1, 1);
}

}  // namespace lumo
