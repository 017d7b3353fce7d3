// lumo-issue and lumo-setup on unreadable, truncated and hostile input, from outside: each ends
// with a clear message and its exit code, writes nothing when it fails, never writes outside
// the folder it was given (links in the way are replaced, not followed), and never puts raw
// control bytes from a file on the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "authoring/font.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using authoring::IssueEntry;
using Bytes = std::vector<uint8_t>;
using testing_support::HasControlBytes;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::Tree;
using testing_support::WriteBytes;
using testing_support::WriteText;

Bytes DemoFile() { return authoring::BuildIssue(authoring::DemoIssueEntries()); }

// Asks the library's own reader where the directory starts, so the patches below follow the built
// file's layout instead of a fixed number. The result is used directly as an index into the same
// bytes, so it is only good for a file whose header still leads to the directory.
size_t DirectoryAt(const Bytes& f) {
  return static_cast<size_t>(authoring::ReadDirectory(f).directoryAt);
}

// The name check is switched off so that a name the builder is meant to refuse still gets into a
// finished file; the listing side can then be tested on it. The added entry comes after the demo
// entries and has a body of one byte.
Bytes WithNamed(const std::string& name) {
  std::vector<IssueEntry> e = authoring::DemoIssueEntries();
  e.push_back({name, {'x'}, std::nullopt});
  authoring::IssueLayout unchecked;
  unchecked.checkNames = false;
  return authoring::BuildIssue(e, unchecked);
}

TEST(ToolsOnHostileFiles, ListAndVerifyReportDamageAndEscapeWhatTheyShow) {
  Bytes demo = DemoFile();
  // Works on a copy, so each case starts from the undamaged demo and no patch adds to an earlier
  // one.
  auto patched = [&](std::function<void(Bytes&)> change) {
    Bytes f = demo;
    change(f);
    return f;
  };
  // The cut inside the directory keeps 2 + 21 * 3 + 7 = 72 bytes of it: LastIndex, three whole
  // records and the first 7 bytes of the fourth, so the file ends in the middle of a record and
  // not between two.
  struct Case {
    std::string what;
    Bytes file;
  } cases[] = {
      {"0 bytes", {}},
      {"5 bytes", Bytes(demo.begin(), demo.begin() + 5)},
      {"100 bytes", Bytes(demo.begin(), demo.begin() + 100)},
      {"cut inside the directory",
       Bytes(demo.begin(), demo.begin() + DirectoryAt(demo) + 2 + 21 * 3 + 7)},
      {"LastIndex 65535 in a short file", patched([](Bytes& f) {
         // The right-hand assignment runs first, so the other DirectoryAt call here and the one in
         // the resize read a file whose LastIndex is already changed. The case therefore needs the
         // reader to report the directory's position even then.
         f[DirectoryAt(f)] = f[DirectoryAt(f) + 1] = 0xFF;
         // Leaves LastIndex and four records, 2 + 84 = 86 bytes from the directory's start, while
         // LastIndex speaks of records up to 65535.
         f.resize(DirectoryAt(f) + 2 + 21 * 4);
       })},
      {"D beyond the end", patched([](Bytes& f) { f[4] = f[5] = 0xFF; })},
      {"a terminal escape in a name", WithNamed("\x1b[2J\x1b]0;X\x07")},
      {"control bytes and dots", WithNamed(std::string("\x01\x08\r.........", 12))},
      {"negative offset and huge size", patched([](Bytes& f) {
         // Record 0 starts just past the two bytes of LastIndex; adding 21 moves to the same field
         // of record 1.
         size_t r = DirectoryAt(f) + 2;
         f[r + 16] = 0x80;                                         // offset of record 0 negative
         // With the 0x7F below, the four size bytes read FF FF FF 7F, little-endian 2147483647.
         // That is the largest positive signed 32-bit value, so a test for negative sizes does not
         // catch it, and adding an offset to it in 32 bits would overflow.
         f[r + 21 + 17] = f[r + 21 + 18] = f[r + 21 + 19] = 0xFF;  // size of record 1 huge
         f[r + 21 + 20] = 0x7F;
       })},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteBytes(dir / "in.prg", c.file);
    for (const char* verb : {"list", "verify"}) {
      auto r = RunTool("lumo-issue", {verb, "in.prg"}, dir.path());
      EXPECT_EQ(r.exitCode, 1) << verb << "\n" << r.out << r.err;
      EXPECT_FALSE(r.out.empty() && r.err.empty()) << verb;
      EXPECT_FALSE(HasControlBytes(r.out)) << verb << "\n" << r.out;
      EXPECT_FALSE(HasControlBytes(r.err)) << verb << "\n" << r.err;
      // The input must be the one thing in the folder afterwards, so a stray temporary or an
      // unpacked entry fails the case too.
      EXPECT_EQ(Tree(dir.path()), std::vector<std::string>{"in.prg"}) << verb;
    }
  }
  // A folder is not an issue file: a usage error, said plainly.
  TempDir dir;
  fs::create_directory(dir / "in.prg");
  for (const char* verb : {"list", "verify"}) {
    auto r = RunTool("lumo-issue", {verb, "in.prg"}, dir.path());
    EXPECT_EQ(r.exitCode, 2) << verb << "\n" << r.err;
    EXPECT_NE(r.err.find("in.prg"), std::string::npos) << verb << "\n" << r.err;
  }
}

