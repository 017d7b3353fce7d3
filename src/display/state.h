#pragma once
#include <cstdint>

#include "archive/state.h"
#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// Variables of the display: palettes, font, section pictures.
struct DisplayState {
  uint8_t TargetPalette[48];
  uint8_t WorkPalette[48];
  uint8_t ChannelOrder[3];
  uint8_t FontTable[4096];
  // The six PlaneBlocks on the heap, pictures 1..6 at [0..5].
  pc::FarPtr SectionPictures[6];
  // The panel picture loaders stream their entries through here, one chunk at a time.
  uint8_t PictureChunk[884];
};

template <>
struct DataAt<DisplayState> {
  static constexpr size_t offset = After<DisplayState, ArchiveState>();
};

}  // namespace lumo
