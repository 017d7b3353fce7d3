// The reader on bad input, one table: missing and damaged files, directories that point outside
// the file, entries of the wrong size, broken pictures, a module that is not one, a heap that is
// too small. Each case ends as defined (exit code, exact output, text mode) and nothing else
// happens: no note, no other output, and under the sanitizer build no read or write outside a
// buffer. Cases that reach the menu leave with Esc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/demo_issue.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "pc/dos.h"
#include "startup/state.h"
#include "support/reader_folder.h"
#include "support/session.h"
#include "support/support.h"

namespace {

using authoring::IssueEntry;
using Bytes = std::vector<uint8_t>;
using testing_support::Session;

constexpr const char* kNoConfig =
    "\r\n\r\n\a\r\nCannot load file: lumo.cfg\r\nRun SETUP.EXE and try again.\r\n";
constexpr const char* kNoArchive = "Dysk wirtualny nie istnieje\r\n\a\r\n";
constexpr const char* kNoEntry = "Plik nie istnieje na dysku\r\n\a\r\n";
// To the menu and out; with the first article (pomoc.txt, row 5 of page 0) opened on the way.
constexpr const char* kMenuAndOut = "wait\nkey esc\n";
constexpr const char* kOpenFirstArticle = "wait\nkey up\nkey enter\nwait\n";

struct Case {
  explicit Case(std::string what) : what(std::move(what)) {}
  // The folder: the demo issue's entries changed by `entries`, the built file by `file`.
  Case& Entries(std::function<void(std::vector<IssueEntry>&)> f) {
    return entries = std::move(f), *this;
  }
  Case& File(std::function<void(Bytes&)> f) { return file = std::move(f), *this; }
  Case& NoIssue() { return issue = false, *this; }
  Case& NoConfig() { return config = false, *this; }
  Case& Module(Bytes bytes) { return module = std::move(bytes), *this; }  // happy.mod, music on
  Case& Heap(uint32_t bytes) { return heapBytes = bytes, *this; }
  // Script lines, a check of the state at that point, more lines. A case whose end writes
  // nothing leaves the menu with Esc after them.
  Case& Script(std::string lines) { return script = std::move(lines), *this; }
  Case& Check(std::function<void(Session&)> f) { return check = std::move(f), *this; }
  Case& Rest(std::string lines) { return rest = std::move(lines), *this; }
  // The end: exit code, the exact output, the video mode left.
  Case& Ends(int exitCode, std::string output, uint8_t videoMode = 0x03) {
    code = exitCode, out = std::move(output), mode = videoMode;
    return *this;
  }
  // The one note the machine gives (the music player's); none by default.
  Case& Note(std::string text) { return note = std::move(text), *this; }

