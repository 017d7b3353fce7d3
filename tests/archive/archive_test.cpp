// The archive reader from outside: lookups, the fatal stops and the chunked reads, on issue files
// made by the writer in a temporary folder.
#include "archive/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "authoring/issue_writer.h"
#include "display/adapter.h"
#include "input/keyboard.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "runtime/runtime.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using authoring::IssueEntry;
using authoring::IssueLayout;
using testing_support::TempDir;
using testing_support::TestHost;

// Fill value for memory a read must leave alone. Reads::Read writes it over the whole region
// first, so a byte that no longer holds it has been written to.
constexpr uint8_t kUntouched = 0xCC;

// The members are initialised in the order they are declared, whatever the constructor lists:
// `dir` before the machine, whose configuration takes its path, `host` before the machine that
// refers to it, and the machine before the program. Config is static because it runs while the Rig
// is still being built.
struct Rig {
  Rig() : m(host, Config(dir)), p(m) {}
  static pc::MachineConfig Config(const TempDir& d) {
    pc::MachineConfig c;
    c.dir = d.path();
    return c;
  }
  // Keeps the issue's bytes in `file` as well as on disk, so that a test can damage the copy and
  // put it back with Save. Editing `file` alone changes nothing the reader sees.
  std::vector<uint8_t> Issue(const std::vector<IssueEntry>& entries,
                             const IssueLayout& layout = {}) {
    file = authoring::BuildIssue(entries, layout);
    Save();
    return file;
  }
  void Save() { testing_support::WriteBytes(dir / "lumo.prg", file); }
  // Offset of directory record k, from the header words the writer put there.
  size_t RecordAt(size_t k) const {
    // The header gives a length in 512-byte pages and the bytes used in the last one, where 0
    // means a full page. With 35 pages and 192 bytes that is 34 * 512 + 192 = 17600; with 3 pages
    // and 0 it is 3 * 512 = 1536.
    uint32_t last = file[2] | file[3] << 8, pages = file[4] | file[5] << 8;
    uint32_t d = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
    // The directory opens with the two-byte LastIndex. Each 21-byte record after it is a length
    // byte, 12 name bytes, Offset at 13 and Size at 17, both four bytes, low byte first.
    return d + 2 + 21 * k;
  }
  // Stores `v` low byte first, as Le32 reads it. The shift is done on the unsigned value, so
  // negative offsets and sizes keep their bit pattern.
  void Patch32(size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i)
      file[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
  }

  TempDir dir;
  TestHost host;
  pc::Machine m;
  lumo::Program p;
  std::vector<uint8_t> file;
};

// Runs f; the exit code if the program ended, -1 if it returned.
int EndCode(const std::function<void()>& f) {
  try {
    f();
  } catch (const pc::ProgramEnd& e) {
    EXPECT_EQ(e.reason, pc::EndReason::Exit);
    return e.code;
  }
  return -1;
}

// Without the i / 256 term the bytes would repeat every 256, since 256 * 7 is 0 in a byte, and a
// read misplaced by 256 would go unnoticed. With seed 5, byte 0 is 5 and byte 256 is 6.
std::vector<uint8_t> Pattern(size_t n, int seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + seed + i / 256);
  return v;
}

IssueEntry Entry(std::string name, std::vector<uint8_t> data) {
  return {std::move(name), std::move(data), {}};
}

int32_t Le32(const std::vector<uint8_t>& f, size_t at) {
  // The top byte is widened to unsigned before its shift: a byte of 0x80 or more moved up by 24
  // does not fit in a signed int.
  return static_cast<int32_t>(f[at] | f[at + 1] << 8 | f[at + 2] << 16 | uint32_t{f[at + 3]} << 24);
}

