// lumo-issue extract, verify and build's checks, run from outside on issues made in code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/verify.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using authoring::IssueEntry;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteBytes;

using Entries = std::vector<IssueEntry>;

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// a plain char may hold for bytes from 0x80 up.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Entries by name, in any case.
IssueEntry& Entry(Entries& entries, const std::string& name) {
  // Returns the first match as a reference into the vector, so it must not be kept across a
  // push_back or a Drop. An unknown name throws, which stops a case from planting its fault in
  // nothing.
  for (IssueEntry& e : entries)
    if (Upper(e.name) == Upper(name)) return e;
  throw std::runtime_error("no entry " + name);
}

// Removes every record of that name, in any case, and unlike Entry says nothing if there was none.
void Drop(Entries& entries, const std::string& name) {
  std::erase_if(entries, [&](const IssueEntry& e) { return Upper(e.name) == Upper(name); });
}

// The entries of a sound issue file, as stored.
Entries EntriesOf(const std::vector<uint8_t>& file) {
  // Copies each record's slice of the file, with its offset and size taken as they stand, so the
  // file must be sound. The stored name bytes come along too, because they may hold more than the
  // name itself.
  Entries out;
  for (const authoring::RecordView& r : authoring::ReadDirectory(file).records)
    out.push_back({r.Name(),
                   std::vector<uint8_t>(file.begin() + r.offset, file.begin() + r.offset + r.size),
                   r.nameBytes});
  return out;
}

// The sample issue the build makes, beside this build's programs or in build/; empty if none.
fs::path SampleIssue() {
  // The folder beside this build's programs is tried first, so a sample from the same build wins
  // over one in the source tree. Callers skip their test on an empty path.
  for (fs::path p : {fs::path(LUMO_BIN_DIR).parent_path() / "sample-issue" / "lumo.prg",
                     fs::path(LUMO_SOURCE_DIR) / "build" / "sample-issue" / "lumo.prg"})
    if (fs::exists(p)) return p;
  return {};
}

std::vector<uint8_t> Build(const Entries& entries, authoring::IssueLayout layout = {}) {
  return authoring::BuildIssue(entries, layout);
}

authoring::IssueLayout WithStub(std::vector<uint8_t> stub) {
  authoring::IssueLayout l;
  l.stub = std::move(stub);
  return l;
}
authoring::IssueLayout DirectoryAt(uint32_t at) {
  authoring::IssueLayout l;
  l.directoryAt = at;
  return l;
}
// Names stored as given, unchecked: how hostile files are made.
authoring::IssueLayout Unchecked() {
  // With the check off, BuildIssue can store names such as "../EVIL" or a second record of the
  // same name, which the tests below need.
  authoring::IssueLayout l;
  l.checkNames = false;
  return l;
}

// Every file under `dir`, relative, sorted.
std::vector<std::string> Files(const fs::path& dir) {
  // Folders are listed as well as files, and the refusal tests rely on that: a stray empty folder
  // shows up in the comparison. Sorting is needed because the iterator's order is unspecified, and
  // generic_string gives forward slashes on each platform.
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string Manifest(const fs::path& dir) {
  std::vector<uint8_t> b = ReadBytes(dir / "issue.toml");
  return {b.begin(), b.end()};
}

// Extracts `file`, builds the manifest again and expects the same bytes.
// What the build of the extracted sources said.
std::string ExpectRoundTrip(const std::vector<uint8_t>& file, const std::string& what) {
  // The checks here are EXPECTs because gtest's ASSERT macros need a function that returns void. A
  // failed extract therefore still goes on to the build.
  TempDir dir;
  WriteBytes(dir / "in.prg", file);
  auto ex = RunTool("lumo-issue", {"extract", "in.prg", "src"}, dir.path());
  EXPECT_EQ(ex.exitCode, 0) << what << "\n" << ex.out << ex.err;
  // --allow-broken is needed because some of the files passed in are ones that a plain build would
  // refuse, and the point here is the bytes alone.
  auto built = RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "out.prg", "--allow-broken"},
                       dir.path());
  EXPECT_EQ(built.exitCode, 0) << what << "\n" << built.err;
  // The existence test comes first so that a failed build is not read. Comparing inside
  // EXPECT_TRUE keeps whole issue files out of the failure message.
  EXPECT_TRUE(fs::exists(dir / "out.prg") && ReadBytes(dir / "out.prg") == file) << what << "\n"
                                                                                 << ex.out;
  // A position of 0 means that the relative path begins with the staging name, so this looks at
  // the top level of the extracted folder.
  for (const std::string& f : Files(dir / "src"))
    EXPECT_NE(f.find(".lumo-extract"), 0u) << what << ": staging left behind";
  return built.err;
}

