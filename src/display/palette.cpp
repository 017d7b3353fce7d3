#include "display/palette.h"

#include <cstring>

#include "archive/archive.h"
#include "display/adapter.h"
#include "display/state.h"

namespace lumo {
namespace {

constexpr int kColours = 16;
constexpr int kPaletteBytes = 3 * kColours;
constexpr int kFadeSteps = 26;
constexpr uint8_t kFadeInStep = 2, kFadeOutStep = 3;

enum Component : uint8_t { kRed = 0, kGreen = 1, kBlue = 2 };

// Red, green and blue sources of the ten colour schemes.
constexpr uint8_t kSchemes[10][3] = {
    {kRed, kGreen, kBlue}, {kRed, kBlue, kGreen}, {kGreen, kRed, kBlue}, {kGreen, kBlue, kRed},
    {kBlue, kRed, kGreen}, {kBlue, kGreen, kRed}, {kRed, kRed, kRed},    {kRed, kRed, kGreen},
    {kRed, kGreen, kRed},  {kGreen, kRed, kRed},
};

// The text colour does not depend on the palette.
constexpr uint8_t kTextColour[3] = {48, 48, 55};

}  // namespace

void PreparePalette16(Program& p, std::string_view name) {
  DisplayState& d = VarsOf<DisplayState>(p);
  ArchiveEntry entry;
  OpenEntry(p, entry, name, "lumo.prg");
  ReadEntry(p, entry, p.Address(d.TargetPalette), kPaletteBytes);
  std::memcpy(&d.TargetPalette[3 * 1], kTextColour, 3);
  // Colour 0 is what the mode set leaves everywhere; it looks like colour 3, the pictures' ground.
  std::memcpy(&d.TargetPalette[3 * 0], &d.TargetPalette[3 * 3], 3);
}

void SelectColourScheme(Program& p, uint8_t scheme) {
  if (scheme >= std::size(kSchemes)) return;
  std::memcpy(VarsOf<DisplayState>(p).ChannelOrder, kSchemes[scheme], 3);
}

void SetIdentityAttributes(Program& p) {
  for (uint8_t i = 0; i < kColours; ++i) SetAttributeColour(p, i, i);
}

void LoadDac16(Program& p) {
  const DisplayState& d = VarsOf<DisplayState>(p);
  WaitVerticalRetrace(p);
  for (int i = 0; i < kColours; ++i) {
    // The sources are components 0..2; the remainder only keeps a stray byte inside the entry.
    auto component = [&](int c) { return d.WorkPalette[3 * i + d.ChannelOrder[c] % 3]; };
    SetDacColour(p, static_cast<uint8_t>(i), component(0), component(1), component(2));
  }
}

void BlankPalette16(Program& p) {
  std::memset(VarsOf<DisplayState>(p).WorkPalette, 0, kPaletteBytes);
  LoadDac16(p);
}

void FadeIn16(Program& p) {
  DisplayState& d = VarsOf<DisplayState>(p);
  std::memset(d.WorkPalette, 0, kPaletteBytes);
  for (int step = 0; step < kFadeSteps; ++step) {
    // An odd target is passed by one here; the exact load below settles it.
    for (int j = 0; j < kPaletteBytes; ++j) {
      if (d.TargetPalette[j] > d.WorkPalette[j]) d.WorkPalette[j] += kFadeInStep;
    }
    LoadDac16(p);
  }
  std::memcpy(d.WorkPalette, d.TargetPalette, kPaletteBytes);
  LoadDac16(p);
}

void FadeOut16(Program& p) {
  DisplayState& d = VarsOf<DisplayState>(p);
  std::memcpy(d.WorkPalette, d.TargetPalette, kPaletteBytes);
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int j = 0; j < kPaletteBytes; ++j) {
      if (d.WorkPalette[j] > kFadeOutStep) d.WorkPalette[j] -= kFadeOutStep;
    }
    LoadDac16(p);
  }
  std::memset(d.WorkPalette, 0, kPaletteBytes);
  LoadDac16(p);
}

}  // namespace lumo