// The three places cover a full last page, a partly used one and a page holding a single byte: 513
// is one whole page and 1 byte, so the words are 1 and 2.
TEST(OpenEntry, FindsTheDirectoryWhereTheHeaderWordsPlaceIt) {
  struct Case {
    uint32_t directoryAt;
    uint16_t lastPageWord, pageWord;
  } cases[] = {{1536, 0, 3}, {17600, 192, 35}, {513, 1, 2}};
  for (const Case& c : cases) {
    Rig r;
    r.Issue({Entry("EGA.PAL", Pattern(48, 1)), Entry("FNT.FNT", Pattern(16, 2))},
            {.stub = {}, .directoryAt = c.directoryAt});
    EXPECT_EQ(r.file[2] | r.file[3] << 8, c.lastPageWord) << c.directoryAt;
    EXPECT_EQ(r.file[4] | r.file[5] << 8, c.pageWord) << c.directoryAt;
    lumo::ArchiveEntry e;
    EXPECT_EQ(lumo::OpenEntry(r.p, e, "fnt.fnt", "lumo.prg"), 1);
    // Entry data follows the directory in order, so the second entry lies behind LastIndex, two
    // records and the 48 bytes of the first: 1536 + 2 + 42 + 48 = 1628.
    EXPECT_EQ(e.Offset, static_cast<int32_t>(c.directoryAt + 2 + 2 * 21 + 48)) << c.directoryAt;
    EXPECT_EQ(e.Size, 16);
  }
}

TEST(OpenEntry, FillsTheEntryFromTheFirstMatchingRecord) {
  Rig r;
  r.Issue({Entry("ARTSPIS.DAT", Pattern(39, 0)), Entry("EGA.PAL", Pattern(48, 1)),
           Entry("EGA.PAL", Pattern(7, 2))});
  lumo::ArchiveEntry e;
  // A stale value, so that the 0 expected below can only come from OpenEntry resetting it.
  e.Position = 77;
  lumo::OpenEntry(r.p, e, "ega.pal", "Lumo.prg");
  EXPECT_EQ(e.ArchiveName.View(), "LUMO.PRG");
  EXPECT_EQ(e.Offset, Le32(r.file, r.RecordAt(1) + 13));
  EXPECT_EQ(e.Size, 48);
  EXPECT_EQ(e.Position, 0);
  // Asking for the size must not move Position, hence the second check of it after this call.
  EXPECT_EQ(lumo::EntrySize(e), 48);
  EXPECT_EQ(e.Position, 0);
  EXPECT_EQ(r.m.dos().OpenFiles(), 0);
}

TEST(OpenEntry, ComparesUpperCasedWantedNamesWithStoredNamesAsTheyAre) {
  // Lower-case stored names can only come from a writer told not to check names.
  Rig r;
  r.Issue({Entry("FNT.FNT", Pattern(4, 0)), Entry("low.txt", Pattern(5, 0)),
           Entry("ABCDEFGH.TXT", Pattern(6, 0)), Entry("DUP.DAT", Pattern(7, 0)),
           Entry("DUP.DAT", Pattern(8, 0))},
          {.stub = {}, .directoryAt = {}, .checkNames = false});
  // The wanted name is neither trimmed nor cut to the 12 characters a record holds: a trailing
  // space or a 13th letter makes it a different name. Of the two DUP.DAT records the first, with 7
  // bytes, is the one found.
  struct Case {
    std::string wanted;
    int32_t size;  // 0: not found
  } cases[] = {
      {"fnt.fnt", 4},
      {"FNT.FNT", 4},
      {"Fnt.fNt", 4},
      {"fnt.fn", 0},
      {"fnt.fnt ", 0},
      {"low.txt", 0},
      {"LOW.TXT", 0},
      {"abcdefgh.txt", 6},
      {"abcdefgh.txtx", 0},
      {"abcdefgh.tx", 0},
      {"dup.dat", 7},
      {"", 0},
      {std::string(255, 'a'), 0},
  };
  for (const Case& c : cases) {
    lumo::ArchiveEntry e;
    int code = EndCode([&] { lumo::OpenEntry(r.p, e, c.wanted, "lumo.prg"); });
    if (c.size) {
      EXPECT_EQ(code, -1) << c.wanted;
      EXPECT_EQ(e.Size, c.size) << c.wanted;
    } else {
      EXPECT_EQ(code, 0) << c.wanted;
      EXPECT_EQ(r.host.out, "Plik nie istnieje na dysku\r\n\a\r\n") << c.wanted;
    }
    // One Rig serves all the cases, so the output has to be emptied or the next message would be
    // compared together with this one.
    r.host.out.clear();
  }
}