TEST(Extract, DemoIssueComesBackByteForByteFromEditableSources) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path());
  std::vector<uint8_t> file = ReadBytes(dir / "lumo.prg");
  ExpectRoundTrip(file, "demo");

  auto ex = RunTool("lumo-issue", {"extract", "lumo.prg", "src"}, dir.path());
  ASSERT_EQ(ex.exitCode, 0) << ex.err;
  std::string m = Manifest(dir / "src");
  for (const char* kind : {"font", "palette", "index", "picture", "packed", "text"})
    EXPECT_NE(m.find("convert = \"" + std::string(kind) + "\""), std::string::npos) << kind;
  // In the manifest "file" marks an entry kept as raw bytes, while "convert" marks one rebuilt
  // from an editable source. The demo must need no raw entry at all.
  EXPECT_EQ(m.find("file = "), std::string::npos) << "every demo entry has an editable form\n" << m;
  for (const char* f : {"stub.exe", "fnt.fnt.png", "ega.pal.txt", "artspis.dat.toml",
                        "dzial.raw.png", "mag.ovp.png", "pomoc.txt"})
    EXPECT_TRUE(fs::exists(dir / "src" / f)) << f;
  // An editor's change goes through: the article's text, as UTF-8, into the entry.
  testing_support::WriteText(dir / "src" / "krotki.txt", "Zażółć gęślą jaźń.\n");
  auto built = RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "new.prg"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  auto verified = RunTool("lumo-issue", {"verify", "new.prg"}, dir.path());
  EXPECT_EQ(verified.exitCode, 0) << verified.out;
  std::vector<uint8_t> edited = ReadBytes(dir / "new.prg");
  // The four bytes after "Za" are ż, ó, ł and ć in code page 852. Finding them in the new issue
  // shows that the UTF-8 source was converted and not copied.
  const uint8_t cp852[] = {'Z', 'a', 0xBE, 0xA2, 0x88, 0x86};  // "Zażółć"
  EXPECT_NE(std::search(edited.begin(), edited.end(), std::begin(cp852), std::end(cp852)),
            edited.end());
}

