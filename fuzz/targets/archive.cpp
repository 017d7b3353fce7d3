// Any bytes as the program file "lumo.prg": every lookup the reader makes, then the reads its
// loaders make, each read checked against the file's bytes and the end-of-entry rule, with
// guard bytes around the destination.
#include "archive/archive.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "display/adapter.h"
#include "pc/dos.h"
#include "runtime/program.h"
#include "support/harness.h"

namespace {

using fuzzing::Fail;

struct Loader {
  const char* name;
  int32_t chunk;  // 0: the whole entry in one read, its size taken as 16 bits
  int reads;
};
// The entries the reader opens, read as its loaders read them.
constexpr Loader kLoaders[] = {
    {"fnt.fnt", 4096, 1}, {"ega.pal", 48, 1},    {"artspis.dat", 39, 236}, {"logo.raw", 512, 34},
    {"szp.raw", 884, 80}, {"dol.raw", 512, 126}, {"dzial.raw", 16000, 6},  {"mag.ovp", 0, 1},
    {"lumo.ovp", 0, 1},   {"pomoc.txt", 0, 1},
};

constexpr pc::FarPtr kBuffer{0x3000, 0};  // free conventional memory, 64 KiB and guard
constexpr uint32_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;
constexpr std::string_view kNoEntry = "Plik nie istnieje na dysku\r\n\a\r\n";

struct Run {
  pc::Machine& m;
  lumo::Program& p;
  fuzzing::ScriptHost& host;
  const std::vector<uint8_t>& file;
};

// The first record with this name that the lookup reads whole, in the view lumo-issue shows.
const authoring::RecordView* Expected(const authoring::DirectoryView& d, const std::string& upper) {
  if (d.directoryAt < 0 || !d.lastIndexWhole) return nullptr;
  for (const auto& r : d.records) {
    if (!r.whole) return nullptr;
    if (!r.nameTooLong && r.nameLength == upper.size() && r.Name() == upper) return &r;
  }
  return nullptr;
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(pc::Dos::UpperCase852(static_cast<uint8_t>(c)));
  return s;
}

void CheckRead(Run& run, lumo::ArchiveEntry& e, int32_t count) {
  uint8_t* buffer = run.m.Mem(kBuffer);
  const uint32_t span = static_cast<uint32_t>(count) + kGuard;
  // Last read's bytes stay where the file supplies nothing: mark them all.
  std::memset(buffer, kGuardByte, span);
  const int32_t before = e.Position;
  const int64_t remaining = int64_t{e.Size} - before;
  const int32_t result = lumo::ReadEntry(run.p, e, kBuffer, count);

  FUZZ_CHECK(run.m.dos().OpenFiles() == 0, "a read left the program file open");
  if (remaining >= count) {
    FUZZ_CHECK(result == count, "a full read returns its count");
    FUZZ_CHECK(e.Position == before + count, "a full read advances by its count");
  } else {
    FUZZ_CHECK(result == std::max<int64_t>(remaining, 0), "a short read returns the rest");
    FUZZ_CHECK(e.Position == (e.Size > 0 ? e.Size - 1 : 0),
               "a short read stops one before the end");
  }
  FUZZ_CHECK(e.Position >= 0 && e.Position <= std::max(e.Size, 0), "Position within the entry");

  // What was delivered is the file's bytes at the entry's position; nothing else changed.
  const int64_t start = int64_t{e.Offset} + before;
  for (int32_t i = 0; i < result; ++i) {
    const int64_t at = start + i;
    if (at >= 0 && at < static_cast<int64_t>(run.file.size()) && start >= 0) {
      if (buffer[i] != run.file[static_cast<size_t>(at)]) Fail("a read delivered another byte");
    } else if (buffer[i] != kGuardByte) {
      Fail("a read wrote a byte the file does not hold");
    }
  }
  for (uint32_t i = static_cast<uint32_t>(std::max(result, 0)); i < span; ++i)
    if (buffer[i] != kGuardByte) Fail("a read wrote past the bytes it delivered");
}

// Opens `name` and reads it as a loader would. False when the lookup ended the program.
bool Load(Run& run, const authoring::DirectoryView& view, const std::string& name, int32_t chunk,
          int reads) {
  run.host.out.clear();
  lumo::ArchiveEntry e;
  const authoring::RecordView* expected = Expected(view, Upper(name));
  try {
    lumo::OpenEntry(run.p, e, name, "lumo.prg");
  } catch (const pc::ProgramEnd& end) {
    FUZZ_CHECK(end.code == 0 && end.reason == pc::EndReason::Exit, "the fatal stop ends with 0");
    FUZZ_CHECK(run.host.out == kNoEntry, "the fatal stop writes its message and a bell line");
    FUZZ_CHECK(run.m.videoBios().Mode() == 0x03, "the fatal stop sets text mode");
    FUZZ_CHECK(run.m.dos().OpenFiles() == 0, "the fatal stop left the file open");
    FUZZ_CHECK(expected == nullptr, "the lookup missed a record lumo-issue sees: " + name);
    return false;
  }
  FUZZ_CHECK(expected != nullptr, "the lookup found a record lumo-issue does not: " + name);
  FUZZ_CHECK(e.Offset == expected->offset && e.Size == expected->size, "the record's values");
  FUZZ_CHECK(e.Position == 0 && e.ArchiveName.View() == "LUMO.PRG", "a fresh entry");
  FUZZ_CHECK(run.m.dos().OpenFiles() == 0, "the lookup left the file open");
  const int32_t count = chunk ? chunk : static_cast<uint16_t>(lumo::EntrySize(e));
  for (int k = 0; k < reads; ++k) CheckRead(run, e, count);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> file(data, data + size);
  fuzzing::WriteFile(fuzzing::WorkFolder() / "lumo.prg", file);
  const authoring::DirectoryView view = authoring::ReadDirectory(file);

  fuzzing::ScriptHost host;
  pc::Machine m(host, fuzzing::Config());
  lumo::Program p(m);
  Run run{m, p, host, file};

  for (const Loader& l : kLoaders) Load(run, view, l.name, l.chunk, l.reads);
  // The file's own first names, so that entries of any offset and size get read: whole, then
  // byte by byte past the end, where reads alternate between the last byte and nothing.
  for (size_t k = 0; k < view.records.size() && k < 3; ++k) {
    const std::string name = view.records[k].Name();
    if (Load(run, view, name, 0, 2)) Load(run, view, name, 1, 4);
  }
  return 0;
}