TEST(ToolsOnHostileFiles, AFailedBuildOrConversionLeavesTheOutputAsItWas) {
  // Left open on purpose: the cases append further keys to this table. A key for the whole issue,
  // such as directory_at, has to go in front of it, because TOML gives whatever follows the
  // [[entry]] header to the entry.
  const std::string entry = "[[entry]]\nname = \"fnt.fnt\"\n";
  // The message is looked for anywhere in the error output. The refused names are expected in
  // upper case, so a/b comes back as A/B. The first manifest states its length, 8 + 3 = 11 bytes,
  // because a plain literal would end at the first of its three zero bytes.
  struct Case {
    std::string what;
    std::string manifest;
    std::string message;
  } cases[] = {
      {"a manifest that is not TOML", std::string("\x89PNG\r\n\x1a\n\0\0\0", 11), "issue.toml:"},
      {"a name that climbs out", "[[entry]]\nname = \"../fnt.fnt\"\nfile = \"f.bin\"\n",
       "\"../FNT.FNT\""},
      {"a name with a slash", "[[entry]]\nname = \"a/b\"\nfile = \"f.bin\"\n", "\"A/B\""},
      {"a name with a control byte", "[[entry]]\nname = \"a\\u0007.txt\"\nfile = \"f.bin\"\n",
       "entry name \"A\\x07.TXT\""},
      {"a file that is a folder", entry + "file = \"folder\"\n", "entry 0 \"fnt.fnt\""},
      {"a file that is not there", entry + "file = \"missing.bin\"\n", "missing.bin"},
      {"a truncated PNG", entry + "source = \"cut.png\"\nconvert = \"font\"\n", "cut.png"},
      {"a BDF font with a box after its bitmap",
       entry + "source = \"bad.bdf\"\nconvert = \"font\"\n", "BBX after BITMAP"},
      {"a directory past what an MZ header holds",
       "directory_at = 4294967295\n" + entry + "file = \"f.bin\"\n",
       "directory position 4294967295 is beyond what an MZ header can describe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteText(dir / "issue.toml", c.manifest);
    // A sound source file, so that in the cases with a bad name or a bad directory position the
    // manifest is what makes the build fail.
    WriteBytes(dir / "f.bin", Bytes(4096, 0));
    fs::create_directory(dir / "folder");
    const Bytes png = authoring::FontToSheetPng(authoring::DemoFont());
    WriteBytes(dir / "cut.png",
               Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2)));
    WriteText(dir / "bad.bdf",
              "STARTFONT 2.1\nSTARTCHAR A\nENCODING 65\nBBX 0 2 0 0\nBITMAP\n7E\n7E\nBBX 8 2 0 "
              "0\nENDCHAR\nENDFONT\n");
    WriteText(dir / "out.prg", "old");
    // Taken after all the inputs and the old output are in place, so the comparison at the end
    // shows any file the failed build adds or removes.
    const std::vector<std::string> before = Tree(dir.path());

    // The --allow-broken flag is given to show that it does not turn these failures into a written
    // file.
    auto r = RunTool("lumo-issue", {"build", "issue.toml", "-o", "out.prg", "--allow-broken"},
                     dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
    EXPECT_EQ(ReadBytes(dir / "out.prg"), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(Tree(dir.path()), before);
  }
  // One converter on its own, from the same hostile sources.
  TempDir dir;
  // The second BBX stands on the sixth line of this text, which is where the 6 in the expected
  // message comes from.
  WriteText(dir / "bad.bdf",
            "STARTFONT 2.1\nSTARTCHAR A\nBBX 0 1 0 0\nBITMAP\n00\nBBX 8 1 0 0\nENDCHAR\nENDFONT\n");
  WriteText(dir / "out.fnt", "old");
  auto r = RunTool("lumo-issue", {"convert", "font", "bad.bdf", "-o", "out.fnt"}, dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("bad.bdf:6: BBX after BITMAP"), std::string::npos) << r.err;
  EXPECT_EQ(ReadBytes(dir / "out.fnt"), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"bad.bdf", "out.fnt"}));
}

