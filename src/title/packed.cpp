// Packed pictures: a run-length packing of a 256-colour screen and its palette.
#include <cstring>
#include <string>

#include "archive/archive.h"
#include "display/adapter.h"
#include "runtime/runtime.h"
#include "title/title.h"

namespace lumo {
namespace {

constexpr uint8_t kShortRun = 0xFA;  // count: 1 byte, then the value
constexpr uint8_t kLongRun = 0xF9;   // count: 2 bytes, low byte first, then the value
constexpr uint32_t kWindowEnd = 65536;

// Fills `count` bytes of the window from `at` with `value`, as one block fill, stopping at the
// window's end. Returns the offset after the fill.
uint32_t FillVideo(Program& p, uint32_t at, uint32_t count, uint8_t value) {
  const uint32_t end = at + count < kWindowEnd ? at + count : kWindowEnd;
  for (; at < end; ++at) StoreVideoByte(p, static_cast<uint16_t>(at), value);
  return end;
}

}  // namespace

void DecodePacked(Program& p, const uint8_t* source, uint16_t length, uint16_t destination) {
  const uint8_t* at = source;
  const uint8_t* const end = source + length;
  uint32_t out = destination;
  while (at < end && out < kWindowEnd) {
    const uint8_t first = *at++;
    if (first == kShortRun) {
      if (end - at < 2) return;  // cut off by the end of the entry: nothing more to draw
      out = FillVideo(p, out, at[0], at[1]);
      at += 2;
    } else if (first == kLongRun) {
      if (end - at < 3) return;
      out = FillVideo(p, out, static_cast<uint32_t>(at[0] | at[1] << 8), at[2]);
      at += 3;
    } else {
      StoreVideoByte(p, static_cast<uint16_t>(out++), first);
    }
  }
}

void ShowPackedPicture(Program& p, CountedString<255> name, uint16_t destination) {
  if (std::memchr(name.chars, '.', name.length) == nullptr) {
    name.Assign(std::string(name.View()) + ".ovp");
  }
  ArchiveEntry entry;
  OpenEntry(p, entry, name.View(), "lumo.prg");
  // Packed entries are smaller than 64 KiB; the size is taken as a 16-bit count.
  const auto size = static_cast<uint16_t>(EntrySize(entry));
  const pc::FarPtr PackedBlock = GetMem(p, size, "ShowPackedPicture");
  ReadEntry(p, entry, PackedBlock, size);
  DecodePacked(p, Bytes(p, PackedBlock), size, destination);
  FreeMem(p, PackedBlock);
}

}  // namespace lumo
