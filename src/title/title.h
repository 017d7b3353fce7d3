#pragma once
#include <cstdint>

#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// Title sequence: the packed title pictures and the two 256-colour title screens.

// Where an unpacked title picture leaves its palette in the 256-colour mode's video memory:
// 768 bytes of red, green, blue (6 bits) just past the 64000 visible pixels.
constexpr uint16_t TitlePaletteArea = 64000;
constexpr int kTitlePaletteBytes = 768;

// Unpacks `length` packed bytes at `source` into the video window from offset `destination`
// on. A token cut off by the end of the source draws nothing, and output past the end of the
// 64 KiB window is dropped, so neither the source nor the window is ever overrun.
void DecodePacked(Program& p, const uint8_t* source, uint16_t length, uint16_t destination);

// Reads the packed picture `name` (".ovp" added when the name has no dot) from the program
// file's archive into a heap block and unpacks it into the video window at `destination`.
void ShowPackedPicture(Program& p, CountedString<255> name, uint16_t destination);

// The three title stages of start-up, called once each in this order.
void ShowFirstTitle(Program& p);
void ShowSecondTitle(Program& p);
void FadeOutTitle(Program& p);

// 64-step fades between black and the palette in TitlePaletteArea. `working` is the caller's
// 768-byte working palette, which is what reaches the colour registers; FadeIn256 expects it
// all zero.
void FadeIn256(Program& p, uint8_t* working);
void FadeOut256(Program& p, uint8_t* working);

}  // namespace lumo