// LastIndex is the number of records less one: two entries store 1. Record 1 is still in the file
// after the patch, so only the count can keep it from being found.
TEST(OpenEntry, ExaminesOnlyLastIndexPlusOneRecords) {
  Rig r;
  r.Issue({Entry("A.DAT", Pattern(3, 0)), Entry("B.DAT", Pattern(4, 0))});
  r.file[r.RecordAt(0) - 2] = 0;  // LastIndex 1 -> 0: record 1 is no longer in the directory
  r.Save();
  lumo::ArchiveEntry e;
  EXPECT_EQ(EndCode([&] { lumo::OpenEntry(r.p, e, "a.dat", "lumo.prg"); }), -1);
  EXPECT_EQ(EndCode([&] { lumo::OpenEntry(r.p, e, "b.dat", "lumo.prg"); }), 0);
}

TEST(OpenEntry, RecordWithNameLengthOver12NeverMatches) {
  // The record's length byte says 13; its 13th "character" is the low byte of its Offset. Place
  // the directory so that byte is a letter the wanted name can carry through upper-casing.
  std::vector<IssueEntry> entries = {Entry("LONGNAME.TXT", Pattern(5, 0))};
  Rig probe;
  probe.Issue(entries);
  int32_t offset = Le32(probe.file, probe.RecordAt(0) + 13);
  uint32_t d = static_cast<uint32_t>(probe.RecordAt(0) - 2);
  // Moving the directory moves the data behind it by the same amount, so the shift is added to
  // Offset's low byte. The cast wraps at 256: a low byte of 0x60 gives 0xF1, and 0x60 + 0xF1 =
  // 0x151 ends in 0x51, the letter Q.
  uint32_t shift = static_cast<uint8_t>('Q' - (offset & 0xFF));

  Rig r;
  r.Issue(entries, {.stub = {}, .directoryAt = d + shift});
  ASSERT_EQ(r.file[r.RecordAt(0) + 13], 'Q');
  r.file[r.RecordAt(0)] = 13;
  r.Save();
  lumo::ArchiveEntry e;
  EXPECT_EQ(EndCode([&] { lumo::OpenEntry(r.p, e, "longname.txtQ", "lumo.prg"); }), 0);
  // The 12 letters alone do not match either, because the stored length says 13.
  EXPECT_EQ(EndCode([&] { lumo::OpenEntry(r.p, e, "longname.txt", "lumo.prg"); }), 0);
}

TEST(ArchiveFailure, TextModeMessageBellLineExitCodeZero) {
  const std::string kNoArchive = "Dysk wirtualny nie istnieje\r\n\a\r\n";
  const std::string kNoEntry = "Plik nie istnieje na dysku\r\n\a\r\n";
  std::vector<uint8_t> good = authoring::BuildIssue({Entry("A.DAT", Pattern(10, 0))});
  auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + n); };
  std::vector<uint8_t> negative = good;  // no pages but a partial last page: D before the file
  negative[4] = negative[5] = 0;
  std::vector<uint8_t> huge = good;  // LastIndex far beyond the records the file holds
  // Counts back from the end of the file: 10 bytes of data, the one record of 21 and the two bytes
  // of LastIndex. The cuts below are measured from here.
  size_t d = good.size() - 10 - 21 - 2;
  huge[d] = huge[d + 1] = 0xFF;
  struct Case {
    const char* what;
    bool present;
    std::vector<uint8_t> file;
    std::string wanted;
    std::string out;
  } cases[] = {
      {"no program file", false, {}, "a.dat", kNoArchive},
      {"no such entry", true, good, "b.dat", kNoEntry},
      {"file shorter than its header", true, cut(3), "a.dat", kNoEntry},
      {"empty file, empty name", true, {}, "", kNoEntry},
      {"directory beyond the file", true, cut(d), "a.dat", kNoEntry},
      {"record cut short", true, cut(d + 2 + 20), "a.dat", kNoEntry},
      {"no record, empty name", true, cut(d + 2), "", kNoEntry},
      {"directory before the file", true, negative, "a.dat", kNoEntry},
      {"LastIndex beyond the file", true, huge, "b.dat", kNoEntry},
  };
  for (Case& c : cases) {
    Rig r;
    // With `present` false nothing is saved and the folder has no program file, which gives the
    // other message. An empty file still counts as present.
    if (c.present) {
      r.file = c.file;
      r.Save();
    }
    // Starts in a graphics mode, so that finding mode 3 afterwards shows the failure path switched
    // to text.
    lumo::SetVideoMode(r.p, 0x10);
    lumo::ArchiveEntry e;
    EXPECT_EQ(EndCode([&] { lumo::OpenEntry(r.p, e, c.wanted, "lumo.prg"); }), 0) << c.what;
    EXPECT_EQ(r.host.out, c.out) << c.what;
    EXPECT_EQ(r.m.videoBios().Mode(), 0x03) << c.what;
    EXPECT_EQ(r.m.dos().OpenFiles(), 0) << c.what;
  }
}

