// The issue file writer: stub, header words, directory, data; names; the atomic write.
#include "authoring/issue_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "support/support.h"

namespace {

using authoring::BuildIssue;
using authoring::IssueEntry;
using authoring::IssueLayout;

// Starts at the highest byte and shifts down, so the byte at `at` ends up lowest: 0x58 0x02 reads
// as 600. The callers must keep `at + bytes` inside the buffer, and at most four bytes fit the
// result.
uint32_t Le(const std::vector<uint8_t>& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | f[at + i];
  return v;
}

// Consecutive values from a seed, wrapping past 255, so data with another seed or shifted by a
// byte compares unequal.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i);
  return v;
}

TEST(BuildIssue, LaysOutStubDirectoryAndDataWithoutGaps) {
  std::vector<IssueEntry> entries = {{"fnt.fnt", Bytes(10, 1), {}},
                                     {"Ega.Pal", Bytes(48, 2), {}},
                                     {"EMPTY.DAT", {}, {}},
                                     {"LEKCJA2.TXT", Bytes(3, 3), {}}};
  std::vector<uint8_t> f = BuildIssue(entries);

  ASSERT_GE(f.size(), 6u);
  EXPECT_EQ(f[0], 'M');
  EXPECT_EQ(f[1], 'Z');
  // The words at 2 and 4 are the bytes used in the last 512-byte page and the page count. The
  // directory starts where the image they describe ends.
  int64_t d =
      authoring::ImageEnd(static_cast<uint16_t>(Le(f, 2, 2)), static_cast<uint16_t>(Le(f, 4, 2)));
  EXPECT_EQ(Le(f, d, 2), 3u);  // LastIndex
  const char* names[] = {"FNT.FNT", "EGA.PAL", "EMPTY.DAT", "LEKCJA2.TXT"};
  // Data begins after the two-byte LastIndex and four 21-byte records, 86 bytes past d.
  uint32_t at = static_cast<uint32_t>(d + 2 + 21 * 4);
  for (size_t k = 0; k < entries.size(); ++k) {
    // A record is a length byte, 12 name bytes, a four-byte offset at 13 and a four-byte size at
    // 17. The names come back in upper case although two were given otherwise.
    size_t r = d + 2 + 21 * k;
    std::string name(reinterpret_cast<const char*>(&f[r + 1]), f[r]);
    EXPECT_EQ(name, names[k]);
    for (size_t i = f[r]; i < 12; ++i) EXPECT_EQ(f[r + 1 + i], 0) << names[k];
    EXPECT_EQ(Le(f, r + 13, 4), at) << names[k];
    EXPECT_EQ(Le(f, r + 17, 4), entries[k].data.size()) << names[k];
    // For EMPTY.DAT the range is empty and this holds trivially; its offset is still the running
    // position, the same one LEKCJA2.TXT gets.
    EXPECT_TRUE(std::equal(entries[k].data.begin(), entries[k].data.end(), f.begin() + at));
    at += static_cast<uint32_t>(entries[k].data.size());
  }
  EXPECT_EQ(at, f.size());  // the last entry ends the file
}

TEST(BuildIssue, OwnStubIsAValidMzImageThatEndsWhereTheDirectoryStarts) {
  std::vector<uint8_t> f = BuildIssue({{"A.DAT", Bytes(5, 0), {}}});
  // The word at 8 gives the header size in 16-byte paragraphs.
  uint32_t headerBytes = Le(f, 8, 2) * 16;
  int64_t d =
      authoring::ImageEnd(static_cast<uint16_t>(Le(f, 2, 2)), static_cast<uint16_t>(Le(f, 4, 2)));
  EXPECT_EQ(Le(f, 6, 2), 0u);  // no relocations
  EXPECT_GT(d, headerBytes);
  // IP is in bytes and CS in paragraphs, both counted from the end of the header, hence the header
  // size in the sum below.
  uint32_t ip = Le(f, 0x14, 2), cs = Le(f, 0x16, 2);
  EXPECT_LT(headerBytes + cs * 16 + ip, d);  // the entry point lies in the image
  std::string image(f.begin() + headerBytes, f.begin() + d);
  EXPECT_NE(image.find("lumo issue"), std::string::npos);
  EXPECT_EQ(image.back(), '$');  // the note ends where the image ends
}

TEST(BuildIssue, PlacesTheDirectoryAtAChosenPosition) {
  // The page count rounds up and a full last page is written as 0: 17600 is 34 * 512 + 192, so 35
  // pages with 192 in the last, while 1536 is exactly three pages.
  struct Case {
    uint32_t d;
    uint16_t lastPage, pages;
  } cases[] = {{17600, 192, 35}, {1536, 0, 3}, {512, 0, 1}, {600, 88, 2}};
  for (const Case& c : cases) {
    std::vector<uint8_t> f =
        BuildIssue({{"A.DAT", Bytes(5, 0), {}}}, {.stub = {}, .directoryAt = c.d});
    EXPECT_EQ(Le(f, 2, 2), c.lastPage) << c.d;
    EXPECT_EQ(Le(f, 4, 2), c.pages) << c.d;
    EXPECT_EQ(Le(f, c.d, 2), 0u) << c.d;
    // The only record's offset field points just past the directory, 23 bytes after its start.
    EXPECT_EQ(Le(f, c.d + 2 + 13, 4), c.d + 2 + 21) << c.d;
  }
  // The header words read in the test above reach to offset 0x17, so a directory at 20 would
  // overlap them.
  EXPECT_THROW(BuildIssue({{"A.DAT", {}, {}}}, {.stub = {}, .directoryAt = 20}),
               std::runtime_error);
}

