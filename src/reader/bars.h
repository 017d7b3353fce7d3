#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The two page-position bars in the bottom panel.
constexpr uint8_t BarRamp[8] = {4, 5, 6, 7, 7, 6, 5, 4};

// 1 lights cell CurrentPage - 1 of the current-page bar; anything else clears cell CurrentPage.
void DrawPageMarker(Program& p, uint8_t direction);
// 1 lights cells 0 .. PageCount - 2 of the total-pages bar; anything else clears them.
void DrawPageTotal(Program& p, uint8_t direction);

}  // namespace lumo
