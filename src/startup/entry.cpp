#include "startup/entry.h"

#include "display/adapter.h"
#include "display/glyphs.h"
#include "display/palette.h"
#include "display/panels.h"
#include "display/section.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "menu/index.h"
#include "menu/loop.h"
#include "pc/config_record.h"
#include "pc/interrupts.h"
#include "runtime/runtime.h"
#include "startup/state.h"
#include "title/title.h"

namespace lumo {
namespace {

using pc::video_bios::kMode640x350;
using pc::video_bios::kModeText;

// The configuration does not change after LoadConfig, so every test of it agrees.
bool MusicOn(const Program& p) {
  return pc::config_record::MusicWord(p.s.startup.ConfigRecord) != 0;
}

uint8_t ColourScheme(const Program& p) {
  return p.s.startup.ConfigRecord[pc::config_record::kColourScheme];
}

}  // namespace

void Main(Program& p) {
  StartUp(p);
  MenuLoop(p);  // until Esc, returning with the palette black
  ShutDown(p);
}

void StartUp(Program& p) {
  LoadConfig(p);
  ShowTitles(p);
  SetUpMachine(p);
  LoadResources(p);
  FadeOutTitle(p);  // only once everything above is ready
  SetUpReadingScreen(p);
  StartMusic(p);
}

void ShowTitles(Program& p) {
  ShowFirstTitle(p);
  ShowSecondTitle(p);
}

void SetUpMachine(Program& p) {
  if (MusicOn(p)) MusicInit(p);
  p.s.input.MousePresent = ResetMouse(p);
  InstallKeyboardHandler(p);
}

void LoadResources(Program& p) {
  LoadFont(p);
  BuildPointerMask(p);
  LoadSectionPictures(p);
}

void SetUpReadingScreen(Program& p) {
  const auto& mouse = kReadingScreen.mouse;
  SetVideoMode(p, kMode640x350);
  // The program draws its own pointer; the driver's cursor stays hidden, driver or not.
  HideMouseCursor(p);
  SetMouseRange(p, mouse.left, mouse.top, mouse.right, mouse.bottom);
  SetUpColours(p);
  // Everything from here on is drawn while every colour is black.
  LoadIndex(p);
  SetReadingLines(p);
  LoadLogo(p);
  LoadFramePicture(p);
  LoadBottomPanel(p);
}

void SetUpColours(Program& p) {
  PreparePalette16(p, kReadingScreen.palette);
  SelectColourScheme(p, ColourScheme(p));
  SetIdentityAttributes(p);
  BlankPalette16(p);
}

void SetReadingLines(Program& p) {
  SetLineWidth(p, kReadingScreen.lineWidth);
  SetSplitLine(p, kReadingScreen.splitLine);
}

void StartMusic(Program& p) {
  if (!MusicOn(p)) return;
  p.s.startup.ModuleName.Assign("happy.mod");
  MusicPlay(p);
}

void ShutDown(Program& p) {
  if (MusicOn(p)) MusicStop(p);
  RemoveKeyboardHandler(p);
  SetVideoMode(p, kModeText);
  Halt(p, 0);
}

pc::ProgramEnd RunReader(pc::Machine& machine) {
  Program p(machine);
  try {
    Main(p);
  } catch (const pc::ProgramEnd& end) {
    if (end.reason != pc::EndReason::Closed) return end;
    // The window was closed: put back what the program changed (music, keyboard vector, text
    // mode), as Esc in the menu would.
    try {
      RunExitSteps(p);
    } catch (const pc::ProgramEnd&) {
    }
    return {0, pc::EndReason::Closed};
  }
  return {0, pc::EndReason::Exit};
}

}  // namespace lumo
