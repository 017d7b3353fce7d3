// Files and paths, tried as a hostile user would: the tools read only regular files inside the
// manifest's folder and within each format's limit, replace only regular files (never one they
// read), leave no temporaries behind, swap an extraction in whole; the reader's DOS opens only
// regular files inside its folder, the same host file for a name every time; lumo-headless's
// outputs go through the same writer and its messages put no raw control bytes on a terminal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "authoring/issue_writer.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "support/reader_folder.h"
#include "support/support.h"
#include "support/test_host.h"
#include "util/atomic_file.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing_support::HasControlBytes;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::Tree;
using testing_support::WriteBytes;
using testing_support::WriteText;

// A pid no process has (above any pid_max): its temporaries are stale.
constexpr const char* kDeadPid = "999999999";

// An empty `part` is found in any text, so a case whose message is empty would check nothing.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A tool run that fails with `code`, saying `message`.
struct ToolCase {
  std::string tool;
  // The loops print args[0] and args[1] in their trace, so every case needs at least two
  // arguments.
  std::vector<std::string> args;
  int code;
  // Looked for inside stderr, not compared with the whole of it, so a case may quote just the part
  // that matters.
  std::string message;
};

// Makes a file of `bytes` length without writing its contents: resize_file needs an existing file,
// so an empty one is written first and then lengthened. Where the file system supports holes, even
// 256 MiB takes next to no disk. Returns the bare file name, which works as an argument for a tool
// that runs in the file's folder.
std::string Sparse(const fs::path& path, uintmax_t bytes) {
  WriteText(path, "");
  fs::resize_file(path, bytes);
  return path.filename().string();
}

// A folder with the demonstration issue extracted into src/, and a secret beside it.
struct Sources {
  // `dir` is constructed before this body runs, so the steps here can use it. demo.prg has to be
  // written before the extraction that reads it. The "old" in out.prg is a marker: a test that
  // still finds it after a build knows the output was not replaced.
  Sources() {
    WriteBytes(dir / "demo.prg", authoring::BuildIssue(authoring::DemoIssueEntries()));
    auto r = RunTool("lumo-issue", {"extract", "demo.prg", "src"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    WriteText(dir / "secret.txt", "secret\n");
    WriteText(dir / "out.prg", "old");
  }
  // Puts nothing between the old text and the new, so a caller that needs its entry to start on a
  // line of its own passes the newline too.
  void Append(const std::string& toml) {
    std::vector<uint8_t> m = ReadBytes(dir / "src/issue.toml");
    m.insert(m.end(), toml.begin(), toml.end());
    WriteBytes(dir / "src/issue.toml", m);
  }
  // Runs in `dir`, so both paths are relative to it, and writes over the "old" marker when it
  // succeeds. `more` goes after the fixed arguments, for options such as --allow-outside.
  testing_support::CommandResult Build(std::vector<std::string> more = {}) {
    std::vector<std::string> args{"build", "src/issue.toml", "-o", "out.prg"};
    args.insert(args.end(), more.begin(), more.end());
    return RunTool("lumo-issue", args, dir.path());
  }
  TempDir dir;
};

// Each case is built twice from the same manifest: without the option it must fail and leave
// out.prg alone, with --allow-outside it must succeed. The second run shows that the place of the
// file was the one reason for the refusal.
TEST(FilesAndPaths, BuildReadsOutsideTheManifestsFolderOnlyWhenAllowed) {
  struct Case {
    std::string what;
    std::string toml;  // appended to the manifest
    // Part of the message only: the absolute path differs with each temporary folder, so that case
    // stops at the opening slash.
    std::string message;
  } cases[] = {
      {"a file up and out", "[[entry]]\nname = \"x.dat\"\nfile = \"../secret.txt\"\n",
       "\"x.dat\": file \"../secret.txt\" leads outside the manifest's folder"},
      {"an absolute file", "[[entry]]\nname = \"x.dat\"\nfile = \"SECRET\"\n",
       "\"x.dat\": file \"/"},
      {"a link that leads out", "[[entry]]\nname = \"x.dat\"\nfile = \"out.txt\"\n",
       "file \"out.txt\" leads outside"},
      {"a source up and out",
       "[[entry]]\nname = \"x.txt\"\nsource = \"../secret.txt\"\nconvert = \"text\"\n",
       "\"x.txt\": source \"../secret.txt\" leads outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh set for each case, because the allowed build replaces out.prg and the manifest has
    // grown by the case's entry.
    Sources s;
    // A link's relative target counts from the link's own folder, so this one leads from src/ to
    // the secret.txt beside it.
    fs::create_symlink("../secret.txt", s.dir / "src/out.txt");
    std::string toml = c.toml;
    // SECRET stands for a path known only once the temporary folder exists; 6 is its length. The
    // search minds case, so the "secret.txt" in the other cases is left as it is.
    if (size_t at = toml.find("SECRET"); at != std::string::npos)
      toml.replace(at, 6, (s.dir / "secret.txt").string());
    s.Append("\n" + toml);
    auto r = s.Build();
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "--allow-outside")) << r.err;
    EXPECT_EQ(ReadBytes(s.dir / "out.prg"), Bytes({'o', 'l', 'd'}));
    auto allowed = s.Build({"--allow-outside"});
    EXPECT_EQ(allowed.exitCode, 0) << allowed.err;
  }
  // The stub, and a link that stays inside, too.
  Sources s;
  // The stub must exist at the outer path as well, or the build could fail because the file is
  // absent rather than because of where it is.
  fs::copy_file(s.dir / "src/stub.exe", s.dir / "stub.exe");
  const Bytes bytes = ReadBytes(s.dir / "src/issue.toml");
  std::string m(bytes.begin(), bytes.end());
  // 17 is the length of stub = "stub.exe" with its quotes. If the manifest did not hold that text,
  // find would give npos and replace would throw, so the test cannot go on with an unchanged
  // manifest.
  m.replace(m.find("stub = \"stub.exe\""), 17, "stub = \"../stub.exe\"");
  WriteText(s.dir / "src/issue.toml", m);
  auto r = s.Build();
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "stub \"../stub.exe\" leads outside")) << r.err;
  fs::create_symlink("stub.exe", s.dir / "src/in.exe");
  // `m` still holds the edited text, so the 11 characters of ../stub.exe are what is replaced. The
  // stub is now named through a link whose target is in src/, and the build has to pass without
  // --allow-outside.
  m.replace(m.find("../stub.exe"), 11, "in.exe");
  WriteText(s.dir / "src/issue.toml", m);
  EXPECT_EQ(s.Build().exitCode, 0);
}