TEST(Extract, OddFilesComeBackByteForByte) {
  // Each case changes its own copy of the demo entries, so the cases do not affect one another.
  auto withEntries = [](std::function<void(Entries&)> change) {
    Entries e = authoring::DemoIssueEntries();
    change(e);
    return e;
  };
  std::vector<uint8_t> bigStub(3000, 0xCC);
  bigStub[0] = 'M', bigStub[1] = 'Z';
  // The MZ header gives the length as bytes in the last page and a count of 512-byte pages. 3000 %
  // 512 is 440, or 0x1B8, stored as 0xB8 and 0x01; the page count is 5 + 1 = 6. Read back, (6 - 1)
  // × 512 + 440 = 3000, where the directory begins.
  bigStub[2] = 3000 % 512 & 0xFF, bigStub[3] = 3000 % 512 >> 8, bigStub[4] = 3000 / 512 + 1,
  bigStub[5] = 0;
  std::vector<uint8_t> wholePages(1024, 0x90);  // last-page word 0: D = 2 × 512
  wholePages[0] = 'Z', wholePages[1] = 'M', wholePages[4] = 2;

  std::vector<uint8_t> flatTitle = {0xF9, 0x00, 0xFA, 0x10};  // one long run, as we never pack
  // The remainder keeps these 768 trailing bytes between 0 and 63.
  for (int i = 0; i < 768; ++i) flatTitle.push_back(static_cast<uint8_t>(i % 64));
  std::vector<uint8_t> cutTitle = authoring::DemoTitlePicture(0);
  // One missing byte is enough to leave the picture without a faithful editable form, so extract
  // must keep it raw.
  cutTitle.resize(cutTitle.size() - 1);

  // Each file must survive the round trip, and the names in `raw` must also appear in the manifest
  // under "file". An empty list asks for the round trip alone.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::vector<const char*> raw;  // files that must be kept raw
  } cases[] = {
      {"a stub larger than ours, with its own code",
       Build(authoring::DemoIssueEntries(), WithStub(bigStub)),
       {}},
      {"a stub of whole pages, signature ZM",
       Build(authoring::DemoIssueEntries(), WithStub(wholePages)),
       {}},
      {"our stub padded to a directory at 17600",
       Build(authoring::DemoIssueEntries(), DirectoryAt(17600)),
       {}},
      {"leftover bytes after the names",
       Build(withEntries([](Entries& e) {
         for (IssueEntry& x : e) {
           std::array<uint8_t, 12> b{};
           std::string upper = x.name;
           for (char& c : upper) c = static_cast<char>(std::toupper(c));
           std::copy(upper.begin(), upper.end(), b.begin());
           // Fills the rest of the 12 name bytes with values that no padding would give. For
           // "ega.pal", seven letters long, bytes 7 to 11 become 0xA7 to 0xAB. The round trip
           // holds only if extract records them and the build puts them back.
           for (size_t i = upper.size(); i < 12; ++i) b[i] = static_cast<uint8_t>(0xA0 + i);
           x.nameBytes = b;
         }
       })),
       {}},
      {"articles first, the index last, pictures shuffled",
       Build(withEntries([](Entries& e) {
         std::reverse(e.begin(), e.end());
         // The reversal and the swap give an order that no sorting would produce, so the manifest
         // has to carry the order of the entries itself.
         std::swap(e[2], e[7]);
       })),
       {}},
      {"a lower-case record and a duplicate",
       Build(withEntries([](Entries& e) {
               // Three names that trouble a folder of files: a lower-case one, a second POMOC.TXT,
               // and a STUB.EXE that clashes with the stub.exe extract writes for the stub. The
               // last two get a number before their file names so that nothing is overwritten.
               e.push_back({"low.txt", {'h', 'i'}, {}});
               e.push_back({"POMOC.TXT", {0x01}, {}});
               e.push_back({"STUB.EXE", {'s'}, {}});
             }),
             Unchecked()),
       {"low.txt", "21-pomoc.txt", "22-stub.exe"}},
      {"entries that have no faithful editable form",
       Build(withEntries([&](Entries& e) {
         // Each change below makes the entry something its converter could not give back byte for
         // byte, through a wrong length, a value out of range or another way of packing. Extract
         // has to notice and fall back to the raw bytes.
         Entry(e, "fnt.fnt").data.resize(4000);
         Entry(e, "ega.pal").data[5] = 64;
         Entry(e, "logo.raw").data[100] = 0x13;
         // A picture packed in one long run, unlike our own packer's output. Unpacking and packing
         // it again would change the bytes, so it too stays raw.
         Entry(e, "mag.ovp").data = flatTitle;
         Entry(e, "lumo.ovp").data = cutTitle;
         Entry(e, "krotki.txt").data = {'a', '\r', '\n', 'b'};  // lines of 1 character
         Entry(e, "artspis.dat").data.resize(9203);
         e.push_back({"happy.mod", std::vector<uint8_t>(300, 7), {}});
       })),
       {"fnt.fnt", "ega.pal", "logo.raw", "mag.ovp", "lumo.ovp", "krotki.txt", "artspis.dat",
        "happy.mod"}},
      {"a single empty entry", Build({{"EMPTY.DAT", {}, {}}}), {"empty.dat"}},
  };
  for (const Case& c : cases) {
    ExpectRoundTrip(c.file, c.what);
    // ExpectRoundTrip hands back only what the build said, so the file is extracted once more here
    // to get at its manifest.
    TempDir dir;
    WriteBytes(dir / "in.prg", c.file);
    ASSERT_EQ(RunTool("lumo-issue", {"extract", "in.prg", "src"}, dir.path()).exitCode, 0);
    std::string m = Manifest(dir / "src");
    for (const char* raw : c.raw)
      EXPECT_NE(m.find("file = \"" + std::string(raw) + "\""), std::string::npos)
          << c.what << ": " << raw << "\n"
          << m;
  }
}