TEST(BuildIssue, TakesAGivenStubAsItsHeaderDescribesIt) {
  std::vector<uint8_t> stub(100, 0x90);
  stub[0] = 'M';
  stub[1] = 'Z';
  stub[2] = 88;  // 600 bytes: two pages, 88 in the last
  stub[3] = 0;
  stub[4] = 2;
  stub[5] = 0;
  std::vector<uint8_t> f = BuildIssue({{"A.DAT", {}, {}}}, {.stub = stub, .directoryAt = {}});
  EXPECT_TRUE(std::equal(stub.begin(), stub.end(), f.begin()));
  for (size_t i = stub.size(); i < 600; ++i) ASSERT_EQ(f[i], 0) << i;  // padded to the image end
  // The entry is empty, so the file is the padded image, LastIndex and one record.
  EXPECT_EQ(f.size(), 600u + 2 + 21);

  // The header still promises 600 bytes, so 700 bytes of stub would run into the directory.
  std::vector<uint8_t> longer = stub;
  longer.resize(700, 0x90);
  EXPECT_THROW(BuildIssue({{"A.DAT", {}, {}}}, {.stub = longer, .directoryAt = {}}),
               std::runtime_error);
  std::vector<uint8_t> notMz = stub;
  notMz[0] = 'X';
  EXPECT_THROW(BuildIssue({{"A.DAT", {}, {}}}, {.stub = notMz, .directoryAt = {}}),
               std::runtime_error);

  // With a chosen position the header words are rewritten, the rest of the stub kept.
  f = BuildIssue({{"A.DAT", {}, {}}}, {.stub = longer, .directoryAt = 1024});
  EXPECT_EQ(Le(f, 2, 2), 0u);
  EXPECT_EQ(Le(f, 4, 2), 2u);
  // Bytes 2 to 5 hold the rewritten words, so the comparison starts at 6. The 700-byte stub that
  // was refused above fits below 1024.
  EXPECT_TRUE(std::equal(longer.begin() + 6, longer.end(), f.begin() + 6));
}

TEST(BuildIssue, ChecksEightDotThreeNames) {
  // A base of one to eight characters, then optionally a dot and an extension of one to three.
  // Lower case passes because it is stored in upper case; spaces, slashes and bytes beyond ASCII
  // do not.
  struct Case {
    const char* name;
    bool ok;
  } cases[] = {
      {"fnt.fnt", true},  {"ART_FEST.TXT", true}, {"A-B", true},
      {"NOEXT", true},    {"12345678.123", true}, {"", false},
      {".TXT", false},    {"A.", false},          {"123456789.TXT", false},
      {"A.TEXT", false},  {"A.B.C", false},       {"A B.TXT", false},
      {"a/b.txt", false}, {"\xA5.TXT", false},
  };
  for (const Case& c : cases) {
    bool built = true;
    try {
      BuildIssue({{c.name, {}, {}}});
    } catch (const std::runtime_error&) {
      built = false;
    }
    EXPECT_EQ(built, c.ok) << c.name;
  }
  // Unchecked names are stored byte for byte, but still fit the record.
  std::vector<uint8_t> f =
      BuildIssue({{"low.txt", {}, {}}}, {.stub = {}, .directoryAt = 512, .checkNames = false});
  // 512 plus two bytes of LastIndex and the length byte puts the name at 515.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[515]), 7), "low.txt");
  // This name has 13 characters, one more than the name field holds, so turning the checks off
  // does not admit it.
  EXPECT_THROW(
      BuildIssue({{"thirteen.char", {}, {}}}, {.stub = {}, .directoryAt = {}, .checkNames = false}),
      std::runtime_error);
  EXPECT_THROW(BuildIssue({}), std::runtime_error);
}

TEST(BuildIssue, KeepsGivenNameBytes) {
  // The bytes after the seven-letter name are arbitrary on purpose: all twelve must reach the
  // record unchanged, while the length byte still counts only the name.
  std::array<uint8_t, 12> bytes = {'E', 'G', 'A', '.', 'P', 'A', 'L', 'X', 0xFF, 1, 2, 3};
  std::vector<uint8_t> f = BuildIssue({{"ega.pal", {}, bytes}}, {.stub = {}, .directoryAt = 512});
  EXPECT_EQ(f[514], 7);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), f.begin() + 515));
  // The given bytes now spell FGA.PAL, which contradicts the entry's name.
  bytes[0] = 'F';
  EXPECT_THROW(BuildIssue({{"ega.pal", {}, bytes}}), std::runtime_error);
}

TEST(WriteFileAtomically, ReplacesTheFileAndLeavesNothingElse) {
  testing_support::TempDir dir;
  authoring::WriteFileAtomically(dir / "lumo.prg", {1, 2, 3});
  authoring::WriteFileAtomically(dir / "lumo.prg", {4, 5});
  EXPECT_EQ(testing_support::ReadBytes(dir / "lumo.prg"), (std::vector<uint8_t>{4, 5}));
  auto listing = std::filesystem::directory_iterator(dir.path());
  // A single directory entry shows that no temporary file stays behind after either write.
  EXPECT_EQ(std::distance(begin(listing), end(listing)), 1);
  EXPECT_THROW(authoring::WriteFileAtomically(dir / "missing" / "lumo.prg", {1}),
               std::runtime_error);
}

}  // namespace