// Start-up's changes of the machine come back undone, the last first: music, keyboard vector,
// then text mode for the message.
TEST(ArchiveFailure, RunsTheExitStepsTheLastRegisteredFirst) {
  Rig r;
  // Interrupt 9, the keyboard's, has its vector at 4 * 9 = 0x24. It is read before
  // InstallKeyboardHandler replaces it.
  const uint16_t biosVector = r.m.Peek16(0, 0x24);
  lumo::SetVideoMode(r.p, 0x13);
  lumo::InstallKeyboardHandler(r.p);
  lumo::MusicPlay(r.p);
  std::vector<std::pair<uint8_t, uint16_t>> calls;
  uint16_t vectorAtModeSet = 0;
  // Set only after the set-up calls, so that `calls` begins with the first interrupt of the exit
  // path. Sampling the vector at interrupt 0x10 proves the keyboard was given back before the mode
  // change, not merely by the end.
  r.m.trace = [&](uint64_t, uint8_t vector, uint16_t ax) {
    calls.emplace_back(vector, ax);
    if (vector == 0x10) vectorAtModeSet = r.m.Peek16(0, 0x24);
  };
  EXPECT_EQ(EndCode([&] { lumo::ArchiveFailure(r.p, 253); }), 0);
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], std::make_pair(pc::music_call::kVector, uint16_t{0x0200}));
  EXPECT_EQ(calls[1], std::make_pair(uint8_t{0x10}, uint16_t{0x0003}));
  EXPECT_EQ(vectorAtModeSet, biosVector);
  EXPECT_EQ(r.m.videoBios().Mode(), 0x03);
}

TEST(UpperCaseName, GoesThroughTheCountryCapitaliseService) {
  Rig r;
  lumo::CountedString<255> text;
  // The longest counted string, holding each byte value from 1 to 255 once, so the whole upper
  // half of the code page is compared too.
  text.length = 255;
  for (int i = 0; i < 255; ++i) text.chars[i] = static_cast<uint8_t>(i + 1);
  lumo::CountedString<255> up = lumo::UpperCaseName(r.p, text);
  ASSERT_EQ(up.length, 255);
  for (int i = 0; i < 255; ++i)
    EXPECT_EQ(up.chars[i], pc::Dos::UpperCase852(static_cast<uint8_t>(i + 1)));
  text.length = 0;
  EXPECT_EQ(lumo::UpperCaseName(r.p, text).length, 0);
}

