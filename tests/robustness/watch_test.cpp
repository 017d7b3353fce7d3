// Watching for saves: a watch sees every way an editor or a build saves the files it follows
// (written, replaced, removed, made, through a link, a file added to a folder that was listed)
// and nothing else beside them, with inotify and by polling alike; build --watch follows the
// files its build read, a missing one included.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/support.h"
#include "util/file_watcher.h"
#include "util/input_file.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteText;

TEST(Watching, AWatchSeesSavesOfItsFilesAndNothingBeside) {
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> act;
    bool changed;
  } cases[] = {
      {"a.txt written in place", [](const fs::path& d) { WriteText(d / "a.txt", "dwa!"); }, true},
      {"a.txt replaced by a rename",
       [](const fs::path& d) {
         WriteText(d / "new", "trzy");
         fs::rename(d / "new", d / "a.txt");
       },
       true},
      {"a.txt removed", [](const fs::path& d) { fs::remove(d / "a.txt"); }, true},
      {"the missing file made", [](const fs::path& d) { WriteText(d / "missing.txt", ""); }, true},
      {"a file made in a folder that was missing",
       [](const fs::path& d) {
         fs::create_directory(d / "later");
         WriteText(d / "later/x.txt", "x");
       },
       true},
      {"the target of a link written",
       [](const fs::path& d) { WriteText(d / "outside/t.txt", "longer"); }, true},
      {"a picture added to the listed folder",
       [](const fs::path& d) { WriteText(d / "pics/p2.png", "p"); }, true},
      {"lumo.prg made", [](const fs::path& d) { WriteText(d / "lumo.prg", "MZ"); }, true},
      {"a file beside them", [](const fs::path& d) { WriteText(d / "other.txt", "x"); }, false},
      {"a file in a subfolder", [](const fs::path& d) { WriteText(d / "sub/b.txt", "xx"); }, false},
      {"a temporary in the listed folder",
       [](const fs::path& d) { WriteText(d / "pics/.p2.png.lumo-1-abcdef", "p"); }, false},
      {"a.txt read", [](const fs::path& d) { ReadBytes(d / "a.txt"); }, false},
  };
  for (bool inotify : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + (inotify ? ", inotify" : ", polled"));
      TempDir dir;
      const fs::path& d = dir.path();
      WriteText(d / "a.txt", "raz");
      fs::create_directories(d / "sub");
      WriteText(d / "sub/b.txt", "b");
      fs::create_directories(d / "pics");
      WriteText(d / "pics/p1.png", "p");
      fs::create_directories(d / "outside");
      WriteText(d / "outside/t.txt", "t");
      fs::create_symlink("outside/t.txt", d / "l.txt");
      // An hour old, so that any change shows in a time even where the clock is coarse.
      for (const auto& e : fs::recursive_directory_iterator(d))
        if (!e.is_symlink())
          fs::last_write_time(e.path(), fs::last_write_time(e.path()) - std::chrono::hours(1));
      fs::last_write_time(d, fs::last_write_time(d) - std::chrono::hours(1));

      util::FileWatcher w(inotify);
      w.Watch(d / "a.txt");
      w.Watch(d / "l.txt");
      w.Watch(d / "missing.txt");
      w.Watch(d / "later/x.txt");
      w.WatchFolder(d / "pics", util::StampOf(d / "pics"));
      w.WatchName(d, "LUMO.PRG");
      EXPECT_EQ(w.Polled(), inotify ? 1u : 6u);  // inotify cannot watch a missing folder
      EXPECT_FALSE(w.Changed());
      c.act(d);
      EXPECT_EQ(w.Changed(), c.changed);
      EXPECT_FALSE(w.Changed()) << "said twice";
      EXPECT_FALSE(w.Wait(0));
    }
  }
}

TEST(Watching, AChangeBetweenTheReadAndTheWatchCounts) {
  for (bool inotify : {true, false}) {
    SCOPED_TRACE(inotify ? "inotify" : "polled");
    TempDir dir;
    WriteText(dir / "a.txt", "raz");
    const util::FileStamp read = util::StampOf(dir / "a.txt");
    WriteText(dir / "a.txt", "dwa!");
    util::FileWatcher w(inotify);
    w.Watch(dir / "a.txt", read);
    EXPECT_TRUE(w.Wait(0));
    EXPECT_FALSE(w.Changed());
    // Forgotten, nothing is watched any more.
    w.Clear();
    WriteText(dir / "a.txt", "trzy!");
    EXPECT_FALSE(w.Changed());
  }
}

// lumo-issue build --watch in the background, its standard output read line by line.
class BuildWatch {
 public:
  BuildWatch(const fs::path& cwd, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<std::string> all{testing_support::ToolPath("lumo-issue").string()};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    out_ = fdopen(out[0], "r");
  }
  ~BuildWatch() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    if (out_) std::fclose(out_);
  }
  // Waits for the next "watching" line: a build has ended and the watch has begun.
  bool Watching() {
    char line[4096];
    while (out_ && std::fgets(line, sizeof line, out_))
      if (std::string(line).starts_with("lumo-issue: watching ")) return true;
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::FILE* out_ = nullptr;
};

// Saved whole, as an editor saves: one change, never a half-written file for the build.
void Save(const fs::path& path, const std::string& text) {
  WriteText(path.string() + ".new", text);
  fs::rename(path.string() + ".new", path);
}

TEST(Watching, BuildWatchFollowsTheFilesTheBuildReadAMissingOneIncluded) {
  TempDir dir;
  auto made = testing_support::RunTool("lumo-issue", {"new", "issue"}, dir.path());
  ASSERT_EQ(made.exitCode, 0) << made.err;
  BuildWatch watch(dir.path(), {"build", "issue", "-o", "out/lumo.prg", "--watch"});
  ASSERT_TRUE(watch.Watching());
  const auto first = ReadBytes(dir / "out/lumo.prg");

  // A saved article builds again.
  Save(dir / "issue/texts/wstep.txt", "Nowy wstęp.\n");
  ASSERT_TRUE(watch.Watching());
  const auto second = ReadBytes(dir / "out/lumo.prg");
  EXPECT_NE(second, first);

  // Gone, the build fails and the output stays; back, it builds again.
  fs::rename(dir / "issue/texts/wstep.txt", dir / "wstep.txt");
  ASSERT_TRUE(watch.Watching());
  EXPECT_EQ(ReadBytes(dir / "out/lumo.prg"), second);
  fs::rename(dir / "wstep.txt", dir / "issue/texts/wstep.txt");
  ASSERT_TRUE(watch.Watching());
  Save(dir / "issue/texts/wstep.txt", "Jeszcze nowszy wstęp.\n");
  ASSERT_TRUE(watch.Watching());
  EXPECT_NE(ReadBytes(dir / "out/lumo.prg"), second);
}

}  // namespace
