// The manifest, the directory view, and lumo-issue's build and list verbs.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "support/support.h"

namespace {

using testing_support::RunTool;
using testing_support::TempDir;

// Runs f and hands back the message of what it throws, so a test can search it for a fragment. The
// fallback text holds none of the fragments sought here, so a call that unexpectedly succeeds
// fails the search and is printed with the case.
std::string Error(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(Manifest, ReadsEveryFormOfEntryAndWritesItBack) {
  const char* text = R"(
stub = "stub.exe"
directory_at = 17600
check_names = false

[[entry]]
name = "fnt.fnt"
file = "fonts/fnt.fnt"
name_bytes = "464E542E464E54 00 FF 00 00 01"

[[entry]]
name = "pomoc.txt"
source = "pomoc.md"
convert = "text"
options = { width = 38, title = "Pomoc", wrap = true, gamma = 0.5 }

[[entry]]
name = "EGA.PAL"
file = "ega.pal"
name_bytes = [69, 71, 65, 46, 80, 65, 76, 0, 0, 0, 0, 9]
)";
  // The files named in the text are not created by this test, and neither is /base: parsing must
  // succeed without opening them.
  authoring::Manifest m = authoring::ParseManifest(text, "/base");
  EXPECT_EQ(m.stub, "stub.exe");
  EXPECT_EQ(m.directoryAt, 17600u);
  EXPECT_FALSE(m.checkNames);
  ASSERT_EQ(m.entries.size(), 3u);
  EXPECT_EQ(m.entries[0].file, "fonts/fnt.fnt");
  // The hex form ignores the spaces between digits: seven bytes of name, then 00 FF 00 00 01, make
  // the 12 bytes of the field, including what stands after the name's end.
  EXPECT_EQ(m.entries[0].nameBytes,
            (std::array<uint8_t, 12>{'F', 'N', 'T', '.', 'F', 'N', 'T', 0, 0xFF, 0, 0, 1}));
  const authoring::ManifestEntry& p = m.entries[1];
  EXPECT_EQ(p.source, "pomoc.md");
  EXPECT_EQ(p.convert, "text");
  EXPECT_EQ(p.options.Int("width", 0), 38);
  EXPECT_EQ(p.options.String("title", ""), "Pomoc");
  EXPECT_TRUE(p.options.Bool("wrap", false));
  EXPECT_EQ(p.options.baseDir, "/base");
  // The default covers a missing option. An option that is there with another type, here a string
  // asked for as a number, throws instead.
  EXPECT_THROW(p.options.Int("title", 0), std::runtime_error);
  // The list form of name_bytes fills the same 12-byte field as the hex form, so its last number
  // is the last byte.
  EXPECT_EQ(m.entries[2].nameBytes->back(), 9);

  // The text written need not look like the text read, so the test compares the second writing
  // with the first: once formatted, a manifest must come through another parse and format
  // unchanged. The fields compared after it catch a value that both writings would drop.
  std::string written = authoring::FormatManifest(m);
  authoring::Manifest again = authoring::ParseManifest(written, "/base");
  EXPECT_EQ(authoring::FormatManifest(again), written);
  EXPECT_EQ(again.entries[1].options.values, p.options.values);
  EXPECT_EQ(again.entries[0].nameBytes, m.entries[0].nameBytes);
}

// The places are line:column, both counted from 1. An unknown key is reported where the key
// starts, a bad value where the value starts: in the name_bytes case the key, the equals sign and
// the spaces take 13 columns, so the message says 4:14.
TEST(Manifest, RefusesWhatItDoesNotUnderstandNamingThePlace) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"stubb = \"x\"\n[[entry]]\nname = \"A\"\nfile = \"a\"\n",
       "m.toml:1:1: the manifest has no key \"stubb\""},
      {"[[entry]]\nname = \"A\"\nfiel = \"a\"\n", "m.toml:3:1: an entry has no key \"fiel\""},
      {"[[entry]]\nfile = \"a\"\n", "an entry needs a name"},
      {"[[entry]]\nname = \"A\"\nfile = \"a\"\nsource = \"b\"\nconvert = \"c\"\n",
       "both a file and a source"},
      {"[[entry]]\nname = \"A\"\nsource = \"b\"\n", "needs a file, or a source and a convert kind"},
      {"[[entry]]\nname = \"A\"\nfile = \"a\"\noptions = { x = 1 }\n",
       "options belong to a converter"},
      {"[[entry]]\nname = \"A\"\nfile = \"a\"\nname_bytes = \"4142\"\n",
       "m.toml:4:14: name_bytes must be 24 hex digits"},
      {"[[entry]]\nname = \"A\"\nfile = \"a\"\nname_bytes = [1, 2]\n",
       "name_bytes must list 12 bytes"},
      {"directory_at = -1\n[[entry]]\nname = \"A\"\nfile = \"a\"\n",
       "directory_at must be a file position"},
      {"stub = \"x\"\n", "lists no entries"},
      {"[[entry]\nname = 1\n", "m.toml:1:"},
  };
  for (const Case& c : cases) {
    // The third argument is the file name the messages start with; no such file is read.
    std::string e = Error([&] { authoring::ParseManifest(c.text, ".", "m.toml"); });
    EXPECT_NE(e.find(c.message), std::string::npos) << c.text << "\n-> " << e;
  }
}

