// Every program's command line as the kit sets it up: usage faults are exit 2 and said as
// "PROGRAM: message" with control bytes escaped, a folder argument that names no folder is a
// usage fault, and numbers are checked whole (no NaN, no infinities).
#include "common/cli.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::HasControlBytes;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::Tree;

// Each program is run as a process inside a scratch folder, and the same checks are applied to
// all, so a program that words or handles its faults differently fails here.
TEST(CommandLine, EveryProgramRefusesBadOptionsAndFoldersAlike) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    // Looked for anywhere in the error output, so a case may give just the part of the message
    // that matters.
    std::string says;  // after "PROGRAM: "
  };
  // The ESC byte in an argument must come back as the four visible characters \x1B. 1e999 is too
  // large for a double and has to be refused like inf, not clipped to the upper bound.
  const Case cases[] = {
      {"lumo-demo", {"out", "--bogus"}, "The following argument was not expected: --bogus"},
      {"lumo-demo", {"--no\x1b-music", "out"}, "--no\\x1B-music"},
      {"lumo-demo", {"file"}, "file: not a folder"},
      {"lumo-demo", {}, "DIR is required"},
      {"lumo", {"--bogus"}, "The following argument was not expected: --bogus"},
      {"lumo", {"nowhere"}, "nowhere: no such folder"},
      {"lumo", {"file"}, "file: not a folder"},
      {"lumo", {"a\x1b[2Jb"}, "a\\x1B[2Jb: no such folder"},
      {"lumo", {"--scale", "nan"}, "--scale: a whole number from 1 to 8, not \"nan\""},
      {"lumo-headless", {"--bogus"}, "The following argument was not expected: --bogus"},
      {"lumo-headless", {"--dir", "nowhere"}, "--dir nowhere: no such folder"},
      {"lumo-headless", {"--dir", "file"}, "--dir file: not a folder"},
      {"lumo-headless", {"--dir", "a\x1b[2Jb"}, "--dir a\\x1B[2Jb: no such folder"},
      {"lumo-headless", {"--max-seconds", "nan"}, "--max-seconds: a number from 0.001 to"},
      {"lumo-headless", {"--max-seconds", "inf"}, "--max-seconds: a number from 0.001 to"},
      {"lumo-headless", {"--max-seconds", "1e999"}, "--max-seconds: a number from 0.001 to"},
      {"lumo-setup", {"--bogus"}, "The following argument was not expected: --bogus"},
      {"lumo-setup", {"nowhere", "--music", "on"}, "nowhere: no such folder"},
      {"lumo-setup", {"a\x1b[2Jb", "--show"}, "a\\x1B[2Jb: no such folder"},
      {"lumo-issue", {"list", "file", "--bogus"}, "The following argument was not expected"},
      {"lumo-issue", {"build", "nowhere", "-o", "x.prg"}, "nowhere"},
      {"lumo-issue", {"verify", "a\x1b[2Jb"}, "a\\x1B[2Jb"},
  };
  TempDir dir;
  // A plain file, so that "file" names something that is not a folder while "nowhere" names
  // nothing; the two faults have different messages.
  testing_support::WriteText(dir / "file", "not a folder");
  // Taken before the first run and compared after each one: a refused command must not leave an
  // output folder or file behind.
  const std::vector<std::string> before = Tree(dir.path());
  for (const Case& c : cases) {
    if (!fs::exists(testing_support::ToolPath(c.program))) continue;  // lumo needs SDL2
    SCOPED_TRACE(std::string(c.program) + " " + (c.args.empty() ? "" : c.args[0]));
    auto r = RunTool(c.program, c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(std::string(c.program) + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
    EXPECT_EQ(Tree(dir.path()), before);
  }
}

// Options and the folder in any order; a missing folder is made.
TEST(CommandLine, DemoTakesItsOptionBeforeOrAfterTheFolder) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--no-music", "a/quiet"}, {"b/quiet", "--no-music"}, {"tune"}}) {
    ASSERT_EQ(RunTool("lumo-demo", args, dir.path()).exitCode, 0) << args[0];
    // With the option first the folder is the second argument; otherwise it is the first, also
    // when it stands alone.
    const fs::path out = dir / (args[0] == "--no-music" ? args[1] : args[0]);
    EXPECT_TRUE(fs::exists(out / "lumo.prg")) << out;
    const std::vector<uint8_t> cfg = ReadBytes(out / "lumo.cfg");
    ASSERT_EQ(cfg.size(), 12u);
    // A single argument means that --no-music was not given, so the music word is 1; with the
    // option it is 0.
    EXPECT_EQ(cfg[0], args.size() == 1 ? 1 : 0) << out;  // the music word's low byte
  }
  // The option must not also be taken for the folder's name and made on disk.
  EXPECT_FALSE(fs::exists(dir / "--no-music"));
}

TEST(CommandLine, NumbersAreCheckedWholeAndHandedOnPlain) {
  struct Case {
    const char* text;
    bool whole;
    std::optional<double> value;  // nothing: refused
  };
  // 2000 and 9 are well formed but over the upper bounds, 1000 and 8. 007 is read as decimal 7,
  // not refused as octal. Whole numbers take digits only, so 0x10, +3, 1.5 and a trailing space
  // are refused.
  const Case cases[] = {
      {"0.5", false, 0.5}, {"1e3", false, 1000}, {".25", false, 0.25}, {"nan", false, {}},
      {"NaN", false, {}},  {"inf", false, {}},   {"-inf", false, {}},  {"1e999", false, {}},
      {"", false, {}},     {" 1", false, {}},    {"1x", false, {}},    {"2000", false, {}},
      {"-1", false, {}},   {"8", true, 8},       {"007", true, 7},     {"0x10", true, {}},
      {"1.5", true, {}},   {"9", true, {}},      {"+3", true, {}},     {"3 ", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"" + (c.whole ? " whole" : ""));
    CLI::App app;
    // Outside both ranges, so an accepted case can match only if parsing has stored the value.
    double value = -1;
    app.add_option("--n", value)
        ->check(cli::Number(c.whole ? 1 : 0.001, c.whole ? 8 : 1000, c.whole));
    const std::vector<std::string> args = {"--n", c.text};
    // The first element stands for the program's name, which the parser skips. The pointers added
    // below point into the strings of args, which must stay unchanged until the parse is done.
    std::vector<const char*> argv = {"test"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    if (c.value) {
      EXPECT_NO_THROW(app.parse(static_cast<int>(argv.size()), argv.data()));
      EXPECT_EQ(value, *c.value);
    } else {
      // The exact type matters: the refusal has to come from the check on the text, not from a
      // later failed conversion to double.
      EXPECT_THROW(app.parse(static_cast<int>(argv.size()), argv.data()), CLI::ValidationError);
    }
  }
}

}  // namespace
