#pragma once
#include <cstdint>

#include "runtime/program.h"
#include "runtime/state.h"
#include "runtime/types.h"

namespace lumo {

// Variables of the archive reader. It keeps nothing between calls; these are the places in the
// data segment where DOS puts what OpenEntry reads and where the capitalise service works.
struct ArchiveState {
  CountedString<255> WorkName;  // UpperCaseName's copy of its text
  uint8_t HeaderWords[4];       // bytes in the last page, page count
  uint8_t LastIndexWord[2];
  uint8_t Record[21];  // the directory record being compared
};

template <>
struct DataAt<ArchiveState> {
  static constexpr size_t offset = After<ArchiveState, RuntimeState>();
};

}  // namespace lumo
