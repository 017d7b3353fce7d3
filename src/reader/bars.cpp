/*
 * Plots the cells of both bars, four columns by eight lines each, on even rows. DrawPageMarker
 * changes a single cell and relies on CurrentPage having been updated first, while DrawPageTotal
 * redraws the whole run of cells that PageCount gives.
 */
#include "reader/bars.h"

#include "display/adapter.h"
#include "display/layout.h"
#include "reader/state.h"

namespace lumo {
namespace {

constexpr uint16_t kTotalBarLine = 15, kCurrentBarLine = 26;
constexpr uint8_t kClearedCell = 4;

// Cell 3 of the total bar covers x 60 to 63 on rows 30, 32 and so on to 44.
void DrawCell(Program& p, int16_t cell, uint16_t firstLine, bool lit) {
  for (uint16_t column = 0; column < 4; ++column) {
    auto x = static_cast<uint16_t>(48 + 4 * cell + column);
    for (uint16_t line = 0; line < 8; ++line)
      PlotPixel(p, 0, x, static_cast<uint16_t>(2 * (firstLine + line)),
                lit ? BarRamp[line] : kClearedCell);
  }
}

}  // namespace

void DrawPageMarker(Program& p, uint8_t direction) {
  SetWriteMode(p, 2);
  // Turning from page 2 to 3 lights cell 2; turning back to 2 clears that same cell.
  const auto& r = VarsOf<ReaderState>(p);
  if (direction == 1)
    DrawCell(p, static_cast<int16_t>(r.CurrentPage - 1), kCurrentBarLine, true);
  else
    DrawCell(p, r.CurrentPage, kCurrentBarLine, false);
}

void DrawPageTotal(Program& p, uint8_t direction) {
  const auto& r = VarsOf<ReaderState>(p);
  if (r.PageCount <= 1) return;
  SetWriteMode(p, 2);
  if (direction == 1) {
    for (int16_t k = 0; k <= r.PageCount - 2; ++k) DrawCell(p, k, kTotalBarLine, true);
  } else {
    for (int16_t k = static_cast<int16_t>(r.PageCount - 2); k >= 0; --k)
      DrawCell(p, k, kTotalBarLine, false);
  }
}

}  // namespace lumo