TEST(Extract, SampleIssueComesBackByteForByte) {
  fs::path sample = SampleIssue();
  if (sample.empty()) GTEST_SKIP() << "no sample issue built";
  // Its dialogue comes back as the dialogue mark, which the build takes without a word.
  EXPECT_EQ(ExpectRoundTrip(ReadBytes(sample), sample.string()).find("warning"), std::string::npos);
}

// Issue files whose names or layout must not be written out, and damaged ones.
TEST(Extract, RefusesHostileAndDamagedFilesAndWritesNothing) {
  // The bad record is added after the sound ones, so extract has to look at every name before it
  // writes the first file.
  auto named = [](const std::string& name) {
    Entries e = authoring::DemoIssueEntries();
    e.push_back({name, {'x'}, {}});
    return Build(e, Unchecked());
  };
  auto patched = [](std::function<void(std::vector<uint8_t>&, size_t record)> change) {
    std::vector<uint8_t> f = Build(authoring::DemoIssueEntries());
    // Finds the directory from the MZ header: with a last-page count of 0 and 2 pages it is at
    // 1024, with 100 and 3 pages at 2 × 512 + 100 = 1124. Only the low bytes are read, so the
    // demo's stub must have zeros in the high ones.
    size_t d = f[2] == 0 ? f[4] * 512u : (f[4] - 1u) * 512u + f[2];
    // The directory opens with the two bytes of LastIndex, so the first record is at d + 2 and
    // LastIndex itself at r - 2 and r - 1 in the cases below.
    change(f, d + 2);
    return f;
  };
  // The patches follow the record's layout of 21 bytes: the name's length at 0, the name at 1 to
  // 12, the offset at 13 to 16 and the size at 17 to 20. So r + 21 + 13 is the low byte of the
  // second record's offset, and adding 1 to it opens a gap.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    const char* message;
  } cases[] = {
      {"../EVIL", named("../EVIL"), "not a plain 8.3 name"},
      {"slash", named("A/B"), "not a plain 8.3 name"},
      {"absolute", named("/ETC"), "\"/ETC\""},
      {"backslash", named("..\\X"), "\"..\\x5CX\""},
      {"dot dot", named(".."), "not a plain 8.3 name"},
      {"control byte", named(std::string("A\x01.TXT")), "\"A\\x01.TXT\""},
      {"empty name", named(""), "not a plain 8.3 name"},
      {"two dots", named("A.B.C"), "not a plain 8.3 name"},
      {"name length 13", patched([](std::vector<uint8_t>& f, size_t r) { f[r] = 13; }), "over 12"},
      {"huge size", patched([](std::vector<uint8_t>& f, size_t r) {
         // The size becomes 0x7FFFFFFF, the largest positive 32-bit number. Adding it to an offset
         // would overflow 32 signed bits, so the bounds check must not be fooled by a wrapped sum.
         // The next case sets the top bit of the size to make it negative.
         f[r + 17] = 0xFF, f[r + 18] = 0xFF, f[r + 19] = 0xFF, f[r + 20] = 0x7F;
       }),
       "lies outside the file"},
      {"negative size", patched([](std::vector<uint8_t>& f, size_t r) { f[r + 20] = 0x80; }),
       "lies outside the file"},
      {"a gap", patched([](std::vector<uint8_t>& f, size_t r) { f[r + 21 + 13] += 1; }),
       "without gaps"},
      {"bytes after the last entry",
       patched([](std::vector<uint8_t>& f, size_t) { f.push_back(0); }), "follow the last entry"},
      {"cut inside an entry",
       patched([](std::vector<uint8_t>& f, size_t) { f.resize(f.size() - 10); }),
       "outside the file"},
      {"LastIndex 65535",
       patched([](std::vector<uint8_t>& f, size_t r) { f[r - 2] = 0xFF, f[r - 1] = 0xFF; }),
       "runs past the end"},
      {"directory beyond the end",
       patched([](std::vector<uint8_t>& f, size_t) { f[4] = 0xFF, f[5] = 0x7F; }),
       "runs past the end"},
      {"5 bytes", {'M', 'Z', 0, 0, 0}, "ends inside its MZ header"},
      {"0 bytes", {}, "ends inside its MZ header"},
      {"not MZ", patched([](std::vector<uint8_t>& f, size_t) { f[0] = 'X'; }), "MZ"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    WriteBytes(dir / "in.prg", c.file);
    // The target is two folders deep and neither exists, so the check below also catches a parent
    // folder made too early.
    auto r = RunTool("lumo-issue", {"extract", "in.prg", "out/src"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.what << "\n" << r.out << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(Files(dir.path()), std::vector<std::string>{"in.prg"}) << c.what;
  }
}

TEST(Extract, WritesIntoANonEmptyFolderOnlyWithForce) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path());
  fs::create_directory(dir / "src");
  testing_support::WriteText(dir / "src" / "notes.txt", "mine");
  testing_support::WriteText(dir / "src" / "pomoc.txt", "old");

  auto refused = RunTool("lumo-issue", {"extract", "lumo.prg", "src"}, dir.path());
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  EXPECT_NE(refused.err.find("not empty"), std::string::npos) << refused.err;
  // The refusal must leave the folder exactly as it was, with no manifest and no staging folder
  // added.
  EXPECT_EQ(Files(dir / "src"), (std::vector<std::string>{"notes.txt", "pomoc.txt"}));

  auto forced = RunTool("lumo-issue", {"extract", "lumo.prg", "src", "--force"}, dir.path());
  ASSERT_EQ(forced.exitCode, 0) << forced.err;
  EXPECT_EQ(ReadBytes(dir / "src" / "notes.txt"), (std::vector<uint8_t>{'m', 'i', 'n', 'e'}));
  // The old text was three bytes long, so another size shows that --force replaced it. The
  // unrelated notes.txt must be kept all the same.
  EXPECT_NE(ReadBytes(dir / "src" / "pomoc.txt").size(), 3u);
  EXPECT_TRUE(fs::exists(dir / "src" / "issue.toml"));

  // A target that is a file, and a source name taken by a folder: refused before any write.
  auto file = RunTool("lumo-issue", {"extract", "lumo.prg", "lumo.cfg"}, dir.path());
  EXPECT_EQ(file.exitCode, 2) << file.err;
  fs::create_directory(dir / "other");
  // Extract writes the font under this name, and a folder in its place cannot be replaced by a
  // file. Even --force has to give way, and before the other sources are written.
  fs::create_directory(dir / "other" / "fnt.fnt.png");
  auto blocked = RunTool("lumo-issue", {"extract", "lumo.prg", "other", "--force"}, dir.path());
  EXPECT_EQ(blocked.exitCode, 2) << blocked.err;
  EXPECT_EQ(Files(dir / "other"), std::vector<std::string>{"fnt.fnt.png"});

  // Extracting into the issue's own folder never writes over the issue file itself.
  fs::copy_file(dir / "lumo.prg", dir / "src" / "issue.toml", fs::copy_options::overwrite_existing);
  // The issue file now bears the very name that extract gives the manifest. With "." as the
  // target, writing the manifest would destroy the input, so the bytes are kept for comparison.
  auto before = ReadBytes(dir / "src" / "issue.toml");
  auto self = RunTool("lumo-issue", {"extract", "issue.toml", ".", "--force"}, dir / "src");
  EXPECT_EQ(self.exitCode, 2) << self.err;
  EXPECT_EQ(ReadBytes(dir / "src" / "issue.toml"), before);
}

