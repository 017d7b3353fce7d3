#if LUMO_HAVE_SDL
// A session goes on where it was left: the window closed mid-article, the next start shows the
// last picture first and takes more keys as one uninterrupted run would; a log that cannot be
// used is said in one line and the reader starts afresh; an orderly end leaves no log.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "desktop_session.h"
#include "support/support.h"

namespace desktop_test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RunTool;
using testing_support::TempDir;

const fs::path kSample = testing_support::SampleIssueDir();

class ResumeTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing_support::ToolPath("lumo"))) GTEST_SKIP() << "lumo is not built";
    if (auto why = x_.Start()) GTEST_SKIP() << "no X server for the window tests: " << *why;
    // What the window must show after each step, from lumo-headless with the same keys.
    testing_support::WriteText(scratch_ / "script.txt",
                               "wait\nsnap menu.png\nkey down\nkey enter\n" + Settle("a") +
                                   "key right\n" + Settle("b") + "key right\n" + Settle("c") +
                                   "key esc\n" + Settle("back") + "key esc\n");
    const auto headless =
        RunTool("lumo-headless", {"--dir", kSample.string(), "--script",
                                  (scratch_ / "script.txt").string(), "--snapshots", snaps()});
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
  }
  // A fade or a slide may pass idle points of its own: a second wait finds the input wait.
  static std::string Settle(const std::string& name) {
    return "wait\nframes 150\nwait\nsnap " + name + ".png\n";
  }
  Env State() const { return {{"XDG_STATE_HOME", (scratch_ / "state").string()}}; }
  std::string snaps() const { return (scratch_ / "snaps").string(); }
  util::PngImage Expected(const std::string& name) const {
    return util::ReadPng(scratch_ / "snaps" / (name + ".png"));
  }
  std::vector<fs::path> Logs() const {
    std::vector<fs::path> logs;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratch_ / "state" / "lumo" / "sessions", ec))
      if (e.path().extension() == ".log") logs.push_back(e.path());
    return logs;
  }
  void Reach(Desktop& d, const std::string& name) {
    std::optional<util::PngImage> last;
    ASSERT_TRUE(d.WaitForFrame(Expected(name), 30s, last))
        << "the window does not show " << name << "; stderr: " << d.Stderr();
  }

  TempDir scratch_;
  Xvfb x_{scratch_.path()};
};

TEST_F(ResumeTest, AWindowClosedMidArticleGoesOnFromItsLastPicture) {
  {
    Desktop d(x_, scratch_.path());
    std::string why;
    ASSERT_TRUE(d.Start(kSample, {"--mute", "--scale", "1"}, why)) << why;
    Reach(d, "menu");
    d.Key("Down");
    d.Key("Return");
    Reach(d, "a");
    d.Key("Right");
    Reach(d, "b");
    ASSERT_TRUE(d.RequestClose());
    EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  }
  ASSERT_EQ(Logs().size(), 1u);
  // A scratch folder of its own for the screenshots, the same state folder for the logs.
  TempDir again;
  Desktop d(x_, again.path());
  std::string why;
  ASSERT_TRUE(d.Start(kSample, {"--mute", "--scale", "1"}, why, State())) << why;
  std::optional<util::PngImage> first;
  for (int tries = 0; tries < 5 && !first; ++tries) first = d.Screenshot();
  ASSERT_TRUE(first);
  EXPECT_TRUE(SamePicture(*first, Expected("b")))
      << DifferentPixels(*first, Expected("b")) << " pixels differ from the last picture";
  d.Key("Right");
  Reach(d, "c");
  d.Key("Escape");
  Reach(d, "back");
  d.Key("Escape");
  EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  EXPECT_TRUE(Logs().empty()) << "the orderly end left its log";
}

TEST_F(ResumeTest, ALogThatCannotBeUsedIsSaidInOneLineAndTheReaderStartsAfresh) {
  // A log to spoil: a session closed in the contents.
  {
    Desktop d(x_, scratch_.path());
    std::string why;
    ASSERT_TRUE(d.Start(kSample, {"--mute", "--scale", "1"}, why)) << why;
    Reach(d, "menu");
    d.Key("Down");
    ASSERT_TRUE(d.RequestClose());
    EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  }
  ASSERT_EQ(Logs().size(), 1u);
  const fs::path log = Logs()[0];
  const std::vector<uint8_t> good = testing_support::ReadBytes(log);
  ASSERT_GT(good.size(), 200u);
  struct Case {
    const char* name;
    std::function<void()> spoil;
  };
  const Case cases[] = {
      {"empty", [&] { testing_support::WriteBytes(log, {}); }},
      {"cut in its header",
       [&] {
         testing_support::WriteBytes(log, {good.begin(), good.begin() + 60});
       }},
      {"a bit flipped",
       [&] {
         auto b = good;
         b[150] ^= 4;
         testing_support::WriteBytes(log, b);
       }},
      {"foreign", [&] { testing_support::WriteText(log, "#!/bin/sh\necho hello\n"); }},
      {"a FIFO",
       [&] {
         fs::remove(log);
         ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
       }},
      {"over 64 MiB",
       [&] {
         fs::remove(log);
         testing_support::WriteBytes(log, good);
         fs::resize_file(log, (uint64_t{64} << 20) + 1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    TempDir run;
    Desktop d(x_, run.path());
    std::string why;
    ASSERT_TRUE(d.Start(kSample, {"--mute", "--scale", "1"}, why, State())) << why;
    Reach(d, "menu");  // from the titles: the highlight where the program starts it
    ASSERT_TRUE(d.RequestClose());
    EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
    std::string err, line;
    std::stringstream lines(d.Stderr());
    while (std::getline(lines, line))
      if (line.rfind("lumo: screenshot ", 0) != 0) err += line + "\n";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("starting afresh"), std::string::npos) << err;
  }
}

}  // namespace
}  // namespace desktop_test
#endif
