// The two title screens of start-up and their 256-colour fades.
#include <algorithm>
#include <array>

#include "display/adapter.h"
#include "pc/interrupts.h"
#include "title/title.h"

namespace lumo {
namespace {

constexpr int kFadeSteps = 64;
constexpr uint16_t kVideoStart = 0;

using WorkingPalette = std::array<uint8_t, kTitlePaletteBytes>;

uint8_t TitlePaletteByte(Program& p, int j) {
  return ReadVideoByte(p, static_cast<uint16_t>(TitlePaletteArea + j));
}

void CopyTitlePalette(Program& p, uint8_t* working) {
  for (int j = 0; j < kTitlePaletteBytes; ++j) working[j] = TitlePaletteByte(p, j);
}

CountedString<255> Name(const char* text) {
  CountedString<255> name;
  name.Assign(text);
  return name;
}

}  // namespace

void FadeIn256(Program& p, uint8_t* working) {
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int j = 0; j < kTitlePaletteBytes; ++j) {
      if (TitlePaletteByte(p, j) > working[j]) ++working[j];
    }
    LoadDac256(p, working);
  }
  // Components of 64 or more are out of reach of the steps; the exact load settles them.
  CopyTitlePalette(p, working);
  LoadDac256(p, working);
}

void FadeOut256(Program& p, uint8_t* working) {
  CopyTitlePalette(p, working);
  for (int step = 0; step < kFadeSteps; ++step) {
    for (int j = 0; j < kTitlePaletteBytes; ++j) {
      if (working[j] > 0) --working[j];
    }
    LoadDac256(p, working);
  }
  std::fill_n(working, kTitlePaletteBytes, 0);
  LoadDac256(p, working);
}

void ShowFirstTitle(Program& p) {
  WorkingPalette working{};
  SetVideoMode(p, pc::video_bios::kMode320x200);
  LoadDac256(p, working.data());  // every colour black while the picture is written
  ShowPackedPicture(p, Name("mag"), kVideoStart);
  FadeIn256(p, working.data());
}

void ShowSecondTitle(Program& p) {
  WorkingPalette working{};
  FadeOut256(p, working.data());  // the first picture's palette is still in TitlePaletteArea
  ShowPackedPicture(p, Name("lumo"), kVideoStart);
  FadeIn256(p, working.data());
}

void FadeOutTitle(Program& p) {
  WorkingPalette working{};
  FadeOut256(p, working.data());
}

}  // namespace lumo