// The steps build on each other and must stay in this order: extract fills src, build reads
// src/issue.toml from there, and setup works on the issue folder that supplied the first file.
TEST(ToolsOnHostileFiles, WritesReplaceLinksInTheWayInsteadOfFollowingThem) {
  TempDir dir;
  WriteText(dir / "outside.txt", "keep");
  fs::create_directory(dir / "issue");
  WriteBytes(dir / "issue" / "lumo.prg", DemoFile());
  auto keepsOutside = [&] {
    EXPECT_EQ(ReadBytes(dir / "outside.txt"), Bytes({'k', 'e', 'e', 'p'}));
  };

  // extract --force into a folder whose files are links out of it.
  fs::create_directory(dir / "src");
  // A link's target is resolved from the folder the link is in, so links inside src need the
  // leading ../ to reach outside.txt, while the out.prg link further down does without it.
  fs::create_symlink("../outside.txt", dir / "src" / "issue.toml");
  fs::create_symlink("../outside.txt", dir / "src" / "pomoc.txt");
  auto ex = RunTool("lumo-issue", {"extract", "issue/lumo.prg", "src", "--force"}, dir.path());
  EXPECT_EQ(ex.exitCode, 0) << ex.err;
  keepsOutside();
  EXPECT_FALSE(fs::is_symlink(dir / "src" / "issue.toml"));
  EXPECT_FALSE(fs::is_symlink(dir / "src" / "pomoc.txt"));

  // build onto a link.
  fs::create_symlink("outside.txt", dir / "out.prg");
  auto built = RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "out.prg"}, dir.path());
  EXPECT_EQ(built.exitCode, 0) << built.err;
  keepsOutside();
  EXPECT_FALSE(fs::is_symlink(dir / "out.prg"));
  // Besides the link, this checks the round trip: what extract wrote builds back into the same
  // bytes.
  EXPECT_EQ(ReadBytes(dir / "out.prg"), ReadBytes(dir / "issue" / "lumo.prg"));

  // lumo-setup onto a lumo.cfg that links out of its folder.
  fs::create_symlink("../outside.txt", dir / "issue" / "lumo.cfg");
  auto setup = RunTool("lumo-setup", {"issue", "--music", "on", "--scheme", "3"}, dir.path());
  EXPECT_EQ(setup.exitCode, 0) << setup.err;
  keepsOutside();
  EXPECT_FALSE(fs::is_symlink(dir / "issue" / "lumo.cfg"));
  EXPECT_EQ(ReadBytes(dir / "issue" / "lumo.cfg").size(), 12u);
}

// The folder is the user's own argument, and is said back as given.
TEST(ToolsOnHostileFiles, SetupRefusesFoldersItCannotUseAndMakesNone) {
  TempDir dir;
  struct Case {
    std::string folder;
    int exitCode;  // a name of no folder is a usage fault, one that cannot be looked at a problem
    const char* says;
  };
  // Naming Case on the first element gives the list its type; the other braces are converted to
  // it. The last folder name has 5000 characters, far over what Linux file systems take for one
  // name, so the lookup itself fails instead of finding nothing.
  for (const auto& [folder, exitCode, says] :
       {Case{"a\x1b[2Jb", 2, "no such folder"},
        {"../../../../../../nowhere", 2, "no such folder"},
        {std::string(5000, 'x'), 1, "cannot read the folder: File name too long"}}) {
    auto r = RunTool("lumo-setup", {folder, "--music", "on"}, dir.path());
    EXPECT_EQ(r.exitCode, exitCode) << r.err;
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_TRUE(Tree(dir.path()).empty());
  }
}

}  // namespace
