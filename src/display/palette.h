#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/program.h"

namespace lumo {

// The 16 colours of the reading screen: TargetPalette from the palette entry, sent to the
// DAC through WorkPalette in the channel order of the configured colour scheme.

// Reads the 48-byte palette entry `name` into TargetPalette; then entry 1, the text colour,
// becomes red 48, green 48, blue 55, and entry 0 a copy of entry 3.
void PreparePalette16(Program& p, std::string_view name);
// Schemes 0..9 set ChannelOrder; any other value leaves it as it is.
void SelectColourScheme(Program& p, uint8_t scheme);
// Colour index i shows DAC entry i.
void SetIdentityAttributes(Program& p);
// After a vertical retrace, sends WorkPalette to DAC entries 0..15 in ChannelOrder.
void LoadDac16(Program& p);
// WorkPalette all black, then sent.
void BlankPalette16(Program& p);
// From black to TargetPalette: 26 steps of 2, then the exact palette; one DAC load a retrace.
void FadeIn16(Program& p);
// From TargetPalette to black: 26 steps of 3, then black; one DAC load a retrace.
void FadeOut16(Program& p);

}  // namespace lumo