// Devices, FIFOs, folders and files one byte over a limit are given to each kind of input: the
// issue, the manifest, the files a manifest names, the converter's source and the headless script.
TEST(FilesAndPaths, InputsAreRegularFilesWithinTheirFormatsLimit) {
  TempDir dir;
  testing_support::MakeReaderFolder(dir.path());
  // Opening a FIFO for reading normally waits for a writer, and there is none here: a tool that
  // opened it before looking at its type would hang instead of failing.
  mkfifo((dir / "fifo").c_str(), 0600);
  fs::create_directory(dir / "folder");
  // One byte past the limit, the smallest size that must be refused: 16 x 1048576 + 1 = 16777217,
  // the number the message quotes. The text and PNG files below are one byte over theirs in the
  // same way.
  const std::string big = Sparse(dir / "big.toml", (16u << 20) + 1);
  Sparse(dir / "big.txt", (1u << 20) + 1);
  Sparse(dir / "big.png", (256u << 20) + 1);
  const std::string entry = "[[entry]]\nname = \"x.dat\"\n";
  // An absolute path outside the folder, which is why its case passes --allow-outside: the refusal
  // must then come from the type of the file and not from its place.
  WriteText(dir / "dev.toml", entry + "file = \"/dev/zero\"\n");
  WriteText(dir / "fifo.toml", entry + "file = \"fifo\"\n");
  WriteText(dir / "text.toml", entry + "source = \"big.txt\"\nconvert = \"text\"\n");
  WriteText(dir / "png.toml", entry + "source = \"big.png\"\nconvert = \"font\"\n");
  ToolCase cases[] = {
      {"lumo-issue", {"list", "/dev/zero"}, 1, "/dev/zero: not a regular file (a device)"},
      {"lumo-issue", {"verify", "fifo"}, 1, "fifo: not a regular file (a FIFO)"},
      {"lumo-issue", {"extract", "/dev/zero", "x"}, 1, "not a regular file (a device)"},
      {"lumo-issue", {"convert", "text", "/dev/zero", "-o", "x"}, 1, "not a regular file"},
      {"lumo-issue", {"convert", "text", "folder", "-o", "x"}, 1, "not a regular file (a folder)"},
      {"lumo-issue",
       {"build", "dev.toml", "-o", "x", "--allow-outside"},
       1,
       "entry 0 \"x.dat\": /dev/zero: not a regular file (a device)"},
      {"lumo-issue", {"build", "fifo.toml", "-o", "x"}, 1, "fifo: not a regular file (a FIFO)"},
      {"lumo-issue", {"build", "fifo", "-o", "x"}, 1, "fifo: not a regular file (a FIFO)"},
      {"lumo-issue",
       {"build", big, "-o", "x"},
       1,
       "big.toml: 16777217 bytes, over the limit of 16 MiB for a manifest"},
      {"lumo-issue",
       {"build", "text.toml", "-o", "x"},
       1,
       "over the limit of 1 MiB for an article's text"},
      {"lumo-issue",
       {"build", "png.toml", "-o", "x"},
       1,
       "over the limit of 256 MiB for a PNG of the largest picture accepted"},
      {"lumo-headless",
       {"--script", "/dev/zero"},
       2,
       "--script /dev/zero: not a regular file (a device)"},
      {"lumo-headless", {"--script", "fifo"}, 2, "--script fifo: not a regular file (a FIFO)"},
      {"lumo-headless", {"--script", big}, 2, "over the limit of 16 MiB for a script"},
  };
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args[0] + " " + c.args[1]);
    auto r = RunTool(c.tool, c.args, dir.path());
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    // Where a case names an output, it is x, so one check covers them all: a refused input leaves
    // no output, not even an empty one.
    EXPECT_FALSE(fs::exists(dir / "x"));
  }
}