TEST(Manifest, BuildErrorsNameTheEntry) {
  TempDir dir;
  testing_support::WriteText(dir / "a.bin", "abc");
  struct Case {
    const char* text;
    // A string and not a char pointer, since the first message contains the temporary directory's
    // path, known only at run time.
    std::string message;
  } cases[] = {
      {"[[entry]]\nname = \"a.dat\"\nfile = \"a.bin\"\n[[entry]]\nname = \"b.dat\"\nfile = "
       "\"b.bin\"\n",
       "m.toml:4: entry 1 \"b.dat\": file \"" + (dir / "b.bin").string() +
           "\" is missing; did you mean a.bin?"},
      {"[[entry]]\nname = \"x.dat\"\nsource = \"a.bin\"\nconvert = \"no-such-kind\"\n",
       "entry 0 \"x.dat\": no converter of kind \"no-such-kind\""},
      {"stub = \"a.bin\"\n[[entry]]\nname = \"a.dat\"\nfile = \"a.bin\"\n",
       "the stub is not an MZ executable"},
      {"[[entry]]\nname = \"bad name\"\nfile = \"a.bin\"\n", "entry name \"BAD NAME\""},
  };
  for (const Case& c : cases) {
    // The cases share one manifest file, each overwriting the last, next to a.bin, which is the
    // near match the first message suggests.
    testing_support::WriteText(dir / "m.toml", c.text);
    std::string e =
        Error([&] { authoring::BuildFromManifest(authoring::ReadManifest(dir / "m.toml")); });
    EXPECT_NE(e.find(c.message), std::string::npos) << c.text << "\n-> " << e;
  }
}

