#pragma once
#include <cstddef>
#include <cstdint>

#include "archive/state.h"
#include "display/state.h"
#include "input/state.h"
#include "menu/state.h"
#include "pc/config_record.h"
#include "reader/state.h"
#include "runtime/program.h"
#include "runtime/state.h"
#include "runtime/types.h"

namespace lumo {

// Variables of start-up: the configuration and the music player's module name.
struct StartupState {
  uint8_t ConfigRecord[pc::config_record::kBytes];
  CountedString<255> ModuleName;
};

template <>
struct DataAt<StartupState> {
  static constexpr size_t offset = After<StartupState, MenuState>();
};

// All of the program's variables: its data segment, every unit's in the order DataAt places
// them. Zero when the program starts.
struct State {
  RuntimeState runtime;
  ArchiveState archive;
  DisplayState display;
  InputState input;
  ReaderState reader;
  MenuState menu;
  StartupState startup;
};
static_assert(offsetof(State, archive) == DataAt<ArchiveState>::offset);
static_assert(offsetof(State, display) == DataAt<DisplayState>::offset);
static_assert(offsetof(State, input) == DataAt<InputState>::offset);
static_assert(offsetof(State, reader) == DataAt<ReaderState>::offset);
static_assert(offsetof(State, menu) == DataAt<MenuState>::offset);
static_assert(offsetof(State, startup) == DataAt<StartupState>::offset);
static_assert(sizeof(State) <= 65536, "the data segment is one 64 KiB segment");

}  // namespace lumo
