#pragma once
#include "runtime/program.h"

namespace lumo {

// The contents menu: the program's main loop between start-up and shut-down.
void MenuLoop(Program& p);
void MoveHighlightLeft(Program& p);
void MoveHighlightRight(Program& p);
void MoveHighlightUp(Program& p);
void MoveHighlightDown(Program& p);
void OpenSelectedItem(Program& p);

}  // namespace lumo