// Gives each tool an output path that is a FIFO or a link to something that is no regular file.
// The run must fail, and the folder must list the same names before and after, so neither a
// replaced link nor a leftover temporary goes unnoticed.
TEST(FilesAndPaths, OutputsReplaceOnlyRegularFilesOrNothing) {
  TempDir dir;
  testing_support::MakeReaderFolder(dir.path());
  WriteText(dir / "a.txt", "abc\n");
  mkfifo((dir / "fifo").c_str(), 0600);
  fs::create_symlink("/dev/null", dir / "null");
  fs::create_symlink("fifo", dir / "to-fifo");
  fs::create_directories(dir / "src");
  // The manifest is among the files an extraction writes, so a FIFO under its name blocks the
  // extraction into src/ even with --force.
  mkfifo((dir / "src/issue.toml").c_str(), 0600);
  fs::create_directories(dir / "snaps");
  mkfifo((dir / "snaps/s.png").c_str(), 0600);
  // The snapshot's name comes from the script and its folder from --snapshots, so the run meets
  // the FIFO at snaps/s.png.
  WriteText(dir / "snap.script", "wait\nsnap s.png\nkey esc\n");
  ToolCase cases[] = {
      {"lumo-issue", {"build", "src/x.toml", "-o", "fifo"}, 1, "fifo: not a regular file (a FIFO)"},
      {"lumo-issue", {"build", "src/x.toml", "-o", "null"}, 1, "(a link to a device)"},
      {"lumo-issue", {"convert", "text", "a.txt", "-o", "to-fifo"}, 1, "(a link to a FIFO)"},
      {"lumo-issue",
       {"extract", "lumo.prg", "src", "--force"},
       2,
       "src/issue.toml: not a regular file (a FIFO)"},
      {"lumo-headless", {"--trace", "fifo"}, 2, "--trace fifo: not a regular file (a FIFO)"},
      {"lumo-headless", {"--audio", "null"}, 2, "(a link to a device)"},
      {"lumo-headless",
       {"--snapshots", "snaps", "--script", "snap.script"},
       3,
       "snaps/s.png: not a regular file (a FIFO)"},
      {"lumo-setup", {".", "--music", "on", "--scheme", "1"}, 1, "lumo.cfg"},
  };
  WriteText(dir / "src/x.toml", "[[entry]]\nname = \"x.dat\"\nfile = \"../a.txt\"\n");
  for (const ToolCase& c : cases) {
    SCOPED_TRACE(c.tool + " " + c.args[0] + " " + c.args[1]);
    // lumo.cfg becomes a link just for this case, the last one, so the runs before it have the
    // folder's own file. It is done before the names are listed, or the change would count as the
    // tool's.
    if (c.tool == "lumo-setup") {
      fs::remove(dir / "lumo.cfg");
      fs::create_symlink("/dev/null", dir / "lumo.cfg");
    }
    const std::vector<std::string> before = Tree(dir.path());
    std::vector<std::string> args = c.args;
    // x.toml takes ../a.txt from outside src/. Without the option the build could be refused for
    // that input, and the case would say nothing about the output.
    if (c.tool == "lumo-issue" && args[0] == "build") args.push_back("--allow-outside");
    auto r = RunTool(c.tool, args, dir.path());
    EXPECT_EQ(r.exitCode, c.code) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_EQ(Tree(dir.path()), before);
  }
  // The lists compared above hold names, so a FIFO replaced by a regular file of the same name
  // would pass there; stat tells the two apart.
  struct stat s {};
  for (const char* fifo : {"fifo", "src/issue.toml", "snaps/s.png"})
    EXPECT_TRUE(stat((dir / fifo).c_str(), &s) == 0 && S_ISFIFO(s.st_mode)) << fifo;
}

