#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// Shows article `item` as spreads until Esc or a right click; entered and left with a black
// palette and the pointer hidden.
void ViewArticle(Program& p, uint16_t item);

}  // namespace lumo