// Plants each fault in a copy of `base`, a sound issue, and expects verify to name it.
void ExpectEachFaultFound(const Entries& base, const std::string& label) {
  TempDir dir;
  WriteBytes(dir / "good.prg", Build(base));
  auto good = RunTool("lumo-issue", {"verify", "good.prg"}, dir.path());
  // The base must pass first; otherwise the exit code 1 of the cases below would prove nothing.
  EXPECT_EQ(good.exitCode, 0) << label << "\n" << good.out;
  EXPECT_NE(good.out.find("no damage found"), std::string::npos) << good.out;

  // Three articles the index names.
  Entries copy = base;
  std::vector<authoring::IndexItem> items =
      authoring::IndexArticleItems(Entry(copy, "artspis.dat").data);
  // This ends the helper early, because the names taken next need three items to point at
  // different ones.
  ASSERT_GE(items.size(), 3u) << label;
  const std::string a = items[0].fileName, b = items[1].fileName, c = items.back().fileName;
  std::set<std::string> distinct;
  // The index may name an article more than once or in another case, while verify reports a number
  // of articles. The set of upper-case names gives the count to expect.
  for (const authoring::IndexItem& i : items) distinct.insert(Upper(i.fileName));
  EXPECT_NE(good.out.find(std::to_string(distinct.size()) + " articles"), std::string::npos)
      << good.out;

  auto change = [&](std::function<void(Entries&)> f) {
    Entries e = base;
    f(e);
    return Build(e);
  };
  std::vector<uint8_t> lowerCase = Build(base);
  // Build checks names, so the lower-case record is made by patching a finished file. The
  // directory lies ahead of the entries' data, so the first match is the record's name and not a
  // mention of it in the index. Three changed letters are enough.
  const std::string upperB = Upper(b);
  auto at = std::search(lowerCase.begin(), lowerCase.end(), upperB.begin(), upperB.end());
  std::transform(at, at + 3, at, [](uint8_t ch) { return static_cast<uint8_t>(std::tolower(ch)); });
  std::vector<uint8_t> cutFile = Build(base);
  cutFile.resize(cutFile.size() - 5);
  std::vector<uint8_t> lastIndex65535 = Build(base);
  // The same sum as for any MZ length, for a last page that is not full. Both bytes of LastIndex
  // then become 0xFF, which is 65535.
  size_t d = lastIndex65535[2] + 512u * (lastIndex65535[4] - 1u);
  lastIndex65535[d] = lastIndex65535[d + 1] = 0xFF;
  std::vector<uint8_t> badLine = authoring::ArticleText({"one", "two"});
  // Only the first of the two lines loses a character and so has 37 instead of 38, hence "1 of 2
  // lines" in the message.
  badLine.erase(badLine.begin() + 10);  // the first line one character short

  // `message` must appear in verify's standard output, where its findings go, while extract and
  // build report theirs on the error stream.
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string message;
  } cases[] = {
      {"missing font", change([](Entries& e) { Drop(e, "fnt.fnt"); }),
       "FNT.FNT, the archive does not hold"},
      {"missing title picture", change([](Entries& e) { Drop(e, "lumo.ovp"); }),
       "LUMO.OVP, the archive does not hold"},
      {"short palette", change([](Entries& e) { Entry(e, "ega.pal").data.resize(47); }),
       "EGA.PAL: 47 bytes"},
      {"palette value 64", change([](Entries& e) { Entry(e, "ega.pal").data[7] = 64; }),
       "colour 2 holds 64"},
      {"short index", change([](Entries& e) { Entry(e, "artspis.dat").data.resize(9203); }),
       "ARTSPIS.DAT: 9203 bytes"},
      {"long section pictures",
       change([](Entries& e) { Entry(e, "dzial.raw").data.resize(96001); }),
       "DZIAL.RAW: 96001 bytes"},
      {"short frame", change([](Entries& e) { Entry(e, "szp.raw").data.resize(70719); }),
       "SZP.RAW: 70719 bytes"},
      {"short logo", change([](Entries& e) { Entry(e, "logo.raw").data.resize(0); }),
       "LOGO.RAW: 0 bytes"},
      {"short panel", change([](Entries& e) { Entry(e, "dol.raw").data.resize(64512); }),
       "DOL.RAW: 64512 bytes"},
      {"index names a missing article", change([&](Entries& e) { Drop(e, c); }),
       "names \"" + c + "\", which the archive does not hold"},
      {"article of 30002 bytes", change([&](Entries& e) {
         std::vector<std::string> lines(751, std::string(38, 'x'));
         // The 751 lines hold 28538 characters before any line endings; the resize below then sets
         // the length to exactly 30002, whatever the endings add.
         Entry(e, a).data = authoring::ArticleText(lines);
         Entry(e, a).data.resize(30002, 'x');
       }),
       Upper(a) + ": 30002 bytes"},
      {"article lines not 38 characters", change([&](Entries& e) { Entry(e, b).data = badLine; }),
       Upper(b) + ": 1 of 2 lines"},
      {"truncated packed picture", change([](Entries& e) {
         Entry(e, "mag.ovp").data.resize(Entry(e, "mag.ovp").data.size() - 100);
       }),
       "MAG.OVP: the packed picture"},
      {"packed picture cut inside a run", change([](Entries& e) {
         Entry(e, "mag.ovp").data = {0x10, 0xFA, 0x05};
       }),
       "ends inside a run"},
      {"packed picture over 65535 bytes",
       change([](Entries& e) { Entry(e, "lumo.ovp").data.assign(65536, 1); }),
       "LUMO.OVP: 65536 bytes"},
      {"lower-case record, never found", lowerCase, "lower-case letters"},
      {"duplicate record", change([](Entries& e) {
         // The second record is empty, so its name is the only thing wrong with it.
         e.push_back({"FNT.FNT", {}, {}});
       }),
       "an earlier record has the same name"},
      {"file cut inside the last entry", cutFile, "its data lies outside the file"},
      {"LastIndex 65535 in a short file", lastIndex65535, "lie beyond the end of the file"},
      {"1 byte", {'M'}, "ends inside its MZ header"},
      {"directory beyond the end", {'M', 'Z', 0, 0, 9, 0}, "lies outside the file"},
  };
  for (const Case& k : cases) {
    WriteBytes(dir / "bad.prg", k.file);
    auto r = RunTool("lumo-issue", {"verify", "bad.prg"}, dir.path());
    EXPECT_EQ(r.exitCode, 1) << label << ": " << k.what << "\n" << r.out;
    EXPECT_NE(r.out.find(k.message), std::string::npos) << label << ": " << k.what << "\n" << r.out;
    // A file that can be read as an issue ends in a count of problems; one too damaged for that,
    // such as the single byte, is called no issue file instead.
    EXPECT_TRUE(r.out.find("problem") != std::string::npos ||
                r.out.find("no issue file") != std::string::npos)
        << k.what << "\n"
        << r.out;
    // A LastIndex of 65535 claims 65536 records. Reporting each of them would bury the cause, so
    // the report must stay below 60 lines.
    EXPECT_LT(std::count(r.out.begin(), r.out.end(), '\n'), 60) << k.what << ": a flood";
  }
}