TEST(ReadDirectory, MarksEveryRecordTheReaderCannotReadInFull) {
  // The sizes sit on both sides of the limit for reading an entry whole: 65535 bytes pass, 65536
  // are marked as cut. DZIAL.RAW is larger still at 96000 and is expected unmarked. The repeated
  // FNT.FNT and the lower-case low.txt are there for their own marks, which is why the names go
  // unchecked in the build below.
  std::vector<authoring::IssueEntry> entries = {
      {"FNT.FNT", std::vector<uint8_t>(10), {}},      {"MAG.OVP", std::vector<uint8_t>(65536), {}},
      {"DZIAL.RAW", std::vector<uint8_t>(96000), {}}, {"FNT.FNT", std::vector<uint8_t>(3), {}},
      {"low.txt", std::vector<uint8_t>(4), {}},       {"LONGNAME.TXT", std::vector<uint8_t>(5), {}},
      {"OUT.DAT", std::vector<uint8_t>(6), {}},       {"LUMO.OVP", std::vector<uint8_t>(65535), {}},
  };
  std::vector<uint8_t> f =
      authoring::BuildIssue(entries, {.stub = {}, .directoryAt = 1024, .checkNames = false});
  // Byte position of record k: the directory's start, two bytes for the last index, then 21 bytes
  // a record. Record 5 starts at 1024 + 2 + 105 = 1131.
  auto record = [](size_t k) { return 1024 + 2 + 21 * k; };
  // A record starts with its name length. LONGNAME.TXT has exactly 12 characters, the most
  // allowed, so 13 is the smallest value that is too long.
  f[record(5)] = 13;         // name length over 12
  f[record(6) + 16] = 0x7F;  // Offset far beyond the file
  authoring::DirectoryView d = authoring::ReadDirectory(f);
  EXPECT_EQ(d.directoryAt, 1024);
  // The directory stores the index of the last record, not the count: 7 for eight records.
  EXPECT_EQ(d.lastIndex, 7);
  ASSERT_EQ(d.records.size(), 8u);
  // One row per record, in directory order. Of two records with the same name, the second alone is
  // marked as the duplicate.
  struct Expect {
    bool outside, cut, tooLong, lower, duplicate;
  } expect[] = {
      {false, false, false, false, false}, {false, true, false, false, false},
      {false, false, false, false, false}, {false, false, false, false, true},
      {false, false, false, true, false},  {false, false, true, false, false},
      {true, false, false, false, false},  {false, false, false, false, false},
  };
  for (size_t k = 0; k < 8; ++k) {
    const authoring::RecordView& r = d.records[k];
    EXPECT_EQ(r.dataOutside, expect[k].outside) << k;
    EXPECT_EQ(r.cutWhenReadWhole, expect[k].cut) << k;
    EXPECT_EQ(r.nameTooLong, expect[k].tooLong) << k;
    EXPECT_EQ(r.lowerCase, expect[k].lower) << k;
    EXPECT_EQ(r.duplicate, expect[k].duplicate) << k;
    EXPECT_FALSE(r.recordCut) << k;
  }
  // Records 1, 3, 4, 5 and 6 carry one mark each.
  EXPECT_EQ(d.MarkedRecords(), 5u);

  // Cut inside the directory: the cut record is marked, the ones after it are missing.
  std::vector<uint8_t> cut(f.begin(), f.begin() + static_cast<long>(record(2) + 10));
  // The file now ends at 1024 + 2 + 42 + 10 = 1078, so records 0 and 1 are whole and record 2 has
  // 10 of its 21 bytes. It still counts as a record, which leaves 8 - 3 = 5 missing.
  d = authoring::ReadDirectory(cut);
  ASSERT_EQ(d.records.size(), 3u);
  EXPECT_TRUE(d.records[2].recordCut);
  EXPECT_EQ(d.missingRecords, 5u);
  EXPECT_FALSE(d.Sound());
}

// Gives each test its own directory with three small inputs and a manifest naming them by relative
// path; the tool is run with that directory as its working directory.
struct Tool : ::testing::Test {
  void SetUp() override {
    testing_support::WriteText(dir / "font.bin", "0123456789");
    testing_support::WriteBytes(dir / "frame.bin", std::vector<uint8_t>(70720, 7));
    std::filesystem::create_directory(dir / "texts");
    testing_support::WriteText(dir / "texts" / "pomoc.txt", "Pomoc");
    testing_support::WriteText(dir / "issue.toml", R"(
[[entry]]
name = "fnt.fnt"
file = "font.bin"

[[entry]]
name = "szp.raw"
file = "frame.bin"

[[entry]]
name = "pomoc.txt"
file = "texts/pomoc.txt"
)");
  }
  // The rows of a listing, by index.
  static std::vector<std::string> Rows(const std::string& out) {
    std::vector<std::string> rows;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream words(line);
      unsigned index;
      // Rows start with the right-aligned index; the summary line starts with its count.
      if (!line.empty() && line[0] == ' ' && words >> index && index == rows.size())
        rows.push_back(line);
    }
    return rows;
  }
  TempDir dir;
};