// The output is tried as the manifest, as a link to it and as three files that are read because
// the manifest names them. The contents are compared once, after all the runs, so damage done by
// any of them would show.
TEST(FilesAndPaths, BuildNeverWritesOverAFileItReads) {
  Sources s;
  // The same file under another path: comparing the names as given would miss it.
  fs::create_symlink("src/issue.toml", s.dir / "manifest-link");
  const Bytes manifest = ReadBytes(s.dir / "src/issue.toml");
  const Bytes article = ReadBytes(s.dir / "src/pomoc.txt");
  for (const std::string output :
       {"src/issue.toml", "manifest-link", "src/pomoc.txt", "src/fnt.fnt.png", "src/stub.exe"}) {
    SCOPED_TRACE(output);
    auto r = RunTool("lumo-issue", {"build", "src/issue.toml", "-o", output}, s.dir.path());
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_TRUE(Contains(r.err, output + ": a file the build reads; refused, nothing written"))
        << r.err;
  }
  // convert has no manifest; its one input named as its output must be refused with the same
  // words.
  auto r = RunTool("lumo-issue", {"convert", "text", "src/pomoc.txt", "-o", "src/pomoc.txt"},
                   s.dir.path());
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(Contains(r.err, "a file the build reads")) << r.err;
  EXPECT_EQ(ReadBytes(s.dir / "src/issue.toml"), manifest);
  EXPECT_EQ(ReadBytes(s.dir / "src/pomoc.txt"), article);
}

