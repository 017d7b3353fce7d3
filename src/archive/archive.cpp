#include "archive/archive.h"

#include <algorithm>
#include <cstring>

#include "archive/state.h"
#include "pc/interrupts.h"
#include "runtime/runtime.h"

namespace lumo {
namespace {

constexpr int kRecordBytes = 21;
constexpr uint8_t kNameCapacity = 12;
constexpr uint8_t kNoArchive = 254, kNoEntry = 253;

CountedString<255> Counted(std::string_view text) {
  CountedString<255> s;
  s.Assign(text);
  return s;
}

int32_t Le32(const uint8_t* b) {
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                              uint32_t{b[3]} << 24);
}

// Reads `count` bytes of the open file into `bytes` in the data segment. Bytes the file cannot
// supply read as 0, so that a file shorter than its directory announces yields no value of
// its own. Returns whether all bytes were there.
bool ReadWhole(Program& p, int handle, uint8_t* bytes, uint16_t count) {
  std::memset(bytes, 0, count);
  return DosRead(p, handle, p.Address(bytes), count) == count;
}

// A directory record's name equals the wanted name when lengths and bytes agree; the stored
// name is taken as it is. A length byte over 12 names no entry at all.
bool NameEquals(const uint8_t* record, const CountedString<255>& wanted) {
  uint8_t length = record[0];
  return length <= kNameCapacity && length == wanted.length &&
         std::memcmp(record + 1, wanted.chars, length) == 0;
}

}  // namespace

CountedString<255> UpperCaseName(Program& p, const CountedString<255>& Text) {
  CountedString<255>& work = VarsOf<ArchiveState>(p).WorkName;
  work = Text;
  pc::Regs r = p.Registers();
  r.set_ah(pc::dos_call::kCountry);
  r.set_al(pc::dos_call::kCapitaliseString);
  r.dx = p.Address(work.chars).off;
  r.cx = work.length;
  p.m.Int(pc::dos_call::kVector, r);
  return work;
}

int32_t OpenEntry(Program& p, ArchiveEntry& Entry, std::string_view EntryName,
                  std::string_view ArchivePath) {
  CountedString<255> wanted = Counted(EntryName);
  CountedString<255> path = Counted(ArchivePath);

  int handle = DosOpen(p, path.View());
  if (handle < 0) ArchiveFailure(p, kNoArchive);

  ArchiveState& a = VarsOf<ArchiveState>(p);
  DosSeek(p, handle, 2);
  ReadWhole(p, handle, a.HeaderWords, 4);
  uint16_t lastPageBytes = static_cast<uint16_t>(a.HeaderWords[0] | a.HeaderWords[1] << 8);
  uint16_t pageCount = static_cast<uint16_t>(a.HeaderWords[2] | a.HeaderWords[3] << 8);
  // The end of the MZ load image. A header with no pages but a partial last page puts it before
  // the start of the file, where nothing can be read.
  int64_t directoryAt = lastPageBytes == 0 ? int64_t{pageCount} * 512
                                           : (int64_t{pageCount} - 1) * 512 + lastPageBytes;

  uint16_t lastIndex = 0;
  bool readable = directoryAt >= 0;
  if (readable) {
    DosSeek(p, handle, static_cast<uint32_t>(directoryAt));
    readable = ReadWhole(p, handle, a.LastIndexWord, 2);
    lastIndex = static_cast<uint16_t>(a.LastIndexWord[0] | a.LastIndexWord[1] << 8);
  }

  wanted = UpperCaseName(p, wanted);

  bool found = false;
  for (uint32_t i = 0; readable && i <= lastIndex; ++i) {
    // A record cut short by the end of the file never matches, and none can follow it.
    if (!ReadWhole(p, handle, a.Record, kRecordBytes)) break;
    if (NameEquals(a.Record, wanted)) {
      found = true;
      break;
    }
  }
  if (!found) {
    DosClose(p, handle);
    ArchiveFailure(p, kNoEntry);
  }

  Entry.ArchiveName.Assign(UpperCaseName(p, path).View());
  Entry.Offset = Le32(a.Record + 13);
  Entry.Size = Le32(a.Record + 17);
  Entry.Position = 0;
  DosClose(p, handle);
  return 1;
}

void ArchiveFailure(Program& p, uint8_t Code) {
  FatalStop(p,
            {Code == kNoArchive ? "Dysk wirtualny nie istnieje"
             : Code == kNoEntry ? "Plik nie istnieje na dysku"
                                : "",
             "\x07"},
            0);
}

int32_t EntrySize(const ArchiveEntry& Entry) { return Entry.Size; }

int32_t ReadEntry(Program& p, ArchiveEntry& Entry, pc::FarPtr Buffer, int32_t Count) {
  // A negative count asks for nothing; it must neither read nor move backwards.
  if (Count < 0) return 0;

  int64_t remaining = int64_t{Entry.Size} - Entry.Position;
  bool full = remaining >= Count;
  // A short read delivers the rest; an empty or negative-size entry holds nothing.
  int64_t deliver = full ? Count : std::max<int64_t>(remaining, 0);
  int64_t start = int64_t{Entry.Offset} + Entry.Position;

  int handle = DosOpen(p, Entry.ArchiveName.View());
  if (handle >= 0) {
    // Data before the start of the file cannot be read; a seek there would wrap to a position
    // far beyond the file. Past the end, DOS reads nothing and the buffer keeps its bytes.
    if (start >= 0 && start <= 0xFFFFFFFF) {
      DosSeek(p, handle, static_cast<uint32_t>(start));
      DosRead(p, handle, Buffer, static_cast<uint16_t>(deliver));  // one read moves 16 bits
    }
    DosClose(p, handle);
  }

  if (full) {
    Entry.Position += Count;
  } else {
    // One byte before the end, so that every later read delivers the last byte again. (Size - 1
    // is not taken for an empty or negative size: the most negative one would overflow.)
    Entry.Position = Entry.Size > 0 ? Entry.Size - 1 : 0;
  }
  return static_cast<int32_t>(deliver);
}

}  // namespace lumo
