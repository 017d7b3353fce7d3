// The input log's file: what it holds comes back as written; a log cut short in its last record
// loses only that record; anything else that is not a whole log of this format is refused with
// one line.
#include "session/log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "session/store.h"
#include "support/support.h"

namespace {
namespace fs = std::filesystem;
using namespace session;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;

// The two file hashes are marked at opposite ends, byte 0 and byte 31, so a field written short or
// at the wrong offset shows up. The start time needs more than 53 bits, so any detour through a
// double would lose its last digits.
LogHeader Header() {
  LogHeader h;
  h.files.prg[0] = 1;
  h.files.music[31] = 9;
  h.files.present = 5;
  h.startUnixNs = 1'700'000'000'123'456'789ull;
  return h;
}

// One record of each kind, in the order the tests index them. Key and mouse share the time 5 s on
// purpose: equal times must be accepted, and only a time that goes back is refused.
std::vector<LogRecord> Records() {
  LogRecord key, mouse, pos;
  key.kind = LogRecord::Kind::Key;
  key.ns = 5'000'000'000ull;
  key.input.byte = 0xE0;
  mouse.kind = LogRecord::Kind::Mouse;
  mouse.ns = 5'000'000'000ull;
  // 639 does not fit in one byte and -3 needs its sign kept.
  mouse.input = {true, 0, 639, -3, 2};
  pos.kind = LogRecord::Kind::Position;
  pos.ns = 7'000'000'000ull;
  pos.position = {2, 118, 4, 0};
  return {key, mouse, pos};
}

// The expected file is put together from the encoders alone, without LogWriter, so comparing a
// written file with it tests the writer: header first, then the records with nothing in between.
std::vector<uint8_t> Bytes() {
  std::vector<uint8_t> b = EncodeHeader(Header());
  for (const LogRecord& r : Records()) {
    auto e = EncodeRecord(r);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

TEST(Log, WhatIsWrittenComesBack) {
  TempDir dir;
  {
    LogWriter w(dir / "a.log", Header());
    for (const LogRecord& r : Records()) w.Append(r);
  }
  EXPECT_EQ(ReadBytes(dir / "a.log"), Bytes());
  const Log log = ReadLog(dir / "a.log");
  EXPECT_EQ(log.header.files, Header().files);
  EXPECT_EQ(log.header.startUnixNs, Header().startUnixNs);
  ASSERT_EQ(log.records.size(), 3u);
  EXPECT_EQ(log.records[0].input.byte, 0xE0);
  EXPECT_EQ(log.records[1].input.x, 639);
  EXPECT_EQ(log.records[1].input.y, -3);
  EXPECT_EQ(log.records[1].input.buttons, 2);
  EXPECT_EQ(log.records[2].position.a, 118);
  EXPECT_EQ(log.records[2].ns, 7'000'000'000ull);
  EXPECT_FALSE(log.tornTail);
}

TEST(Log, ATornLastRecordIsDroppedAndTheLogGoesOnWithoutIt) {
  TempDir dir;
  std::vector<uint8_t> b = Bytes();
  // The third record loses its last 5 bytes, while the header and two records stay whole.
  b.resize(b.size() - 5);
  WriteBytes(dir / "a.log", b);
  Log log = ReadLog(dir / "a.log");
  EXPECT_TRUE(log.tornTail);
  ASSERT_EQ(log.records.size(), 2u);
  EXPECT_EQ(log.validBytes, kHeaderBytes + 2 * kRecordBytes);
  {
    // The comparison below holds only if the torn bytes are gone: appended after them, the new
    // record would leave the file too long.
    LogWriter w(dir / "a.log", log.validBytes);  // goes on where the whole records end
    w.Append(Records()[2]);
  }
  EXPECT_EQ(ReadBytes(dir / "a.log"), Bytes());
}

TEST(Log, WhatIsNotAWholeLogIsRefusedWithOneLine) {
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* says;
  };
  // Each case spoils a fresh copy of the good log and names a piece of the message it must get.
  // Records are counted from 1 there: kHeaderBytes + kRecordBytes + 13 skips the header and one
  // record, so it hits record 2. A full-length last record with a flipped bit is refused, not
  // dropped as a torn one is.
  const Case cases[] = {
      {"empty", [](auto& b) { b.clear(); }, "empty"},
      {"foreign",
       [](auto& b) {
         // Ten bytes are fewer than the 100 of the next case, yet the message must be about the
         // format and not the length.
         b.assign({0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
       },
       "not a session log"},
      {"cut in its header", [](auto& b) { b.resize(100); }, "cut short"},
      {"a bit flipped in the header", [](auto& b) { b[40] ^= 0x10; }, "header"},
      {"a bit flipped in a record", [](auto& b) { b[kHeaderBytes + kRecordBytes + 13] ^= 1; },
       "record 2"},
      {"a bit flipped in a record's check", [](auto& b) { b.back() ^= 0x80; }, "record 3"},
      {"another version",
       [](auto& b) {
         // Encoding the header anew keeps it consistent, so the version is what gets refused and
         // not a damaged header.
         LogHeader h = Header();
         h.version = 7;
         auto e = EncodeHeader(h);
         std::copy(e.begin(), e.end(), b.begin());
       },
       "version"},
      {"time going back",
       [](auto& b) {
         // A well-formed fourth record at 1 ns, after one at 7 s: only its time is wrong.
         LogRecord r = Records()[0];
         r.ns = 1;
         auto e = EncodeRecord(r);
         b.insert(b.end(), e.begin(), e.end());
       },
       "record 4"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Bytes();
    c.spoil(b);
    try {
      ParseLog(b);
      ADD_FAILURE() << c.name << ": taken";
    } catch (const LogError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(c.says), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << c.name;
    }
  }
}

TEST(Log, AFifoAnOversizedFileAndAFolderAreRefusedWithoutReadingThem) {
  TempDir dir;
  // Nobody writes to this FIFO, so a plain blocking open for reading would hang the test.
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  WriteBytes(dir / "big", Bytes());
  // One byte over the limit. The file still begins with a good log, so its size is the reason to
  // refuse it.
  fs::resize_file(dir / "big", kMaxLogBytes + 1);  // sparse: nothing is written
  for (const char* name : {"fifo", "big", "."}) {
    EXPECT_THROW(ReadLog(dir / name), LogError) << name;
  }
  EXPECT_THROW(ReadLog(dir / "missing"), LogError);
}

TEST(LogClaim, TwoWindowsOnOneIssueGetTwoLogsAndAClosedOnesLogIsTakenAgain) {
  TempDir state, issue, other;
  // Held by pointer so that this claim can be ended midway while the second one is still held.
  auto first = std::make_unique<LogClaim>(state.path(), issue.path());
  LogClaim second(state.path(), issue.path()), elsewhere(state.path(), other.path());
  ASSERT_FALSE(first->path().empty());
  EXPECT_NE(first->path(), second.path());
  EXPECT_EQ(first->path().parent_path(), state.path());
  EXPECT_NE(elsewhere.path().filename().string().substr(0, 16),
            first->path().filename().string().substr(0, 16));
  // Copied because the claim is gone after the reset.
  const fs::path firstPath = first->path();
  first.reset();  // that window closed: the next one on the issue resumes its log
  LogClaim third(state.path(), issue.path());
  EXPECT_EQ(third.path(), firstPath);
}

}  // namespace
