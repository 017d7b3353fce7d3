#pragma once
// The 16-colour pictures of the reading screen: its palette, the logo strip, the bottom panel,
// the page frame and the six section headers.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "canvas.h"
#include "util/png.h"

namespace art {

// The colours by their use. The reader shows colour 0 with colour 3's values and colour 1 as
// a fixed light grey-blue, whatever the palette entry says; 4..7 are the page bars' ramp.
inline constexpr uint8_t kAsBase =
    0;  // shown as kBase; the mode set leaves it in the gaps of the screen
inline constexpr uint8_t kText = 1;    // the reader's text
inline constexpr uint8_t kPage = 2;    // behind the text
inline constexpr uint8_t kBase = 3;    // the screen's ground
inline constexpr uint8_t kAmber0 = 4;  // bar trough and the dark end of the bar ramp
inline constexpr uint8_t kAmber1 = 5;  // menu highlight
inline constexpr uint8_t kAmber2 = 6;
inline constexpr uint8_t kAmber3 = 7;  // the bar ramp's bright middle
inline constexpr uint8_t kBlue = 8;
inline constexpr uint8_t kSteel = 9;
inline constexpr uint8_t kSky = 10;
inline constexpr uint8_t kFrost = 11;
inline constexpr uint8_t kViolet = 12;
inline constexpr uint8_t kTealDark = 13;
inline constexpr uint8_t kTeal = 14;
inline constexpr uint8_t kPointer = 15;  // the mouse pointer

inline constexpr int kColours = 16;
using Palette = std::array<util::Rgb, kColours>;

// 8-bit values that are exact 6-bit DAC values widened, entry 0 already equal to entry 3 and
// entry 1 to the reader's text colour, so that PNG viewers show what the reader shows.
Palette IssuePalette();
// The palette in the palette converter's text form, one commented line a colour.
std::string PaletteText();

Canvas LogoStrip();    // 640×28
Canvas BottomPanel();  // 640×100
Canvas PageFrame();    // 320×221

// Six headers of 320×50, stacked in picture order (picture i is drawn on menu page
// kSectionPage[i]). `pageNames[p]` is the section name of menu page p (0..6).
inline constexpr int kSectionPage[6] = {0, 1, 3, 5, 4, 6};
Canvas SectionHeaders(const std::vector<std::string>& pageNames);

}  // namespace art