TEST_F(Tool, BuildThenListShowsTheEntriesAsBuilt) {
  // Three entries are no issue the reader could open; built all the same, as a fixture.
  auto built = RunTool("lumo-issue", {"build", "issue.toml", "-o", "lumo.prg", "--allow-broken"},
                       dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  std::vector<uint8_t> file = testing_support::ReadBytes(dir / "lumo.prg");
  authoring::DirectoryView d = authoring::ReadDirectory(file);
  ASSERT_EQ(d.records.size(), 3u);
  // The last entry's data must end exactly at the end of the file, with nothing missing and
  // nothing after it.
  EXPECT_EQ(d.records[2].offset + d.records[2].size, static_cast<int32_t>(file.size()));

  auto listed = RunTool("lumo-issue", {"list", "lumo.prg"}, dir.path());
  EXPECT_EQ(listed.exitCode, 0) << listed.out;
  EXPECT_NE(listed.out.find("directory at " + std::to_string(d.directoryAt)), std::string::npos);
  EXPECT_NE(listed.out.find("last index 2"), std::string::npos);
  std::vector<std::string> rows = Rows(listed.out);
  ASSERT_EQ(rows.size(), 3u) << listed.out;
  const char* names[] = {"FNT.FNT", "SZP.RAW", "POMOC.TXT"};
  int32_t sizes[] = {10, 70720, 5};
  // A row's columns are index, name, offset and size; a '!' would introduce a mark. The offsets
  // are compared with the directory read straight from the file, so the tool and the library must
  // agree.
  for (size_t k = 0; k < 3; ++k) {
    std::istringstream words(rows[k]);
    unsigned index;
    std::string name;
    int32_t offset, size;
    words >> index >> name >> offset >> size;
    EXPECT_EQ(name, names[k]);
    EXPECT_EQ(offset, d.records[k].offset);
    EXPECT_EQ(size, sizes[k]);
    EXPECT_EQ(rows[k].find('!'), std::string::npos) << rows[k];
  }
  EXPECT_NE(listed.out.find("3 records, all readable"), std::string::npos) << listed.out;

  // A copy cut inside the frame picture: it and the entry after it are marked.
  file.resize(file.size() - 1000);
  testing_support::WriteBytes(dir / "cut.prg", file);
  auto cut = RunTool("lumo-issue", {"list", "cut.prg"}, dir.path());
  // Marked records make the exit code 1, yet the listing is still printed in full.
  EXPECT_EQ(cut.exitCode, 1);
  rows = Rows(cut.out);
  ASSERT_EQ(rows.size(), 3u) << cut.out;
  EXPECT_EQ(rows[0].find('!'), std::string::npos) << rows[0];
  EXPECT_NE(rows[1].find("data outside the file"), std::string::npos) << rows[1];
  EXPECT_NE(rows[2].find("data outside the file"), std::string::npos) << rows[2];
  EXPECT_NE(cut.out.find("3 records, 2 the reader cannot read in full"), std::string::npos)
      << cut.out;
}

// Exit code 2 stands for a wrong command line or a file that is not there, 1 for a file that was
// read and has problems, 0 for success, which includes asking for help.
TEST_F(Tool, ExitCodesForUsageAndForProblems) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
  } cases[] = {
      {{}, 2},
      {{"frobnicate"}, 2},
      {{"list"}, 2},
      {{"list", "nothere.prg"}, 2},
      {{"build", "issue.toml"}, 2},
      {{"--help"}, 0},
      {{"list", "issue.toml"}, 1},  // not an issue file: its directory is nowhere
  };
  for (const Case& c : cases) {
    auto r = RunTool("lumo-issue", c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << (c.args.empty() ? "" : c.args[0]) << r.out << r.err;
  }
  testing_support::WriteText(dir / "bad.toml", "[[entry]]\nname = \"a b\"\nfile = \"font.bin\"\n");
  // Without --allow-broken the bad name stops the build, and the check below makes sure that a
  // refused build leaves no output file behind.
  auto bad = RunTool("lumo-issue", {"build", "bad.toml", "-o", "lumo.prg"}, dir.path());
  EXPECT_EQ(bad.exitCode, 1);
  EXPECT_NE(bad.err.find("A B"), std::string::npos) << bad.err;
  EXPECT_FALSE(std::filesystem::exists(dir / "lumo.prg"));
}

}  // namespace
