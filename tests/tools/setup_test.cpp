// lumo-setup from outside: the 12 bytes it writes, --show, its questions on a terminal, and
// what it does with folders and files it cannot use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::WriteBytes;

using Bytes = std::vector<uint8_t>;

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Setup, WritesTheChosenBytesAndShowsThemBack) {
  struct Case {
    std::vector<std::string> args;
    Bytes expected;
  } cases[] = {
      {{"--music", "on", "--scheme", "0"}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {{"--music", "off", "--scheme", "9"}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0}},
      {{"--music", "on", "--volume", "150", "--separation", "1", "--interpolation", "cubic",
        "--ramping", "10", "--scheme", "6"},
       {1, 0, 150, 1, 3, 11, 0, 0, 0, 0, 6, 0}},
      {{"--music", "on", "--volume", "default", "--interpolation", "amiga", "--ramping", "off"},
       {1, 0, 0, 0, 5, 1, 0, 0, 0, 0, 0, 0}},
      {{}, Bytes(12, 0)},  // not a terminal: a file of the defaults
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.push_back(dir.path().string());
    auto r = RunTool("lumo-setup", args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), c.expected) << args[0];
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"lumo.cfg"});
  }

  TempDir dir;
  ASSERT_EQ(
      RunTool("lumo-setup", {"--music", "on", "--volume", "80", "--scheme", "3", "--ramping", "4"},
              dir.path())
          .exitCode,
      0);
  auto shown = RunTool("lumo-setup", {"--show"}, dir.path());
  EXPECT_EQ(shown.exitCode, 0) << shown.err;
  for (const char* text :
       {"12 bytes", "music          on", "colour scheme  3  green blue red", "volume         80 %",
        "separation     60 % (default)", "ramping        4"})
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;

  // Options on top of an existing file change only what they name.
  ASSERT_EQ(RunTool("lumo-setup", {".", "--scheme", "5"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{1, 0, 80, 0, 0, 5, 0, 0, 0, 0, 5, 0}));
  ASSERT_EQ(RunTool("lumo-setup", {".", "--music", "off"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{0, 0, 80, 0, 0, 5, 0, 0, 0, 0, 5, 0}));
}

TEST(Setup, ShowSaysWhatTheReaderMakesOfOddFiles) {
  TempDir dir;
  auto missing = RunTool("lumo-setup", {"--show"}, dir.path());
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_NE(missing.err.find("does not exist"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("Cannot load file: lumo.cfg"), std::string::npos) << missing.err;

  WriteBytes(dir / "lumo.cfg", {0, 1, 0});  // only the high byte of the music word: on
  auto shortFile = RunTool("lumo-setup", {"--show"}, dir.path());
  EXPECT_EQ(shortFile.exitCode, 1);
  EXPECT_NE(shortFile.out.find("short: 3 of 12 bytes"), std::string::npos) << shortFile.out;
  EXPECT_NE(shortFile.out.find("music          on"), std::string::npos) << shortFile.out;

  // A longer file: the reader takes its first 12 bytes; a rewrite keeps those and is 12 long.
  Bytes longer = {0, 0, 250, 0, 9, 0, 0, 0, 0, 0, 12, 7, 1, 2, 3};
  WriteBytes(dir / "lumo.cfg", longer);
  auto shown = RunTool("lumo-setup", {"--show"}, dir.path());
  EXPECT_EQ(shown.exitCode, 0);
  for (const char* text : {"volume         200 %", "sinc (8 taps)", "12  not a scheme",
                           "byte 11 = 7", "the other 3 are ignored"})
    EXPECT_NE(shown.out.find(text), std::string::npos) << text << "\n" << shown.out;
  ASSERT_EQ(RunTool("lumo-setup", {"--music", "on"}, dir.path()).exitCode, 0);
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{1, 0, 250, 0, 9, 0, 0, 0, 0, 0, 12, 7}));
}

