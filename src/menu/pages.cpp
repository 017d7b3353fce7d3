/*
 * Fills the reader's page buffer with fixed-width lines from the article index, so that DrawPage
 * can show the contents menu like a document. The highlight bar is drawn from the same buffer,
 * after the pixels under it are copied to a single save area in video memory. Removing the bar
 * copies them back, so RestoreHighlight needs the column and row of the last save.
 */
#include "menu/pages.h"

#include <cstring>

#include "display/adapter.h"
#include "display/glyphs.h"
#include "display/layout.h"
#include "menu/index.h"
#include "menu/state.h"
#include "reader/pages.h"
#include "reader/state.h"

namespace lumo {
namespace {

constexpr int kMenuLines = 118;
constexpr uint16_t kSaveLines = 16, kBarWidth = 38;

uint16_t SavedLineOffset(uint16_t column, uint16_t row, uint16_t t) {
  return static_cast<uint16_t>(160 * (12 * (row + 11) + t) + column);
}

}  // namespace

void BuildMenuPages(Program& p) {
  auto& r = VarsOf<ReaderState>(p);
  std::memset(r.PageBuffer, 0, sizeof r.PageBuffer);
  for (int k = 0; k < kMenuLines; ++k) {
    const IndexRecord& record = VarsOf<ReaderState>(p).ArticleIndex[k];
    uint8_t* line = &r.PageBuffer[kLineBytes * k];
    if (PrefixMatch("empty", record.FileName))
      std::memset(line, ' ', 38);
    else
      std::memcpy(line, record.Title.chars, 38);  // all 38 stored characters, whatever the length
    line[38] = 13;
    line[39] = 10;
  }
  r.PageCount = 6;
  r.CurrentPage = 0;
  r.ViewSlot = 0;
  DrawPage(p, 0, 0);
  DrawPage(p, 1, 1);
}

void SaveHighlight(Program& p, uint16_t column, uint16_t row) {
  // Write mode 1 stores the adapter's latches, so each byte copied moves all four planes.
  SetWriteMode(p, 1);
  for (uint16_t t = 0; t < kSaveLines; ++t)
    CopyVideo(p, SavedLineOffset(column, row, t),
              static_cast<uint16_t>(HighlightSave + kBarWidth * t), kBarWidth);
}

void RestoreHighlight(Program& p, uint16_t column, uint16_t row) {
  SetWriteMode(p, 1);
  for (uint16_t t = 0; t < kSaveLines; ++t)
    CopyVideo(p, static_cast<uint16_t>(HighlightSave + kBarWidth * t),
              SavedLineOffset(column, row, t), kBarWidth);
}

void DrawHighlight(Program& p, uint16_t column, uint16_t row, uint16_t offset) {
  for (uint16_t i = 0; i < kBarWidth; ++i)
    DrawGlyphInverted(p, static_cast<uint16_t>(column + i), static_cast<uint16_t>(row + 11), 3, 5,
                      VarsOf<ReaderState>(p).PageBuffer[static_cast<uint16_t>(offset + i)]);
}

void PlaceHighlight(Program& p) {
  auto& menu = VarsOf<MenuState>(p);
  const auto& r = VarsOf<ReaderState>(p);
  menu.HighlightColumn = static_cast<uint16_t>(40 * (menu.MenuSide + r.ViewSlot) + 1);
  menu.HighlightRow = menu.MenuRow;
  // Saved before the bar is drawn, or the save area would hold the bar itself.
  SaveHighlight(p, menu.HighlightColumn, menu.HighlightRow);
  DrawHighlight(p, menu.HighlightColumn, menu.HighlightRow,
                static_cast<uint16_t>(kPageBytes * (r.CurrentPage + menu.MenuSide) +
                                      kLineBytes * menu.MenuRow));
}

}  // namespace lumo
