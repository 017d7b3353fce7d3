#pragma once
#include <memory>

#include "pc/machine.h"

namespace pc {

// The resident music player on interrupt 66h: AH 0 takes the configuration record (DS:SI),
// AH 1 plays the module named at DS:DX in a loop, AH 2 stops.
std::unique_ptr<Resident> MakeMusicPlayer();

}  // namespace pc
