#pragma once
// The keyboard as the machine hears it: SDL's physical keys turned into the scan code set 1 bytes
// an AT keyboard sends.
#include <SDL_scancode.h>

#include <cstdint>

#include "host/common/input_feed.h"

namespace host::sdl {

using host::common::ScanBytes;

// What a key sends when pressed; empty for a key an AT keyboard does not have.
ScanBytes MakeBytes(SDL_Scancode key);
// What it sends when released: the make code with bit 7 set, behind the same E0 prefix. Pause
// sends nothing on release.
ScanBytes BreakBytes(SDL_Scancode key);
// What it sends for each typematic repeat: its make code again. Pause does not repeat.
ScanBytes RepeatBytes(SDL_Scancode key);

// The table above for the input feed, by SDL's scan code numbers.
host::common::KeyCodes SdlKeyCodes();

}  // namespace host::sdl
