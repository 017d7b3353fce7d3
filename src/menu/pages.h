#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The contents menu as a document of 7 pages, and its highlight bar.
void BuildMenuPages(Program& p);
void SaveHighlight(Program& p, uint16_t column, uint16_t row);
void RestoreHighlight(Program& p, uint16_t column, uint16_t row);
void DrawHighlight(Program& p, uint16_t column, uint16_t row, uint16_t offset);
void PlaceHighlight(Program& p);

}  // namespace lumo
