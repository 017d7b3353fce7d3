/*
 * Runs the reader as one fixed sequence of stages and turns its end into a result. Main loads the
 * configuration, shows the titles, prepares input, screen and pictures, stays in the menu, and
 * then undoes the music, keyboard handler and video mode. The end of the program travels as a
 * thrown ProgramEnd, which RunReader catches; when the window is closed mid-way, the exit steps
 * registered so far do the undoing instead.
 */
#include "frame/entry.h"

#include "display/adapter.h"
#include "display/glyphs.h"
#include "display/palette.h"
#include "display/panels.h"
#include "display/section.h"
#include "frame/state.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "menu/index.h"
#include "menu/loop.h"
#include "pc/config_record.h"
#include "pc/interrupts.h"
#include "runtime/runtime.h"
#include "title/title.h"

namespace lumo {
namespace {

using pc::video_bios::kMode640x350;
using pc::video_bios::kModeText;

// Valid only after LoadConfig. A file too short to reach this word leaves it zero, which means no
// music.
bool MusicOn(const Program& p) { return pc::config_record::MusicWord(p.s.frame.ConfigRecord) != 0; }

uint8_t ColourScheme(const Program& p) {
  return p.s.frame.ConfigRecord[pc::config_record::kColourScheme];
}

}  // namespace

void Main(Program& p) {
  // Must come first: the music stages and the colour scheme read the record it fills.
  LoadConfig(p);                           // 1
  ShowFirstTitle(p);                       // 2
  ShowSecondTitle(p);                      // 3
  if (MusicOn(p)) MusicInit(p);            // 4
  p.s.input.MousePresent = ResetMouse(p);  // 5
  InstallKeyboardHandler(p);               // 6
  LoadFont(p);                             // 7
  BuildPointerMask(p);                     // 8
  LoadSectionPictures(p);                  // 9
  FadeOutTitle(p);                         // 10
  SetVideoMode(p, kMode640x350);           // 11
  HideMouseCursor(p);                      // 12
  SetMouseRange(p, 0, 127, 632, 443);      // 13
  PreparePalette16(p, "ega.pal");          // 14
  SelectColourScheme(p, ColourScheme(p));  // 15
  SetIdentityAttributes(p);                // 16
  BlankPalette16(p);                       // 17
  LoadIndex(p);                            // 18
  SetLineWidth(p, 160);                    // 19
  SetSplitLine(p, 249);                    // 20
  LoadLogo(p);                             // 21
  LoadFramePicture(p);                     // 22
  LoadBottomPanel(p);                      // 23
  if (MusicOn(p)) {                        // 24
    p.s.frame.ModuleName.Assign("happy.mod");
    MusicPlay(p);
  }
  MenuLoop(p);                   // 25
  // MusicStop also withdraws its exit step, so the music is not stopped a second time.
  if (MusicOn(p)) MusicStop(p);  // 26
  RemoveKeyboardHandler(p);      // 27
  SetVideoMode(p, kModeText);    // 28
  Halt(p, 0);                    // 29
}

pc::ProgramEnd RunReader(pc::Machine& machine) {
  Program p(machine);
  try {
    Main(p);
  } catch (const pc::ProgramEnd& end) {
    // Any other end, such as a Halt, is passed on with its own result.
    if (end.reason != pc::EndReason::Closed) return end;
    // The window was closed: put back what the program changed (music, keyboard vector, text
    // mode), as Esc in the menu would.
    try {
      // An exit step may itself end the program; that second end is dropped, since the result is
      // Closed either way.
      RunExitSteps(p);
    } catch (const pc::ProgramEnd&) {
    }
    return {0, pc::EndReason::Closed};
  }
  return {0, pc::EndReason::Exit};
}

}  // namespace lumo