// Reads of one entry that lies between two others, into conventional memory with guard bytes
// before the buffer and a region after it larger than any read.
struct Reads {
  explicit Reads(std::vector<uint8_t> data, std::vector<uint8_t> file = {})
      : data(std::move(data)) {
    // `this->data` is needed: the parameter of the same name has already been moved from. The
    // neighbours are filled with 0xEE so that a read straying outside the entry brings in foreign
    // bytes.
    r.Issue({Entry("BEFORE.DAT", std::vector<uint8_t>(300, 0xEE)), Entry("E.DAT", this->data),
             Entry("AFTER.DAT", std::vector<uint8_t>(300, 0xEE))});
    // A damaged file has to be in place before OpenEntry, which copies the record's Offset and
    // Size into `e`.
    if (!file.empty()) {
      r.file = std::move(file);
      r.Save();
    }
    lumo::OpenEntry(r.p, e, "e.dat", "lumo.prg");
  }
  // One read; checks the delivered bytes against the entry and that nothing else changed.
  int32_t Read(int32_t count, int32_t expectDelivered) {
    uint8_t* mem = r.m.Mem(kRegion);
    std::memset(mem, kUntouched, kRegionBytes);
    // Taken before the call, which moves Position.
    int32_t from = e.Position;
    int32_t got = lumo::ReadEntry(r.p, e, kBuffer, count);
    for (int i = 0; i < kGuard; ++i) EXPECT_EQ(mem[i], kUntouched) << "guard before, byte " << i;
    for (int32_t i = 0; i < expectDelivered; ++i)
      if (mem[kGuard + i] != data[from + i]) {
        ADD_FAILURE() << "byte " << i << " of a read from " << from;
        break;
      }
    for (size_t i = kGuard + expectDelivered; i < kRegionBytes; ++i)
      if (mem[i] != kUntouched) {
        ADD_FAILURE() << "byte " << i - kGuard << " past the " << expectDelivered
                      << " delivered changed";
        break;
      }
    EXPECT_EQ(r.m.dos().OpenFiles(), 0);
    return got;
  }
  static constexpr int kGuard = 16;
  // The segments are one paragraph apart, so the buffer starts 16 bytes into the region, just
  // behind the guard. The region's 0x11000 bytes leave 69616 from the buffer on, more than the
  // largest read of 65535.
  static constexpr pc::FarPtr kRegion{0x3000, 0}, kBuffer{0x3001, 0};
  static constexpr size_t kRegionBytes = 0x11000;
  std::vector<uint8_t> data;
  Rig r;
  lumo::ArchiveEntry e;
};

// A count larger than the rest returns the rest and leaves Position on the last byte, not past it.
// For 1000 bytes in 512s: 512, then 488 with Position 999, then 1 again and again. When a read
// ends exactly at the end, the next returns 0 and steps back, so 1024 bytes give 512, 512, 0, 1. A
// count of 0 moves nothing.
TEST(ReadEntry, ChunkSequencesFollowTheEndOfEntryRule) {
  struct Step {
    int32_t count, result, position;
  };
  struct Case {
    const char* what;
    int32_t size;
    std::vector<Step> steps;
  };
  std::vector<Case> cases = {
      {"1000 in 512s",
       1000,
       {{512, 512, 512}, {512, 488, 999}, {512, 1, 999}, {512, 1, 999}, {7, 1, 999}}},
      {"1024 in 512s",
       1024,
       {{512, 512, 512}, {512, 512, 1024}, {512, 0, 1023}, {512, 1, 1023}, {512, 1, 1023}}},
      {"ones", 3, {{1, 1, 1}, {1, 1, 2}, {1, 1, 3}, {1, 0, 2}, {1, 1, 3}, {1, 0, 2}}},
      {"count 0", 10, {{0, 0, 0}, {4, 4, 4}, {0, 0, 4}, {20, 6, 9}, {0, 0, 9}, {5, 1, 9}}},
      {"rest exactly", 1000, {{1000, 1000, 1000}, {0, 0, 1000}, {1, 0, 999}, {2, 1, 999}}},
      {"whole entry of 65535", 65535, {{65535, 65535, 65535}, {65535, 0, 65534}}},
      {"empty entry", 0, {{10, 0, 0}, {10, 0, 0}, {0, 0, 0}}},
  };
  // 80 * 884 = 70720, so Position passes 65535 on the way and has to be kept in more than 16 bits.
  Case szp{"70720 in 884s", 70720, {}};
  for (int i = 1; i <= 80; ++i) szp.steps.push_back({884, 884, 884 * i});
  szp.steps.push_back({884, 0, 70719});
  szp.steps.push_back({884, 1, 70719});
  cases.push_back(szp);

  for (const Case& c : cases) {
    Reads t(Pattern(static_cast<size_t>(c.size), 5));
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      // A read returning 1 after the end delivers the entry's last byte.
      EXPECT_EQ(t.Read(s.count, s.result), s.result) << c.what << ", read " << i;
      EXPECT_EQ(t.e.Position, s.position) << c.what << ", read " << i;
    }
  }
}

