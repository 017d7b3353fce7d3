#pragma once
#include <cstdint>

#include "display/layout.h"
#include "pc/machine.h"
#include "runtime/program.h"

namespace lumo {

// The numbers the reading screen is set up with, for start-up and for every test and benchmark
// that builds the same screen.
struct ReadingScreenLayout {
  // The mouse's limits; vertically in the units of MouseY (screen line + 100), from the first
  // line below the logo strip on.
  struct {
    uint16_t left, top, right, bottom;
  } mouse;
  uint16_t lineWidth;  // bytes of a memory line: four page slots side by side
  uint16_t splitLine;  // the last screen line that shows MainArea
  const char* palette;
};
inline constexpr ReadingScreenLayout kReadingScreen = {
    .mouse = {.left = 0, .top = 127, .right = 632, .bottom = 443},
    .lineWidth = MemoryLineBytes,
    .splitLine = MainAreaLines - 1,
    .palette = "ega.pal",
};

// Runs the reader on `machine` from its entry point to its end and reports how it ended. This is
// the only place that catches the program's end; a closed window ends the program in order.
pc::ProgramEnd RunReader(pc::Machine& machine);

// The program's entry point: StartUp, the menu, ShutDown.
void Main(Program& p);

// Everything before the menu, phase by phase: LoadConfig, ShowTitles, SetUpMachine,
// LoadResources, FadeOutTitle, SetUpReadingScreen, StartMusic.
void StartUp(Program& p);

// The two title pictures, the second left on screen in full colour.
void ShowTitles(Program& p);
// The music player (when the configuration asks for music), the mouse driver and the keyboard
// handler, before any loading.
void SetUpMachine(Program& p);
// What is loaded while the second title picture shows: the font, the pointer's mask and the
// section pictures.
void LoadResources(Program& p);
// Mode 10h with the mouse's limits, the colours (all black), the article index, the memory
// lines and the three panel pictures.
void SetUpReadingScreen(Program& p);
// Parts of SetUpReadingScreen: the palette with the configuration's colour scheme, made black;
// the memory lines' width and the split line.
void SetUpColours(Program& p);
void SetReadingLines(Program& p);
// The module played from the menu on, when the configuration asks for music.
void StartMusic(Program& p);
// After the menu: the music stopped, the keyboard handler removed, text mode, the end.
void ShutDown(Program& p);

// Fills ConfigRecord from "lumo.cfg" or ends the program with its message.
void LoadConfig(Program& p);

// The calls to the resident music player on interrupt 66h.
void MusicInit(Program& p);
void MusicPlay(Program& p);
void MusicStop(Program& p);

}  // namespace lumo
