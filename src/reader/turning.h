#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// One frame of a slide: after the retrace and 30 lines, the logo at the new pan, then the pan.
void PanStep(Program& p, uint16_t pan);
// Moves the spread one page: +1 forwards, anything else backwards. Refused past either end.
void TurnPage(Program& p, int8_t direction);

}  // namespace lumo
