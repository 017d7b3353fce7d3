// An editor's way through the tools: a new issue built and read at once, a build with several
// faults, and the messages that say what to do.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/png_probe.h"
#include "support/support.h"
#include "util/png.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;

// The bytes go into the string one for one, with no decoding and no check, so text that is not
// valid UTF-8 passes through unchanged.
std::string ReadText(const fs::path& path) {
  const std::vector<uint8_t> bytes = ReadBytes(path);
  return {bytes.begin(), bytes.end()};
}

// Changes the first match of `from` and leaves later ones alone: for "[[entry]]" the new text
// lands ahead of the first entry. A missing `from` is a fatal failure, but it ends just this
// helper; the calling test runs on with the file as it was.
void Replace(const fs::path& path, const std::string& from, const std::string& to) {
  std::string text = ReadText(path);
  const size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  WriteText(path, text);
}

// The order of the steps matters: the build makes issue/reader, convert and lumo-setup then work
// in that folder, and lumo-headless runs the reader from it. Those steps are asserted, since a
// later one means nothing after an earlier one has failed.
TEST(NewIssue, BuildsAndReadsAtOnce) {
  TempDir dir;
  auto made = RunTool("lumo-issue", {"new", "issue"}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  // `new` has to print the very command the test runs next, so a change to the build's arguments
  // must be made in both places.
  EXPECT_NE(made.out.find("lumo-issue build issue -o issue/reader/lumo.prg"), std::string::npos)
      << made.out;
  // The output's folder is made; the manifest is found in its folder.
  auto built = RunTool("lumo-issue", {"build", "issue", "-o", "issue/reader/lumo.prg"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  ASSERT_EQ(RunTool("lumo-issue", {"verify", "issue/reader/lumo.prg"}, dir.path()).exitCode, 0);
  // The tune goes beside lumo.prg and not into the archive, because that is where the music player
  // looks for happy.mod.
  ASSERT_EQ(RunTool("lumo-issue",
                    {"convert", "module", "issue/music/tune.score", "-o", "issue/reader/happy.mod"},
                    dir.path())
                .exitCode,
            0);
  ASSERT_EQ(RunTool("lumo-setup", {"issue/reader", "--music", "on"}, dir.path()).exitCode, 0);

  // One snapshot is taken before Enter and one after it, each following a wait, so the two
  // pictures can be compared below. The two Esc keys come last, when both are already taken.
  WriteText(dir / "read.txt",
            "wait\nsnap menu.png\nkey enter\nwait\nsnap article.png\nkey esc\nwait\nkey esc\n");
  auto read = RunTool("lumo-headless",
                      {"--dir", "issue/reader", "--script", "read.txt", "--snapshots", ".",
                       "--strict", "--max-seconds", "120"},
                      dir.path());
  EXPECT_EQ(read.exitCode, 0) << read.err;
  const auto menu = testing_support::ReadRgbPng(dir / "menu.png");
  const auto article = testing_support::ReadRgbPng(dir / "article.png");
  EXPECT_NE(menu.rgb, article.rgb);  // Enter opened the first article
  // Its heading is in the text's colour, the frame's ground around it.
  EXPECT_GT(article.Colours().size(), 4u);

  // A folder that holds something is not overwritten.
  auto again = RunTool("lumo-issue", {"new", "issue"}, dir.path());
  // Refusing an occupied target folder gives exit code 2, while faults in an issue's sources give
  // 1 in the tests below.
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("not empty"), std::string::npos) << again.err;
}

// Three sources are spoilt in three ways: one removed, one in the wrong encoding, one of the wrong
// size. A build that stopped at the first fault would lack the messages of the others.
TEST(NewIssue, ABuildReportsAllItsFaultsAndWritesNothing) {
  TempDir dir;
  ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
  fs::remove(dir / "i/art/logo.png");
  // 0xB3 is 179 and cannot begin a UTF-8 character. It is the fifth byte of the line, after "Gry
  // ", hence the place 1:5 in the message.
  WriteBytes(dir / "i/texts/gry.txt", {'G', 'r', 'y', ' ', 0xB3, 'a', '\n'});  // Latin-2 "ł"
  WriteBytes(dir / "i/art/szp.png", ReadBytes(dir / "i/art/dol.png"));
  auto r = RunTool("lumo-issue", {"build", "i/issue.toml", "-o", "out/lumo.prg"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  for (const char* part :
       {"logo.png", "texts/gry.txt:1:5: invalid UTF-8 byte 179", "save it as UTF-8",
        "szp.png: the picture is 640x100; expected 320x221", "nothing written"})
    EXPECT_NE(r.err.find(part), std::string::npos) << part << "\n" << r.err;
  // The folder must be missing too, not merely empty: the output's folder may be made only once
  // the sources have proved sound.
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// Faults of every kind, planted in one issue, all said by one build, each at its place.
TEST(NewIssue, OneBuildSaysElevenFaultsOfElevenKinds) {
  TempDir dir;
  ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
  const fs::path i = dir / "i";
  struct Fault {
    const char* kind;
    // The lambdas capture the test's locals by reference and run later, so the table must not
    // outlive `i` and `dir`.
    std::function<void()> plant;
    std::string says;
  };
  const std::vector<Fault> faults = {
      {"an unknown manifest key",
       [&] { Replace(i / "issue.toml", "[[entry]]", "musik = \"x\"\n\n[[entry]]"); },
       "issue.toml:11:1: the manifest has no key \"musik\" (it knows stub, directory_at, "
       "check_names, about, music, config, entry); did you mean music?"},
      {"an unknown key of a row",
       [&] { Replace(i / "contents.toml", "author = \"Redakcja\"", "autor = \"Redakcja\""); },
       "contents.toml:10:1: an article has no key \"autor\""},
      {"a bad row",
       [&] {
         Replace(i / "contents.toml", "entry = \"kultura.txt\"",
                 "entry = \"kultura.txt\"\nrow = 40");
       },
       "contents.toml:22:7: row is a page row, 0 to 16"},
      {"a missing source", [&] { fs::remove(i / "texts/gry.txt"); }, "texts/gry.txt\" is missing"},
      {"a misspelt source", [&] { Replace(i / "issue.toml", "art/lumo.png", "art/lumo.pgn"); },
       "lumo.pgn\" is missing; did you mean lumo.png?"},
      {"a misspelt entry name", [&] { Replace(i / "issue.toml", "\"logo.raw\"", "\"logo.rwa\""); },
       "entry 5 \"logo.rwa\": the reader opens no entry of this name; did you mean logo.raw?"},
      {"a picture of the wrong size",
       [&] { WriteBytes(i / "art/szp.png", ReadBytes(i / "art/dol.png")); },
       "szp.png: the picture is 640x100; expected 320x221"},
      {"a colour off the palette",
       [&] {
         // The size is kept at 320x300 so that the colour alone is at fault. Each of the three
         // channels holds 3, which makes #030303.
         util::WritePngRgb(i / "art/dzial.png", 320, 300, std::vector<uint8_t>(320 * 300 * 3, 3));
       },
       "dzial.png: colour #030303 (first at"},
      {"a bad score line",
       [&] {
         // The manifest must name the score before the build has a reason to read it. The key goes
         // ahead of the first "[[entry]]" because in TOML a key after a table header belongs to
         // that table.
         Replace(i / "issue.toml", "[[entry]]", "music = \"music/tune.score\"\n[[entry]]");
         Replace(i / "music/tune.score", "tempo 125", "tempo fast");
       },
       "music/tune.score:4: tempo must be a number, not \"fast\""},
      {"an article too long",
       [&] {
         std::string text;
         // The blank line after each sentence makes it a paragraph of its own, so 900 of them
         // cannot flow together into a few lines.
         for (int n = 0; n < 900; ++n) text += "Akapit numer " + std::to_string(n) + ".\n\n";
         WriteText(i / "texts/warsztat.txt", text);
       },
       "an article holds at most"},
      {"a text that is not UTF-8",
       [&] {
         // The bad byte is the third on the line, after "Ko", hence 1:3.
         WriteBytes(i / "texts/koniec.txt", {'K', 'o', 0xB3, '\n'});
       },
       "texts/koniec.txt:1:3: invalid UTF-8 byte 179"},
  };
  // Every fault is in place before the one build runs, so a message that hides another shows up as
  // a missing part below.
  for (const Fault& f : faults) f.plant();
  auto r = RunTool("lumo-issue", {"build", "i", "-o", "out/"}, dir.path());
  EXPECT_EQ(r.exitCode, 1);
  for (const Fault& f : faults)
    EXPECT_NE(r.err.find(f.says), std::string::npos) << f.kind << ": " << f.says << "\n" << r.err;
  EXPECT_FALSE(fs::exists(dir / "out"));
}

// build -o DIR/ makes the folder the reader runs from; verify DIR checks all of it.
TEST(NewIssue, ABuildIntoAFolderMakesARunnableIssue) {
  TempDir dir;
  ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
  // "music" must come before "[config]", or TOML would take it as a key of that table. Both stand
  // ahead of the first entry.
  Replace(dir / "i/issue.toml", "[[entry]]",
          "music = \"music/tune.score\"\n\n[config]\nvolume = 80\ncolour_scheme = 3\n\n[[entry]]");
  auto built = RunTool("lumo-issue", {"build", "i", "-o", "run/"}, dir.path());
  ASSERT_EQ(built.exitCode, 0) << built.err;
  const std::vector<uint8_t> cfg = ReadBytes(dir / "run/lumo.cfg");
  // The twelve bytes are six 16-bit numbers, low byte first. The volume of 80 is the second and
  // the colour scheme 3 is the sixth.
  EXPECT_EQ(cfg, (std::vector<uint8_t>{1, 0, 80, 0, 0, 0, 0, 0, 0, 0, 3, 0}));
  // The comma operator runs the conversion first and then reads its result, so t.mod exists by the
  // time it is compared. The build must give the same module as convert does.
  EXPECT_EQ(ReadBytes(dir / "run/happy.mod"),
            (RunTool("lumo-issue", {"convert", "module", "i/music/tune.score", "-o", "t.mod"},
                     dir.path()),
             ReadBytes(dir / "t.mod")));
  auto sound = RunTool("lumo-issue", {"verify", "run"}, dir.path());
  EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;

  // `change` damages either the finished folder `run` or the sources in `i`, and `args` must fit:
  // verify reads the first, a build into out/ the second.
  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<std::string> verify = {"verify", "run"};
  // The first case writes (16 << 20) + 1 = 16777217 bytes, a single byte over 16 MiB, so it also
  // pins the exact edge of the limit.
  const std::vector<Case> cases = {
      {"a module over the player's limit",
       [&] { WriteBytes(dir / "run/happy.mod", std::vector<uint8_t>((16 << 20) + 1)); }, verify,
       "over the limit of 16 MiB"},
      {"a module the decoder cannot open", [&] { WriteText(dir / "run/happy.mod", "no module"); },
       verify, "libopenmpt cannot open it as a module"},
      {"no settings", [&] { fs::remove(dir / "run/lumo.cfg"); }, verify,
       "lumo.cfg: none; the reader stops with \"Cannot load file: lumo.cfg\""},
      {"music in the manifest that no player opens",
       [&] {
         WriteText(dir / "i/music/tune.mod", "no module");
         // This finds its text only because the loop below adds the score to the manifest before
         // it calls `change`.
         Replace(dir / "i/issue.toml", "music = \"music/tune.score\"",
                 "music = \"music/tune.mod\"");
       },
       {"build", "i", "-o", "out/"},
       "tune.mod: libopenmpt cannot open it as a module"},
      {"a module in the archive, where the player never looks",
       [&] {
         Replace(dir / "i/issue.toml", "convert = \"font\"",
                 "convert = \"font\"\n\n[[entry]]\nname = \"happy.mod\"\nsource = "
                 "\"music/tune.score\"\nconvert = \"module\"");
       },
       {"build", "i", "-o", "out/"},
       "the music player loads happy.mod beside lumo.prg and never looks in the archive"},
  };
  // Each case starts from a new issue and a build that must succeed. That way the exit code 1
  // afterwards comes from the planted change and not from an earlier case.
  for (const Case& c : cases) {
    fs::remove_all(dir / "i");
    ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
    Replace(dir / "i/issue.toml", "[[entry]]", "music = \"music/tune.score\"\n[[entry]]");
    fs::remove_all(dir / "run");
    fs::remove_all(dir / "out");
    ASSERT_EQ(RunTool("lumo-issue", {"build", "i", "-o", "run/"}, dir.path()).exitCode, 0);
    c.change();
    auto r = RunTool("lumo-issue", c.args, dir.path());
    EXPECT_EQ(r.exitCode, 1) << c.what;
    EXPECT_NE((r.out + r.err).find(c.says), std::string::npos) << c.what << ": " << c.says << "\n"
                                                               << r.out << r.err;
    // For the build cases this shows that a refusal comes before the output folder is made; verify
    // has no reason to make it.
    EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
  }
}

// Mistakes and what the tools say about them.
TEST(NewIssue, MessagesSayWhatToDo) {
  TempDir dir;
  ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
  // This folder lies outside `i`, so it survives the loop, which removes and remakes `i` for each
  // case.
  fs::create_directory(dir / "empty");

  struct Case {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> args;
    // Not each case fails: the typographic characters give a warning with code 0, and so does
    // --help.
    int exitCode;
    std::vector<std::string> says;
  };
  const std::vector<std::string> build = {"build", "i", "-o", "o/lumo.prg"};
  std::vector<Case> cases = {
      {"an unknown key names the known ones",
       [&] { Replace(dir / "i/issue.toml", "convert = \"palette\"", "conver = \"palette\""); },
       build,
       1,
       {"issue.toml:", "an entry has no key \"conver\" (it knows name, file, source, convert,"}},
      {"a manifest that is not UTF-8",
       [&] { Replace(dir / "i/issue.toml", "# A new", "# A n\xFFw"); },
       build,
       1,
       {"issue.toml:1:6: invalid UTF-8 byte 255; the file is not UTF-8: save it as UTF-8"}},
      {"an article the issue lacks gets the hint to add its entry",
       [&] {
         // Without this option the articles are not built from the contents. This case also strips
         // the sources and gets the hint to add an entry; the next case keeps them and is told
         // that the source builds nothing.
         Replace(dir / "i/issue.toml", "options = { articles = true }\n", "");
         std::string c = ReadText(dir / "i/contents.toml");
         // Each round removes one line from "source = " through its newline, so the search ends.
         // With a match at 100 and the newline at 130 the count is 130 + 1 - 100 = 31.
         for (size_t at; (at = c.find("source = ")) != std::string::npos;)
           c.erase(at, c.find('\n', at) + 1 - at);
         WriteText(dir / "i/contents.toml", c);
       },
       build,
       1,
       {"\"wstep.txt\", which the archive does not hold",
        "contents.toml:8: article \"Słowo wstępne\": hint: add an entry for"}},
      {"a contents source that would build nothing",
       [&] { Replace(dir / "i/issue.toml", "options = { articles = true }\n", ""); },
       build,
       1,
       {"contents.toml:8: article \"Słowo wstępne\": source \"texts/wstep.txt\" builds nothing"}},
      {"a string left open is said in plain words at its place",
       [&] { Replace(dir / "i/contents.toml", "\"Redakcja\"", "\"Redakcja"); },
       build,
       1,
       {"contents.toml:10:19: a string is not closed on its line"}},
      {"a misspelt table of the contents, at its own line",
       [&] {
         Replace(dir / "i/contents.toml", "[[section]]\nname = \"Kultura\"",
                 "[[sections]]\nname = \"Kultura\"");
       },
       build,
       1,
       {"contents.toml:15:3: the contents has no key \"sections\"", "did you mean section?"}},
      {"a folder without a manifest",
       [] {},
       {"build", "empty", "-o", "x.prg"},
       1,
       {"empty is a folder without issue.toml"}},
      {"a converter kind that does not exist",
       [] {},
       {"convert", "pictures", "i/art/logo.png", "-o", "x.raw"},
       2,
       {"no converter of kind \"pictures\" (known kinds: module, picture,"}},
      {"an option a converter does not take",
       [] {},
       {"convert", "picture", "i/art/logo.png", "-o", "x.raw", "--option", "colour=3"},
       1,
       {"takes no option \"colour\" (it takes width, height, count, palette, remap, match, "
        "background)"}},
      {"typographic characters in titles are taken by their nearest, and said so",
       [&] { Replace(dir / "i/contents.toml", "\"Słowo wstępne\"", "\"„Słowo” wstępne\""); },
       build,
       0,
       {"warning: typographic characters that code page 852 lacks became the nearest it has in 1 "
        "file (i/contents.toml); --verbose lists each"}},
      {"build --help lists the keys and every converter's options",
       [] {},
       {"build", "--help"},
       0,
       {"name_bytes", "directory_at", "picture ", "count ", "articles ", "up to 20"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(dir / "i");
    ASSERT_EQ(RunTool("lumo-issue", {"new", "i"}, dir.path()).exitCode, 0);
    c.change();
    auto r = RunTool("lumo-issue", c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.what << "\n" << r.err;
    for (const std::string& part : c.says)
      EXPECT_NE((r.out + r.err).find(part), std::string::npos) << c.what << ": " << part << "\n"
                                                               << r.out << r.err;
    // A successful build leaves o/lumo.prg behind, so the check is for failing cases alone, and
    // the folder is removed afterwards to keep the next case's check honest.
    if (c.exitCode != 0) {
      EXPECT_FALSE(fs::exists(dir / "o")) << c.what;
    }
    fs::remove_all(dir / "o");
  }

  // Options on the command line as in the manifest: a logo at another size, its palette given.
  auto ok = RunTool(
      "lumo-issue",
      {"convert", "picture", "i/art/dzial.png", "-o", "d.raw", "--option", "width=320", "--option",
       "height=50", "--option", "count=6", "--option", "palette=i/art/palette.txt"},
      dir.path());
  EXPECT_EQ(ok.exitCode, 0) << ok.err;
  // Six pictures of 320 × 50 at one byte a pixel make 96000 bytes. The source is the issue left by
  // the last case above, which changed nothing in it.
  EXPECT_EQ(ReadBytes(dir / "d.raw").size(), 96000u);
}

// The reader's own spreads of an article, without an issue: one PNG a spread.
TEST(NewIssue, PreviewWritesTheReadersSpreads) {
  TempDir dir;
  std::string text;
  // In the file each line ends in a backslash and a newline. The backslash keeps the line break,
  // so the preview counts 40 lines and not one flowing paragraph.
  for (int i = 0; i < 40; ++i) text += "Wiersz numer " + std::to_string(i) + ".\\\n";
  WriteText(dir / "a.txt", text);
  auto r = RunTool("lumo-issue", {"preview", "a.txt", "-o", "pages"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Spreads overlap by one page: three pages give 01-02 and 02-03, which is two spreads. There is
  // no page four, so a file for 03-04 must not appear.
  EXPECT_NE(r.out.find("40 lines on 3 pages; 2 spreads"), std::string::npos) << r.out;
  const auto first = testing_support::ReadRgbPng(dir / "pages/pages-01-02.png");
  const auto second = testing_support::ReadRgbPng(dir / "pages/pages-02-03.png");
  EXPECT_EQ(first.width, 640);
  EXPECT_EQ(first.height, 350);
  EXPECT_NE(first.rgb, second.rgb);
  EXPECT_FALSE(fs::exists(dir / "pages/pages-03-04.png"));
}

}  // namespace