// Result and Position follow from the record's Size, not from what the file yields. With 40 of 100
// bytes left, a read of 64 returns 64 but delivers 40, and the next returns 36 and delivers none.
TEST(ReadEntry, DamagedEntriesDeliverWhatTheFileHoldsAndTouchNothingElse) {
  struct Step {
    int32_t count, result, delivered, position;
  };
  struct Case {
    const char* what;
    int32_t offsetDelta;  // added to the record's Offset
    int32_t size;         // the record's Size
    size_t keep;          // bytes of the entry left in the file (from its start)
    std::vector<Step> steps;
  } cases[] = {
      {"data past the end", 0, 100, 40, {{64, 64, 40, 64}, {64, 36, 0, 99}, {64, 1, 0, 99}}},
      {"offset beyond the file", 1 << 20, 100, 100, {{64, 64, 0, 64}, {64, 36, 0, 99}}},
      {"negative offset", -(1 << 30), 100, 100, {{64, 64, 0, 64}, {64, 36, 0, 99}}},
      {"negative size", 0, -5, 100, {{10, 0, 0, 0}, {10, 0, 0, 0}}},
      {"negative count", 0, 100, 100, {{-1, 0, 0, 0}, {10, 10, 10, 10}, {-70000, 0, 0, 10}}},
  };
  for (const Case& c : cases) {
    Rig probe;
    std::vector<uint8_t> data = Pattern(100, 9);
    probe.Issue({Entry("BEFORE.DAT", std::vector<uint8_t>(300, 0xEE)), Entry("E.DAT", data),
                 Entry("AFTER.DAT", std::vector<uint8_t>(300, 0xEE))});
    size_t record = probe.RecordAt(1);
    int32_t offset = Le32(probe.file, record + 13);
    probe.Patch32(record + 13, offset + c.offsetDelta);
    probe.Patch32(record + 17, c.size);
    // Cuts from the entry's true offset, not the patched one, and also drops the entry after it.
    // The minimum keeps resize from lengthening the file.
    probe.file.resize(std::min(probe.file.size(), static_cast<size_t>(offset) + c.keep));
    Reads t(data, probe.file);
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(t.Read(s.count, s.delivered), s.result) << c.what << ", read " << i;
      EXPECT_EQ(t.e.Position, s.position) << c.what << ", read " << i;
    }
  }
}

TEST(ReadEntry, OpensTheFileAnewOnEveryRead) {
  Reads t(Pattern(100, 3));
  EXPECT_EQ(t.Read(10, 10), 10);
  std::filesystem::remove(t.r.dir / "lumo.prg");
  // The open is not examined: nothing is delivered, the count and Position follow the rule.
  EXPECT_EQ(t.Read(10, 0), 10);
  EXPECT_EQ(t.e.Position, 20);
  t.r.Save();
  // Delivers bytes 20 to 29: the ten that were asked for while the file was gone are skipped, not
  // retried.
  EXPECT_EQ(t.Read(10, 10), 10);

  // ArchiveName keeps 12 characters: a longer archive name opens once, then never again.
  testing_support::WriteBytes(t.r.dir / "longername.prg", t.r.file);
  lumo::ArchiveEntry e;
  lumo::OpenEntry(t.r.p, e, "e.dat", "longername.prg");
  EXPECT_EQ(e.ArchiveName.View(), "LONGERNAME.P");
  // Hands the new entry to the helper, whose checks still hold since both archives have the same
  // bytes. ReadEntry now looks for LONGERNAME.P, which is not in the folder, and delivers nothing.
  t.e = e;
  EXPECT_EQ(t.Read(10, 0), 10);
}

}  // namespace
