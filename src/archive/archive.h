#pragma once
#include <cstdint>
#include <string_view>

#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// One opened entry of the archive appended to the program file. Holds no open file.
struct ArchiveEntry {
  CountedString<12> ArchiveName;
  int32_t Offset = 0;
  int32_t Size = 0;
  int32_t Position = 0;
};

// Finds `EntryName` in the archive of the program file `ArchivePath` and fills `Entry`.
// Returns 1; on a missing file or entry it ends the program through ArchiveFailure.
int32_t OpenEntry(Program& p, ArchiveEntry& Entry, std::string_view EntryName,
                  std::string_view ArchivePath);
// Upper-cases through the DOS country capitalise service.
CountedString<255> UpperCaseName(Program& p, const CountedString<255>& Text);
// The fatal stop (the exit steps, so text mode), the message, a bell line, exit code 0.
[[noreturn]] void ArchiveFailure(Program& p, uint8_t Code);

int32_t EntrySize(const ArchiveEntry& Entry);
// Copies the next bytes of the entry to `Buffer` (conventional memory) and advances Position;
// returns the count the end-of-entry rule assigns to the read.
int32_t ReadEntry(Program& p, ArchiveEntry& Entry, pc::FarPtr Buffer, int32_t Count);

}  // namespace lumo