  std::string what;
  std::function<void(std::vector<IssueEntry>&)> entries = [](std::vector<IssueEntry>&) {};
  std::function<void(Bytes&)> file = [](Bytes&) {};
  bool issue = true;
  bool config = true;
  std::optional<Bytes> module;
  uint32_t heapBytes = pc::MachineConfig{}.heapBytes;
  std::string script = kMenuAndOut;
  std::function<void(Session&)> check;
  std::string rest;
  int code = 0;
  std::string out;
  uint8_t mode = 0x03;
  std::string note;
};

IssueEntry& Named(std::vector<IssueEntry>& entries, const std::string& name) {
  for (auto& e : entries)
    if (e.name == name) return e;
  throw std::runtime_error("the demo issue has no " + name);
}

// The file position of the directory record of `name` in a built file.
size_t RecordAt(const Bytes& file, const std::string& name) {
  for (const auto& r : authoring::ReadDirectory(file).records)
    if (r.Name() == name) return r.at;
  throw std::runtime_error("no record " + name);
}

void Put32(Bytes& file, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i)
    file[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
void SetOffset(Bytes& file, const std::string& name, int32_t v) {
  Put32(file, RecordAt(file, name) + 13, v);
}
void SetSize(Bytes& file, const std::string& name, int32_t v) {
  Put32(file, RecordAt(file, name) + 17, v);
}
size_t DirectoryAt(const Bytes& file) {
  return static_cast<size_t>(authoring::ReadDirectory(file).directoryAt);
}
void SetLastIndex(Bytes& file, uint16_t v) {
  file[DirectoryAt(file)] = static_cast<uint8_t>(v);
  file[DirectoryAt(file) + 1] = static_cast<uint8_t>(v >> 8);
}

// A text of exactly `size` bytes in the article format (38 characters, CR LF).
Bytes ArticleOfSize(size_t size) {
  Bytes text;
  for (int line = 0; text.size() < size; ++line) {
    std::string s = "Line " + std::to_string(line) + " of a text that is too long.";
    s.resize(38, ' ');
    s += "\r\n";
    text.insert(text.end(), s.begin(), s.end());
  }
  text.resize(size);
  return text;
}

// Opens pomoc.txt holding a text of `size` bytes, turns to its last spread (and tries once
// more), and checks the page buffer and the menu's index, which lies right after the buffer.
Case ArticleCase(size_t size) {
  std::string turns;
  for (int turn = 0; turn < 44; ++turn) turns += "key right\nwait\n";
  return Case("an article of " + std::to_string(size) + " bytes")
      .Entries(
          [size](std::vector<IssueEntry>& e) { Named(e, "pomoc.txt").data = ArticleOfSize(size); })
      .Script(kOpenFirstArticle + turns)
      .Check([size](Session& s) {
        const auto& r = s.state().reader;
        EXPECT_EQ(r.PageCount, 44);
        EXPECT_EQ(r.CurrentPage, 43);
        const Bytes text = ArticleOfSize(size);
        EXPECT_EQ(std::memcmp(r.PageBuffer, text.data(), sizeof r.PageBuffer), 0);
        const Bytes index = authoring::DemoIndex(authoring::DemoArticles());
        for (int n = 0; n < 118; ++n)
          EXPECT_EQ(std::memcmp(&s.state().reader.ArticleIndex[n].Title, &index[78 * n], 39), 0)
              << n;
      })
      .Rest("key esc\nwait\n");
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  auto add = [&](Case c) { cases.push_back(std::move(c)); };

  add(Case("no lumo.cfg").NoConfig().Script("").Ends(0, kNoConfig));
  add(Case("no lumo.prg").NoIssue().Script("").Ends(0, kNoArchive));
  for (size_t n : {0, 1, 5, 100})
    add(Case("a lumo.prg of " + std::to_string(n) + " bytes")
            .File([n](Bytes& f) { f.resize(n); })
            .Script("")
            .Ends(0, kNoEntry));
  add(Case("D beyond the end of the file")
          .File([](Bytes& f) { f[4] = f[5] = 0xFF; })
          .Script("")
          .Ends(0, kNoEntry));
  add(Case("no pages but a partial last page: D before the start of the file")
          .File([](Bytes& f) { f[2] = 0x20, f[3] = 0, f[4] = f[5] = 0; })
          .Script("")
          .Ends(0, kNoEntry));
  add(Case("LastIndex 65535: every name is found in the records that are there").File([](Bytes& f) {
    SetLastIndex(f, 65535);
  }));
  add(Case("LastIndex 65535 in a file that ends after three records")
          .File([](Bytes& f) {
            SetLastIndex(f, 65535);
            f.resize(DirectoryAt(f) + 2 + 3 * 21);
          })
          .Script("")
          .Ends(0, kNoEntry));
  add(Case("a record cut by the end of the file")
          .File([](Bytes& f) { f.resize(DirectoryAt(f) + 2 + 21 + 10); })
          .Script("")
          .Ends(0, kNoEntry));

  // Offsets and sizes that point outside the file: reads deliver nothing and the reader goes on
  // with what its buffers held.
  add(Case("a negative offset (the first title picture)").File([](Bytes& f) {
    SetOffset(f, "MAG.OVP", -1000);
  }));
  add(Case("an offset past the end (the font)").File([](Bytes& f) {
    SetOffset(f, "FNT.FNT", 0x7FFFFFFF);
  }));
  add(Case("an offset past the end (the index): every line opens a nameless entry")
          .File([](Bytes& f) { SetOffset(f, "ARTSPIS.DAT", static_cast<int32_t>(f.size())); })
          .Script("wait\nkey enter\n")
          .Ends(0, kNoEntry));
  add(Case("a negative size (the second title picture)").File([](Bytes& f) {
    SetSize(f, "LUMO.OVP", -5);
  }));
  add(Case("a negative size (the palette)").File([](Bytes& f) { SetSize(f, "EGA.PAL", -48); }));
  add(Case("a negative size (an article): 65535 by its low 16 bits, nothing delivered")
          .File([](Bytes& f) { SetSize(f, "POMOC.TXT", -1); })
          .Script(kOpenFirstArticle)
          .Check([](Session& s) {
            const auto& r = s.state().reader;
            EXPECT_EQ(r.PageCount, 44);
            EXPECT_EQ(std::count(r.PageBuffer, r.PageBuffer + sizeof r.PageBuffer, 0), 30001);
          })
          .Rest("key right\nwait\nkey esc\nwait\n"));
  add(Case("a size over 65535 (a title picture): its low 16 bits are read").File([](Bytes& f) {
    SetSize(f, "MAG.OVP", 65536 + 100);
  }));
  add(Case("a size over 65535 (an article): its low 16 bits are read")
          .File([](Bytes& f) { SetSize(f, "POMOC.TXT", 65536 + 700); })
          .Script(kOpenFirstArticle)
          .Check([](Session& s) { EXPECT_EQ(s.state().reader.PageCount, 1); })
          .Rest("key esc\nwait\n"));

  for (size_t n : {30001, 30002, 65535}) add(ArticleCase(n));

  add(Case("an index of 0 bytes: blank lines that open a nameless entry")
          .Entries([](std::vector<IssueEntry>& e) { Named(e, "artspis.dat").data.clear(); })
          .Script("wait\nkey enter\n")
          .Ends(0, kNoEntry));
  add(Case("an index of 39 bytes: later fields get the entry's last byte as their length")
          .Entries([](std::vector<IssueEntry>& e) { Named(e, "artspis.dat").data.resize(39); })
          .Script("wait\n")
          .Check([](Session& s) {
            EXPECT_EQ(s.state().reader.ArticleIndex[0].Title.length, 38);
            EXPECT_EQ(s.state().reader.ArticleIndex[117].FileName.length, 32);
          }));
  add(Case("an index of 9203 bytes: the last record is cut, its article still opens")
          .Entries([](std::vector<IssueEntry>& e) { Named(e, "artspis.dat").data.resize(9203); })
          .Script(kOpenFirstArticle)
          .Check([](Session& s) {
            EXPECT_EQ(std::memcmp(s.state().reader.ArticleIndex[117].FileName.chars, "empty", 5),
                      0);
            EXPECT_EQ(std::memcmp(s.state().reader.PageBuffer, "Page 0 line 0 of article 1.", 27),
                      0);
          })
          .Rest("key esc\nwait\n"));
  add(Case("a title picture cut inside a run token").Entries([](std::vector<IssueEntry>& e) {
    Bytes& mag = Named(e, "mag.ovp").data;
    mag.resize(mag.size() / 2);
    mag.insert(mag.end(), {0xF9, 0x10});
  }));
  add(Case("a title picture that unpacks past 65536 bytes").Entries([](std::vector<IssueEntry>& e) {
    Bytes& mag = Named(e, "mag.ovp").data;
    for (int k = 0; k < 3; ++k) mag.insert(mag.end(), {0xF9, 0xFF, 0xFF, 0x07});
  }));
  add(Case("a module that is not a module")
          .Module(Bytes(5000, 0x4D))
          .Note("music: \"happy.mod\" is not a module the player can play; playing nothing"));
  add(Case("a heap too small for the section pictures")
          .Heap(64 * 1024)
          .Script("")
          .Ends(203, "Runtime error 203 at LoadSectionPictures.\r\n", 0x03));
  add(Case("a heap too small for the first title picture")
          .Heap(16 * 1024)
          .Script("")
          .Ends(203, "Runtime error 203 at ShowPackedPicture.\r\n", 0x03));

  // Each entry that start-up reads, empty: what it lacks is drawn in colour 0 or left zero.
  for (const char* name :
       {"fnt.fnt", "ega.pal", "logo.raw", "szp.raw", "dol.raw", "dzial.raw", "mag.ovp", "lumo.ovp"})
    add(Case(std::string("an empty ") + name).Entries([name](std::vector<IssueEntry>& e) {
      Named(e, name).data.clear();
    }));
  return cases;
}

TEST(BadInput, EachCaseEndsAsDefinedAndNothingElseHappens) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    testing_support::TempDir dir;
    std::vector<uint8_t> config = testing_support::ConfigBytes(c.module ? 1 : 0);
    if (c.config) testing_support::WriteBytes(dir / "lumo.cfg", config);
    if (c.issue) {
      std::vector<IssueEntry> entries = authoring::DemoIssueEntries();
      c.entries(entries);
      Bytes file = authoring::BuildIssue(entries);
      c.file(file);
      testing_support::WriteBytes(dir / "lumo.prg", file);
    }
    if (c.module) testing_support::WriteBytes(dir / "happy.mod", *c.module);

    pc::MachineConfig machine;
    machine.heapBytes = c.heapBytes;
    Session s(dir.path(), machine);
    if (!c.script.empty()) s.Do(c.script);
    if (c.check) s.Check(c.check);
    if (!c.rest.empty()) s.Do(c.rest);
    if (!c.script.empty() && c.out.empty()) s.Do("key esc");  // the menu's Esc ends the program
    // Reached only by the end: checks left after it run on the machine as the program left it.
    bool ended = false;
    s.Do("frames 1000000").Check([&](Session& s) {
      ended = true;
      EXPECT_EQ(s.machine().videoBios().Mode(), c.mode);
      EXPECT_EQ(s.machine().dos().OpenFiles(), 0);
      // The keyboard vector is the BIOS's again, whatever the way out.
      EXPECT_EQ(s.machine().Peek16(0, 0x24), pc::Machine::kBiosKeyboardOff);
      EXPECT_EQ(s.machine().Peek16(0, 0x26), pc::Machine::kBiosKeyboardSeg);
    });
    pc::ProgramEnd end = s.Run(300);

    EXPECT_TRUE(ended);
    EXPECT_EQ(end.reason, pc::EndReason::Exit);
    EXPECT_EQ(end.code, c.code);
    EXPECT_EQ(s.out, c.out);
    if (c.note.empty()) {
      EXPECT_TRUE(s.notes.empty()) << s.notes.front();
    } else {
      EXPECT_EQ(s.notes, std::vector<std::string>{c.note});
    }
  }
}

}  // namespace