TEST(Setup, RefusesBadValuesAndFoldersItCannotUseLeavingNothingBehind) {
  TempDir dir;
  WriteBytes(dir / "file", {1});
  fs::create_directory(dir / "cfgdir");
  fs::create_directory(dir / "cfgdir" / "lumo.cfg");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* message;
  } cases[] = {
      {{"--scheme", "10"}, 2, "0 to 9"},
      {{"--scheme", "x"}, 2, "0 to 9"},
      {{"--volume", "0"}, 2, "1 to 200"},
      {{"--volume", "201"}, 2, "1 to 200"},
      {{"--music", "maybe"}, 2, "\"on\" or \"off\""},
      {{"--interpolation", "fast"}, 2, "amiga"},
      {{"--ramping", "11"}, 2, "1 to 10"},
      {{"--show", "--scheme", "1"}, 2, "alone"},
      {{"--frobnicate"}, 2, ""},
      {{"nothere", "--music", "on"}, 2, "no such folder"},
      {{"file", "--music", "on"}, 2, "not a folder"},
      {{"cfgdir", "--music", "on"}, 1, "lumo.cfg is not a file"},
      {{"a/../../b", "--show"}, 2, "no such folder"},
      {{"a\x1b[2Jb", "--music", "on"}, 2, "a\\x1B[2Jb: no such folder"},  // shown, not obeyed
      {{"--music", "on\x07"}, 2, "not \"on\\x07\""},
  };
  for (const Case& c : cases) {
    auto r = RunTool("lumo-setup", c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args[0] << " " << r.err;
    EXPECT_EQ(r.err.find_first_of("\x1b\x07"), std::string::npos) << r.err;
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"cfgdir", "file"})) << c.args[0];
    EXPECT_EQ(Names(dir / "cfgdir"), std::vector<std::string>{"lumo.cfg"});
  }
  auto list = RunTool("lumo-setup", {"--list-schemes"}, dir.path());
  EXPECT_EQ(list.exitCode, 0);
  EXPECT_NE(list.out.find("  6  red red red: grey levels of the red"), std::string::npos)
      << list.out;
}

struct Terminal {
  int exitCode = -1;
  std::string screen;  // everything the program wrote to the terminal
};

// Runs lumo-setup on a pseudo-terminal in `cwd`, typing `input`. `asNobody` drops a root
// test's rights first, so that the folder permissions it sets up apply.
Terminal RunOnTerminal(const fs::path& cwd, const std::string& input,
                       const std::vector<std::string>& args = {}, bool asNobody = false) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid < 0) throw std::runtime_error("forkpty failed");
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    if (asNobody && getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(127);
    std::string exe = testing_support::ToolPath("lumo-setup").string();
    std::vector<char*> argv = {exe.data()};
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  // The terminal keeps typed lines until the program reads them, so all can be typed at once.
  if (write(master, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot type on the terminal");
  Terminal t;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) break;  // a program waiting for more input than was typed
    ssize_t n = read(master, buf, sizeof buf);
    if (n <= 0) break;  // the program has ended and closed the terminal
    t.screen.append(buf, static_cast<size_t>(n));
  }
  kill(pid, SIGKILL);  // harmless when it has ended; ends one that waits for more
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  t.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return t;
}