TEST(Verify, FindsEachPlantedFaultAndPassesTheDemo) {
  ExpectEachFaultFound(authoring::DemoIssueEntries(), "demo");
}

TEST(Verify, FindsEachPlantedFaultAndPassesTheSample) {
  fs::path sample = SampleIssue();
  if (sample.empty()) GTEST_SKIP() << "no sample issue built";
  // The sample is taken apart and built again with the default stub, so the faults are planted in
  // its entries and not in its own file layout.
  ExpectEachFaultFound(EntriesOf(ReadBytes(sample)), sample.string());
}

TEST(Build, RefusesAnIssueTheReaderWouldStopOnUnlessAllowed) {
  TempDir dir;
  Entries e = authoring::DemoIssueEntries();
  Drop(e, "koniec.txt");  // the index still names it
  // BuildIssue does not look at what the index names, so it can make the broken issue that the
  // tool refuses. Extract takes it as well, since its layout is sound.
  WriteBytes(dir / "broken.prg", Build(e));
  ASSERT_EQ(RunTool("lumo-issue", {"extract", "broken.prg", "src"}, dir.path()).exitCode, 0);

  auto refused = RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "out.prg"}, dir.path());
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.err.find("koniec.txt"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--allow-broken"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(dir / "out.prg"));
  // A build that writes to a temporary file first must not leave it behind after a refusal,
  // anywhere under the folder.
  for (const std::string& f : Files(dir.path()))
    EXPECT_EQ(f.find(".out.prg"), std::string::npos) << f;

  auto allowed = RunTool(
      "lumo-issue", {"build", "src/issue.toml", "-o", "out.prg", "--allow-broken"}, dir.path());
  EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  // --allow-broken lifts the refusal and changes nothing else: the bytes match the issue that was
  // extracted.
  EXPECT_TRUE(ReadBytes(dir / "out.prg") == ReadBytes(dir / "broken.prg"));
}