// What a process leaves in `dir` when a signal ends it in the middle of `write`.
std::vector<std::string> LeftAfterSignal(const fs::path& dir, int sig,
                                         const std::function<void()>& write) {
  // The child does the writing, so the signal ends it and not the test. The caller's `write`
  // raises the signal itself, while its objects are still alive; the raise after it serves a
  // `write` that returns.
  pid_t pid = fork();
  if (pid == 0) {
    write();
    raise(sig);
    // Reached only if the signal did not end the child. The parent then sees a plain exit, and its
    // check fails. _exit also keeps the child from running the test program's exit handlers.
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // The child must be ended by the signal itself: cleaning up and then exiting with a code would
  // not do, since the parent could not tell that it was interrupted.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig);
  return Tree(dir);
}

// First an interrupted process must clean up after itself, then a later run must clear what a dead
// process could not. The name of a temporary carries the pid of its maker, which is how the two
// kinds are set apart here.
TEST(FilesAndPaths, InterruptedWritesLeaveNothingAndStaleTemporariesGo) {
  for (int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    TempDir dir;
    WriteText(dir / "out.prg", "old");
    auto left = LeftAfterSignal(dir.path(), sig, [&] {
      util::AtomicFile file(dir / "out.prg");
      file.Write(Bytes(1000, 7));
      // Without the flush the 1000 bytes could still be in the stdio buffer, and the signal would
      // not catch a partly written file.
      std::fflush(file.File());
      util::StagingFolder staging(dir / "src");
      // A nested folder with files at both levels, so that removing the staging folder takes more
      // than deleting one empty directory.
      fs::create_directories(staging.path() / "sub");
      WriteText(staging.path() / "sub/a.txt", "a");
      WriteText(staging.path() / "issue.toml", "b");
      // Raised inside the lambda, so neither destructor has run: whatever removes the temporaries
      // has to do so on the signal.
      raise(sig);
    });
    EXPECT_EQ(left, std::vector<std::string>{"out.prg"});
    EXPECT_EQ(ReadBytes(dir / "out.prg"), Bytes({'o', 'l', 'd'}));
  }

  // Stale ones (of a process that is gone) go; those of a live process stay; and neither makes
  // an extraction's folder count as not empty.
  Sources s;
  const std::string stale = std::string(".out.prg.lumo-") + kDeadPid + "-a1b2c3";
  // The pid of the test itself, which surely lives while the tool runs.
  const std::string live = ".out.prg.lumo-" + std::to_string(getpid()) + "-a1b2c3";
  WriteText(s.dir / stale, "half");
  WriteText(s.dir / live, "busy");
  // Both carry the mark and the same ending, so the pid in the name is what decides which of them
  // goes.
  for (const std::string& name : {stale, live}) ASSERT_TRUE(util::MarkAsTemporary(s.dir / name));
  EXPECT_EQ(s.Build().exitCode, 0);
  EXPECT_FALSE(fs::exists(s.dir / stale));
  EXPECT_TRUE(fs::exists(s.dir / live));

  // One leftover inside the folder to be extracted into and one beside it; only the second is
  // marked. The extraction runs without --force and still has to accept the folder.
  fs::create_directories(s.dir / "again" / (std::string(".again.lumo-") + kDeadPid + "-x1y2z3"));
  fs::create_directories(s.dir / (std::string(".again.lumo-") + kDeadPid + "-q1w2e3") / "sub");
  ASSERT_TRUE(util::MarkAsTemporary(s.dir / (std::string(".again.lumo-") + kDeadPid + "-q1w2e3")));
  auto r = RunTool("lumo-issue", {"extract", "demo.prg", "again"}, s.dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // `src` came from the same demo.prg, so equal trees mean that the extraction is whole and the
  // leftover inside is no longer listed.
  EXPECT_EQ(Tree(s.dir / "again"), Tree(s.dir / "src"));
  for (const auto& e : fs::directory_iterator(s.dir.path()))
    EXPECT_FALSE(Contains(e.path().filename().string(), kDeadPid)) << e.path();
}

// Follows one folder through a refused extraction, a successful one, and one run from inside the
// folder. What the issue holds is replaced; the user's files, the link and the folder's
// permissions must come through.
TEST(FilesAndPaths, ExtractForceSwapsTheWholeFolderIn) {
  Sources s;
  // An older extraction, with the user's own files in it.
  WriteText(s.dir / "src/notes.txt", "mine");
  fs::create_directories(s.dir / "src/drafts");
  WriteText(s.dir / "src/drafts/d.txt", "draft");
  fs::create_symlink("../secret.txt", s.dir / "src/secret-link");
  // An edited copy of a file that the extraction writes, unlike notes.txt and the draft, which the
  // issue knows nothing of.
  WriteText(s.dir / "src/pomoc.txt", "an older text\n");
  fs::permissions(s.dir / "src", fs::perms(0750));
  std::vector<authoring::IssueEntry> entries = authoring::DemoIssueEntries();
  // The one name the old folder lacks, so the expected tree is the old one plus extra.dat.
  entries.push_back({"extra.dat", {1, 2, 3}, std::nullopt});
  WriteBytes(s.dir / "new.prg", authoring::BuildIssue(entries));
  const std::vector<std::string> old = Tree(s.dir / "src");

  // Refused: the old folder as it was, nothing beside it.
  fs::create_directory(s.dir / "src/extra.dat");
  auto refused = RunTool("lumo-issue", {"extract", "new.prg", "src", "--force"}, s.dir.path());
  EXPECT_EQ(refused.exitCode, 2) << refused.err;
  fs::remove(s.dir / "src/extra.dat");
  EXPECT_EQ(Tree(s.dir / "src"), old);

  auto r = RunTool("lumo-issue", {"extract", "new.prg", "src", "--force"}, s.dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> expected = old;
  expected.push_back("extra.dat");
  // The name was added at the end, while the lists are compared in order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Tree(s.dir / "src"), expected);
  EXPECT_NE(ReadBytes(s.dir / "src/pomoc.txt"), Bytes({'a', 'n'}));
  EXPECT_EQ(ReadBytes(s.dir / "src/notes.txt"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_EQ(ReadBytes(s.dir / "src/drafts/d.txt"), Bytes({'d', 'r', 'a', 'f', 't'}));
  EXPECT_TRUE(fs::is_symlink(s.dir / "src/secret-link"));
  EXPECT_EQ(fs::status(s.dir / "src").permissions() & fs::perms::all, fs::perms(0750));
  // Building from the extracted folder must give back new.prg byte for byte, which shows that the
  // new manifest and the files it names belong together.
  EXPECT_EQ(
      RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "again.prg"}, s.dir.path()).exitCode,
      0);
  EXPECT_EQ(ReadBytes(s.dir / "again.prg"), ReadBytes(s.dir / "new.prg"));
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(s.dir.path()))
    if (util::IsTemporaryName(e.path().filename().string())) beside.push_back(e.path());
  EXPECT_TRUE(beside.empty());

  // The folder it runs in is not swapped away from under it (and the user's shell).
  struct stat before {
  }, after{};
  stat((s.dir / "src").c_str(), &before);
  // The tool's working directory is src itself, so the issue is at ../demo.prg and the target is
  // ".".
  auto here = RunTool("lumo-issue", {"extract", "../demo.prg", ".", "--force"}, s.dir / "src");
  EXPECT_EQ(here.exitCode, 0) << here.err;
  stat((s.dir / "src").c_str(), &after);
  // The same inode means that the folder was filled in place. Renaming a new folder over the name
  // would give another inode and leave the shell in a folder that is gone.
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(
      RunTool("lumo-issue", {"build", "src/issue.toml", "-o", "again.prg"}, s.dir.path()).exitCode,
      0);
  // The folder last held new.prg's files; the manifest must now describe demo.prg again, without
  // extra.dat.
  EXPECT_EQ(ReadBytes(s.dir / "again.prg"), ReadBytes(s.dir / "demo.prg"));
}

// The same in a folder large enough that the names looked for are tried spelling by
// spelling rather than the folder read.
TEST(FilesAndPaths, DosOpensOnlyRegularFilesInsideItsFolderOneHostFileAName) {
  for (bool large : {false, true}) {
    SCOPED_TRACE(large ? "a large folder" : "a small folder");
    TempDir dir;
    fs::create_directory(dir / "issue");
    if (large) {
      // 1500 names of over 200 characters come to more than 300000 bytes, past the 262144 that the
      // size check below asks for.
      const std::string filler(200, 'x');
      for (int i = 0; i < 1500; ++i) std::ofstream(dir / "issue" / (filler + std::to_string(i)));
      struct stat st {};
      // How a directory's size is reported depends on the file system. Where it stays small the
      // test stops here, rather than trying the small folder's way twice and passing.
      ASSERT_EQ(stat((dir / "issue").c_str(), &st), 0);
      ASSERT_GT(st.st_size, 256 << 10);  // past what is read whole
    }
    WriteText(dir / "secret.txt", "secret");
    WriteText(dir / "issue/inside.txt", "inside");
    mkfifo((dir / "issue/fifo.dat").c_str(), 0600);
    fs::create_directory(dir / "issue/folder.dat");
    fs::create_symlink("../secret.txt", dir / "issue/out.txt");
    fs::create_symlink(dir / "secret.txt", dir / "issue/abs.txt");
    fs::create_symlink("inside.txt", dir / "issue/in.txt");
    // Leaves the folder by .. and comes back into it: where the path ends is what counts, so this
    // one opens.
    fs::create_symlink("../issue/inside.txt", dir / "issue/round.txt");
    fs::create_symlink("nothing.txt", dir / "issue/dangling.txt");
    // Three files that differ only in case, which takes a host file system that minds case.
    WriteText(dir / "issue/LUMO.PRG", "upper");
    WriteText(dir / "issue/lumo.prg", "lower");
    WriteText(dir / "issue/Lumo.prg", "mixed");

    testing_support::TestHost host;
    pc::Machine m(host, {.dir = dir / "issue"});
    struct Case {
      std::string name;
      std::string file;  // what it opens, empty: nothing
    } cases[] = {
        {"inside.txt", "inside.txt"},
        {"INSIDE.TXT", "inside.txt"},
        {"in.txt", "inside.txt"},
        {"round.txt", "inside.txt"},
        {"out.txt", ""},
        {"abs.txt", ""},
        {"dangling.txt", ""},
        {"fifo.dat", ""},
        {"folder.dat", ""},
        {"../secret.txt", ""},
        {"lumo.prg", "LUMO.PRG"},
        {"LUMO.prg", "LUMO.PRG"},
        {"lUmO.PrG", "LUMO.PRG"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // Resolve gives the host path with links followed, so in.txt and round.txt are expected to
      // come back as inside.txt, and an empty path means that nothing opens.
      fs::path p = m.dos().Resolve(c.name);
      EXPECT_EQ(p.empty() ? "" : p.filename().string(), c.file);
    }
    // Three lookups met the ambiguous name, yet one note is expected. ASSERT, because notes[0] is
    // read next.
    ASSERT_EQ(host.notes.size(), 1u);
    EXPECT_TRUE(Contains(host.notes[0],
                         "(LUMO.PRG, Lumo.prg, lumo.prg); every open of that name "
                         "reads LUMO.PRG"))
        << host.notes[0];

    // The folder's names follow it as it changes.
    WriteText(dir / "issue/new.txt", "new");
    EXPECT_EQ(m.dos().Resolve("NEW.TXT").filename(), "new.txt");
    fs::remove(dir / "issue/LUMO.PRG");
    // With LUMO.PRG gone the next of the names in the note's order takes over, which is also their
    // byte order: capitals sort before small letters.
    EXPECT_EQ(m.dos().Resolve("LUMO.PRG").filename(), "Lumo.prg");
    fs::remove(dir / "issue/inside.txt");
    EXPECT_TRUE(m.dos().Resolve("inside.txt").empty());
    // in.txt itself is still there, but its target is gone, so it has become a dangling link.
    EXPECT_TRUE(m.dos().Resolve("in.txt").empty());
  }
}

// A program file that links out of the folder is no program file: the reader stops as it does
// on a missing one.
TEST(FilesAndPaths, ReaderStopsOnAProgramFileThatLinksOut) {
  TempDir dir;
  fs::create_directory(dir / "issue");
  testing_support::MakeReaderFolder(dir / "issue");
  // The program is moved out and a link left under its name, so a reader that followed the link
  // would find a working program and start.
  fs::rename(dir / "issue/lumo.prg", dir / "lumo.prg");
  fs::create_symlink("../lumo.prg", dir / "issue/lumo.prg");
  WriteText(dir / "quit.script", "wait\nkey esc\n");
  auto r = RunTool("lumo-headless", {"--dir", "issue", "--script", "quit.script"}, dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "Dysk wirtualny nie istnieje\r\n\a\r\n");
}

// One run writes a trace, a sound file, frames and a video, among files that would catch a writer
// with predictable temporary names and next to leftovers of a dead process.
TEST(FilesAndPaths, HeadlessOutputsGoThroughTheAtomicWriter) {
  TempDir dir;
  fs::create_directory(dir / "issue");
  testing_support::MakeReaderFolder(dir / "issue");
  WriteText(dir / "quit.script", "wait\nkey esc\n");
  WriteText(dir / "outside.txt", "keep");
  fs::create_directories(dir / "frames");
  // What a fixed temporary name would have followed or destroyed.
  fs::create_symlink("outside.txt", dir / "trace.txt.tmp");
  WriteText(dir / "sound.wav.tmp", "mine");
  fs::create_symlink("../outside.txt", dir / "frames/frame-000001.png.tmp");
  // And what a killed run left.
  for (const std::string name :
       {".trace.txt.lumo-", "frames/.frame-000007.png.lumo-", "films/.film.mkv.lumo-"}) {
    fs::create_directories((dir / name).parent_path());  // films/: a folder no other output sweeps
    // Each leftover is in the folder of the output it is named for, so the run's own writing there
    // is what has to remove it.
    WriteText(dir / (name + kDeadPid + "-a1b2c3"), "half");
    ASSERT_TRUE(util::MarkAsTemporary(dir / (name + kDeadPid + "-a1b2c3")));
  }
  auto r = RunTool("lumo-headless",
                   {"--dir", "issue", "--script", "quit.script", "--trace", "trace.txt", "--audio",
                    "sound.wav", "--record", "frames", "--video", "films/film.mkv"},
                   dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadBytes(dir / "outside.txt"), Bytes({'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_symlink(dir / "trace.txt.tmp"));
  EXPECT_EQ(ReadBytes(dir / "sound.wav.tmp"), Bytes({'m', 'i', 'n', 'e'}));
  EXPECT_GT(fs::file_size(dir / "trace.txt"), 0u);
  EXPECT_GT(fs::file_size(dir / "sound.wav"), 44u);
  EXPECT_TRUE(fs::exists(dir / "frames/frame-000001.png"));
  EXPECT_GT(fs::file_size(dir / "films/film.mkv"), 0u);
  // Goes through all the folders, so leftovers in frames/ and films/ count too. The .tmp files set
  // up above are still there and must not be taken for the writer's temporaries.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_FALSE(util::IsTemporaryName(e.path().filename().string())) << e.path();
}

// An output never replaces what the run reads, nor another output: refused before anything runs.
TEST(FilesAndPaths, HeadlessRefusesOutputsThatAreInputsOrEachOther) {
  TempDir dir;
  fs::create_directory(dir / "issue");
  testing_support::MakeReaderFolder(dir / "issue");
  fs::rename(dir / "issue/lumo.cfg", dir / "issue/LUMO.CFG");  // the reader opens any case
  WriteText(dir / "issue/happy.mod", "mod");
  WriteText(dir / "quit.script", "wait\nkey esc\n");
  WriteText(dir / "snap.script", "wait\nsnap s.png\nsnap s.png\nkey esc\n");
  fs::create_symlink("quit.script", dir / "script.link");
  // A second name for the same file, with no link to follow: only comparing the files' identity,
  // not their paths, shows that it is lumo.prg.
  fs::create_hard_link(dir / "issue/lumo.prg", dir / "hard.prg");
  fs::create_directory(dir / "frames");
  // The tree alone would miss a file rewritten under its own name, so the bytes are kept too.
  // is_regular_file follows links, so script.link is read through to its target.
  auto contents = [&] {
    std::vector<std::pair<std::string, Bytes>> all;
    for (const std::string& f : Tree(dir.path()))
      if (fs::is_regular_file(dir / f)) all.emplace_back(f, ReadBytes(dir / f));
    return all;
  };
  const auto before = contents();
  const std::vector<std::string> treeBefore = Tree(dir.path());
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--audio", "issue/happy.mod"}, "--audio issue/happy.mod: is the issue's happy.mod"},
      {{"--trace", "issue/lumo.prg"}, "is the issue's lumo.prg, which the run reads"},
      {{"--trace", "issue/LUMO.CFG"}, "is the issue's lumo.cfg"},
      {{"--trace", "issue/lumo.cfg"}, "would become one of the issue's files"},
      {{"--trace", "quit.script"}, "--trace quit.script: is the --script file"},
      {{"--audio", "script.link"}, "is the --script file"},
      {{"--video", "hard.prg"}, "is the issue's lumo.prg"},
      {{"--video", "a.mkv", "--trace", "a.mkv"}, "--video a.mkv: is also the --trace output"},
      {{"--trace", "t.txt", "--audio", "./t.txt"}, "--audio ./t.txt: is also the --trace output"},
      {{"--record", "frames", "--trace", "frames/frame-000002.png"}, "is a frame --record writes"},
      {{"--script", "snap.script", "--snapshots", "frames", "--audio", "frames/s.png"},
       "snap frames/s.png: is also the --audio output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args{"--dir", "issue"};
    // A case that brings its own --script keeps it; the others get the one that quits.
    if (std::find(c.args.begin(), c.args.end(), "--script") == c.args.end())
      args.insert(args.end(), {"--script", "quit.script"});
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = RunTool("lumo-headless", args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(Contains(r.err, "nothing run")) << r.err;
    // Nothing on stdout bears out the "nothing run" in the message.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(Tree(dir.path()), treeBefore);
    EXPECT_EQ(contents(), before);
  }
  // The same snapshot twice is one output, and outputs beside the inputs are fine.
  auto r = RunTool("lumo-headless",
                   {"--dir", "issue", "--script", "snap.script", "--snapshots", "issue", "--trace",
                    "issue/trace.txt"},
                   dir.path());
  EXPECT_EQ(r.exitCode, 0) << r.err;
  // The snapshot and the trace land in the issue's folder itself: being there is no ground for
  // refusal, only taking the place of a file the run reads.
  EXPECT_TRUE(fs::exists(dir / "issue/s.png"));
  EXPECT_TRUE(fs::exists(dir / "issue/trace.txt"));
}

// Escape sequences are put into each thing a message may quote: a command, a key, a file name, a
// folder and an option.
TEST(FilesAndPaths, HeadlessMessagesEscapeWhatTheyQuote) {
  TempDir dir;
  testing_support::MakeReaderFolder(dir.path());
  struct Case {
    std::string what;
    // Used only when `args` is empty; the cases with arguments of their own run without it.
    std::string script;
    std::vector<std::string> args;
  } cases[] = {
      {"an unknown command", "\x1b]0;owned\x07\n", {}},
      {"an unknown key", "key \x1b[2J\n", {}},
      {"a snap that cannot be written", "wait\nsnap no/\x1b[31m.png\n", {}},
      {"a folder that is not one", "", {"--dir", "a\x1b[2Jb"}},
      {"an unknown option", "", {"--\x1b[2J"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(dir / "s.script", c.script);
    std::vector<std::string> args = c.args;
    if (args.empty()) args = {"--script", "s.script"};
    auto r = RunTool("lumo-headless", args, dir.path());
    EXPECT_NE(r.exitCode, 0);
    // The expected text is a backslash followed by x1B, four printable characters. Both checks are
    // needed: a message that simply dropped the byte would pass the second one alone.
    EXPECT_TRUE(Contains(r.err, "\\x1B")) << r.err;
    EXPECT_FALSE(HasControlBytes(r.err)) << r.err;
  }
}

}  // namespace