TEST(Setup, AsksForEachSettingOnATerminal) {
  TempDir dir;
  // Music on, scheme 4, volume 90, separation kept, interpolation "linear" after a wrong answer,
  // ramping kept.
  Terminal t = RunOnTerminal(dir.path(), "on\n4\n90\n\nlenear\nlinear\n\n");
  EXPECT_EQ(t.exitCode, 0) << t.screen;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{1, 0, 90, 0, 2, 0, 0, 0, 0, 0, 4, 0}));
  for (const char* text : {"Music (on/off) [off]", "9  green red red", "Colour scheme (0-9) [0]",
                           "not \"lenear\"", "Volume ramping"})
    EXPECT_NE(t.screen.find(text), std::string::npos) << text << "\n" << t.screen;

  // Asked again, the answers of the file are the defaults; music off skips the music bytes.
  t = RunOnTerminal(dir.path(), "\n\n\n\n\n\n");
  EXPECT_EQ(t.exitCode, 0) << t.screen;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{1, 0, 90, 0, 2, 0, 0, 0, 0, 0, 4, 0}));
  EXPECT_NE(t.screen.find("Music (on/off) [on]"), std::string::npos) << t.screen;
  EXPECT_NE(t.screen.find("Volume, percent (1-200, default 100) [90]"), std::string::npos)
      << t.screen;
  t = RunOnTerminal(dir.path(), "off\n\n");
  EXPECT_EQ(t.exitCode, 0) << t.screen;
  EXPECT_EQ(t.screen.find("Volume"), std::string::npos) << t.screen;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{0, 0, 90, 0, 2, 0, 0, 0, 0, 0, 4, 0}));

  // Input ending half-way (Ctrl-D) writes nothing.
  t = RunOnTerminal(dir.path(), "on\n\x04");
  EXPECT_EQ(t.exitCode, 1) << t.screen;
  EXPECT_NE(t.screen.find("nothing written"), std::string::npos) << t.screen;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{0, 0, 90, 0, 2, 0, 0, 0, 0, 0, 4, 0}));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"lumo.cfg"});
}

// A damaged file: every value out of range is said so and offered as the default, so Enter
// goes through; --reset writes the defaults.
TEST(Setup, ADamagedFileIsAnsweredWithTheDefaults) {
  TempDir dir;
  WriteBytes(dir / "lumo.cfg", {1, 0, 255, 201, 9, 30, 0, 0, 0, 0, 12, 0});
  Terminal t = RunOnTerminal(dir.path(), "\n\n\n\n\n\n");
  EXPECT_EQ(t.exitCode, 0) << t.screen;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  for (const char* text : {"holds 12 here, which is out of range", "Colour scheme (0-9) [0]",
                           "holds 255 here", "Volume, percent (1-200, default 100) [default]",
                           "holds 201 here", "holds 9 here", "holds 30 here"})
    EXPECT_NE(t.screen.find(text), std::string::npos) << text << "\n" << t.screen;

  WriteBytes(dir / "lumo.cfg", {1, 0, 255, 201, 9, 30, 1, 2, 3, 4, 12, 5});
  auto r = RunTool("lumo-setup", {"--reset", "--scheme", "2"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "lumo.cfg"), (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0}));
}

// Folders it may not read or write are named as such, before any question.
TEST(Setup, SaysWhenAFolderCannotBeReadOrWritten) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);
  fs::create_directory(dir / "locked");
  fs::create_directory(dir / "readonly");
  WriteBytes(dir / "readonly" / "lumo.cfg", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0});
  fs::permissions(dir / "locked", fs::perms::none);
  fs::permissions(dir / "readonly", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
  Terminal locked = RunOnTerminal(dir.path(), "\n", {"locked"}, true);
  EXPECT_EQ(locked.exitCode, 1) << locked.screen;
  EXPECT_NE(locked.screen.find("cannot read locked/lumo.cfg: Permission denied"), std::string::npos)
      << locked.screen;
  EXPECT_EQ(locked.screen.find("does not exist"), std::string::npos) << locked.screen;

  Terminal readonly = RunOnTerminal(dir.path(), "\n", {"readonly"}, true);
  EXPECT_EQ(readonly.exitCode, 1) << readonly.screen;
  EXPECT_NE(readonly.screen.find("cannot write lumo.cfg into this folder"), std::string::npos)
      << readonly.screen;
  EXPECT_EQ(readonly.screen.find("Music"), std::string::npos) << readonly.screen;
  fs::permissions(dir / "locked", fs::perms::owner_all);
}

}  // namespace