// Stand-ins for typographic characters: one line for the whole build, each with --verbose.
TEST(Build, SumsUpStandInsInOneLineAndListsEachWhenVerbose) {
  TempDir dir;
  ASSERT_EQ(RunTool("lumo-issue", {"new", "n"}, dir.path()).exitCode, 0);
  std::vector<std::string> texts;
  // Takes whichever texts `new` provides, in sorted order, so the test does not depend on their
  // names; it needs two of them.
  for (const std::string& f : Files(dir / "n" / "texts")) texts.push_back(f);
  ASSERT_GE(texts.size(), 2u);
  // The first paragraph holds „ ” – and …, the four that the verbose message names. The dash that
  // opens the dialogue line does not raise that number.
  testing_support::WriteText(dir / "n" / "texts" / texts[0], "„Tak” – rzekł…\n\n– Dialog.\n");
  testing_support::WriteText(dir / "n" / "texts" / texts[1], "Zdanie — i tyle.\n");
  // Counts the warnings by their prefix; each search starts one past the last match, so none is
  // counted twice.
  auto lines = [](const std::string& err) {
    int n = 0;
    for (size_t at = err.find("warning:"); at != std::string::npos;
         at = err.find("warning:", at + 1))
      ++n;
    return n;
  };
  auto quiet = RunTool("lumo-issue", {"build", "n", "-o", "a.prg"}, dir.path());
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(lines(quiet.err), 1) << quiet.err;
  EXPECT_NE(quiet.err.find("in 2 files (n/texts/"), std::string::npos) << quiet.err;
  EXPECT_NE(quiet.err.find("--verbose lists each"), std::string::npos) << quiet.err;
  auto verbose = RunTool("lumo-issue", {"build", "n", "-o", "b.prg", "--verbose"}, dir.path());
  ASSERT_EQ(verbose.exitCode, 0) << verbose.err;
  // With --verbose there is one warning for each of the two changed files in place of the single
  // summary.
  EXPECT_EQ(lines(verbose.err), 2) << verbose.err;
  EXPECT_NE(verbose.err.find("1:1: 4 typographic characters that code page 852 lacks („”–…)"),
            std::string::npos)
      << verbose.err;
  // The flag may change what is said but not what is built.
  EXPECT_TRUE(ReadBytes(dir / "a.prg") == ReadBytes(dir / "b.prg"));
}

}  // namespace
