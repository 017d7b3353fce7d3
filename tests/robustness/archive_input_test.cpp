// Entry reads on directory values at the ends of their ranges, from what fuzzing found: the
// results and Position follow the end-of-entry rule, and no byte outside the delivered ones is
// written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "runtime/program.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr pc::FarPtr kBuffer{0x3000, 0};
constexpr uint8_t kGuard = 0xA5;

TEST(ReadEntryOnOddRecords, ResultsAndPositionFollowTheRuleAtTheEndsOfTheRange) {
  constexpr int32_t kData = 1;  // the entry's own data offset, as written
  struct Case {
    int32_t offset, size;
    std::vector<int32_t> results;  // of three reads of 39 bytes
    std::vector<int32_t> positions;
  } cases[] = {
      // The most negative size: a short read, and Position 0, not Size - 1 (which overflows).
      {kData, kMin, {0, 0, 0}, {0, 0, 0}},
      {kData, -1, {0, 0, 0}, {0, 0, 0}},
      {kData, 0, {0, 0, 0}, {0, 0, 0}},
      {kData, 40, {39, 1, 1}, {39, 39, 39}},
      // Data before the start of the file or far beyond its end: nothing delivered, the rule
      // still counts.
      {kMin, 50, {39, 11, 1}, {39, 49, 49}},
      {-1, 39, {39, 0, 1}, {39, 38, 38}},
      {kMax, kMax, {39, 39, 39}, {39, 78, 117}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.size));
    testing_support::TempDir dir;
    std::vector<uint8_t> file =
        authoring::BuildIssue({{"A.DAT", std::vector<uint8_t>(200, 7), std::nullopt}});
    const authoring::RecordView r = authoring::ReadDirectory(file).records.at(0);
    const size_t record = r.at;
    const int32_t offset = c.offset == kData ? r.offset : c.offset;
    for (int i = 0; i < 4; ++i) {
      file[record + 13 + i] = static_cast<uint8_t>(static_cast<uint32_t>(offset) >> (8 * i));
      file[record + 17 + i] = static_cast<uint8_t>(static_cast<uint32_t>(c.size) >> (8 * i));
    }
    testing_support::WriteBytes(dir / "lumo.prg", file);
    testing_support::TestHost host;
    pc::MachineConfig config;
    config.dir = dir.path();
    pc::Machine m(host, config);
    lumo::Program p(m);

    lumo::ArchiveEntry e;
    lumo::OpenEntry(p, e, "a.dat", "lumo.prg");
    ASSERT_EQ(e.Offset, offset);
    ASSERT_EQ(e.Size, c.size);
    for (size_t k = 0; k < 3; ++k) {
      std::memset(m.Mem(kBuffer), kGuard, 64);
      const int64_t start = int64_t{e.Offset} + e.Position;
      EXPECT_EQ(lumo::ReadEntry(p, e, kBuffer, 39), c.results[k]) << k;
      EXPECT_EQ(e.Position, c.positions[k]) << k;
      // Bytes come only from the file, and only as many as the result says. A read that starts
      // before the file's start reads nothing (DOS would seek near 4 GiB).
      for (int i = 0; i < 64; ++i) {
        const int64_t at = start + i;
        const bool fromFile =
            i < c.results[k] && start >= 0 && at < static_cast<int64_t>(file.size());
        EXPECT_EQ(m.Mem(kBuffer)[i], fromFile ? file[static_cast<size_t>(at)] : kGuard)
            << k << " byte " << i;
      }
    }
  }
}

}  // namespace
