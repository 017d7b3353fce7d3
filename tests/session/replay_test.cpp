// A run's input log played again gives the run again: the same frames, trace and sound; and a
// log of the first part of a run, played with the rest of its script, the same frames as the
// whole run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "host/headless/headless_host.h"
#include "session/session.h"
#include "startup/entry.h"
#include "support/support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kSample = testing_support::SampleIssueDir();
const fs::path kTour = fs::path(LUMO_SOURCE_DIR) / "tests" / "golden" / "tour.script";

struct Run {
  CommandResult result;
  fs::path out;
};

// lumo-headless on the sample with `args`, its frames, trace and sound into `out`.
CommandResult Headless(const fs::path& out, std::vector<std::string> args) {
  fs::create_directories(out);
  std::vector<std::string> all = {
      "--dir",   kSample.string(),         "--record", (out / "frames").string(),
      "--trace", (out / "trace").string(), "--audio",  (out / "sound.wav").string()};
  all.insert(all.end(), args.begin(), args.end());
  return RunTool("lumo-headless", all);
}

void ExpectSameFrames(const fs::path& a, const fs::path& b, size_t from = 0) {
  const auto ta = Tree(a), tb = Tree(b);
  ASSERT_EQ(ta, tb);
  ASSERT_GT(ta.size(), from);
  for (size_t i = from; i < ta.size(); ++i)
    ASSERT_EQ(ReadBytes(a / ta[i]), ReadBytes(b / tb[i])) << ta[i];
}

TEST(Replay, ALoggedTourPlayedAgainGivesTheSameFramesTraceAndSound) {
  TempDir dir;
  const CommandResult first =
      Headless(dir / "first", {"--script", kTour.string(), "--log", (dir / "tour.log").string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const CommandResult again = Headless(dir / "again", {"--replay", (dir / "tour.log").string()});
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, first.out);
  EXPECT_EQ(again.err, first.err);
  ExpectSameFrames(dir / "first" / "frames", dir / "again" / "frames");
  EXPECT_EQ(ReadBytes(dir / "again" / "trace"), ReadBytes(dir / "first" / "trace"));
  EXPECT_EQ(ReadBytes(dir / "again" / "sound.wav"), ReadBytes(dir / "first" / "sound.wav"));
}

TEST(Replay, ALogOfARunsStartGoesOnWithTheRestOfItsScript) {
  // Into the second article and out, then the end: cut after a key, the rest begins with a wait.
  const std::string start = "wait\nkey down\nwait\nkey enter\nwait\nkey right\nwait\nkey esc\n";
  const std::string rest =
      "wait\nkey down\nwait\nkey enter\nwait\nkey right\nwait\nkey esc\n"
      "wait\nkey esc\n";
  TempDir dir;
  WriteText(dir / "whole.script", start + rest);
  WriteText(dir / "start.script", start + "close\n");
  WriteText(dir / "rest.script", rest);
  const CommandResult whole =
      Headless(dir / "whole", {"--script", (dir / "whole.script").string()});
  ASSERT_EQ(whole.exitCode, 0) << whole.err;
  const CommandResult cut = Headless(dir / "cut", {"--script", (dir / "start.script").string(),
                                                   "--log", (dir / "s.log").string()});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  const CommandResult resumed =
      Headless(dir / "resumed",
               {"--replay", (dir / "s.log").string(), "--script", (dir / "rest.script").string()});
  ASSERT_EQ(resumed.exitCode, 0) << resumed.err;
  ExpectSameFrames(dir / "whole" / "frames", dir / "resumed" / "frames");
  EXPECT_EQ(ReadBytes(dir / "resumed" / "trace"), ReadBytes(dir / "whole" / "trace"));
}

TEST(Replay, ALogOfARebuiltIssueGoesToItsLastPositionInsteadAndSaysSo) {
  TempDir dir;
  // Into an article, two spreads on, and left there.
  WriteText(dir / "read.script",
            "wait\nkey down\nwait\nkey enter\nwait\nkey right\nwait\nkey right\nwait\nclose\n");
  const CommandResult logged = Headless(dir / "logged", {"--script", (dir / "read.script").string(),
                                                         "--log", (dir / "l.log").string()});
  ASSERT_EQ(logged.exitCode, 0) << logged.err;
  // The same issue with other settings: its inputs would no longer be its session.
  const fs::path rebuilt = dir / "rebuilt";
  fs::create_directories(rebuilt);
  for (const char* f : {"lumo.prg", "happy.mod", "lumo.cfg"})
    fs::copy_file(kSample / f, rebuilt / f);
  std::vector<uint8_t> cfg = ReadBytes(rebuilt / "lumo.cfg");
  cfg[10] ^= 1;  // the colour scheme
  WriteBytes(rebuilt / "lumo.cfg", cfg);
  WriteText(dir / "snap.script", "wait\nsnap here.png\nclose\n");
  auto run = [&](const std::string& name, std::vector<std::string> first) {
    first.insert(first.end(),
                 {"--dir", rebuilt.string(), "--script", (dir / "snap.script").string(),
                  "--snapshots", (dir / name).string()});
    return RunTool("lumo-headless", first);
  };
  const CommandResult replayed = run("replayed", {"--replay", (dir / "l.log").string()});
  ASSERT_EQ(replayed.exitCode, 0) << replayed.err;
  EXPECT_NE(replayed.err.find("going to item"), std::string::npos) << replayed.err;
  EXPECT_EQ(std::count(replayed.err.begin(), replayed.err.end(), '\n'), 1) << replayed.err;
  const std::string item = replayed.err.substr(replayed.err.find("item ") + 5);
  const std::string at = item.substr(0, item.find(',')) + ":3";
  EXPECT_NE(replayed.err.find(", spread 3"), std::string::npos) << replayed.err;
  const CommandResult opened = run("opened", {"--open", at});
  ASSERT_EQ(opened.exitCode, 0) << opened.err;
  EXPECT_EQ(ReadBytes(dir / "replayed" / "here.png"), ReadBytes(dir / "opened" / "here.png"));
}

// A process killed while it logs leaves what it wrote: every whole record (one write each), and
// at most a part of the last. Cut at 20 places, whole records and torn ones, each log is read
// and replayed to the picture the run showed at its last record.
TEST(Replay, ALogCutAnywhereReplaysToThePictureItsRunShowedThere) {
  TempDir dir;
  const fs::path log = dir / "tour.log";
  const CommandResult first =
      Headless(dir / "first", {"--script", kTour.string(), "--log", log.string()});
  ASSERT_EQ(first.exitCode, 0) << first.err;
  const std::vector<uint8_t> whole = ReadBytes(log);
  const size_t records = (whole.size() - session::kHeaderBytes) / session::kRecordBytes;
  ASSERT_GT(records, 40u);
  WriteText(dir / "snap.script", "snap here.png\nclose\n");
  for (int k = 1; k <= 20; ++k) {
    const size_t cut = session::kHeaderBytes + records * k / 21 * session::kRecordBytes +
                       (k % 2 ? 0 : 11);  // every other one torn
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    WriteBytes(dir / "cut.log", {whole.begin(), whole.begin() + static_cast<long>(cut)});
    const session::Log cutLog = session::ReadLog(dir / "cut.log");
    EXPECT_EQ(cutLog.tornTail, k % 2 == 0);
    session::SessionPlayer player;
    player.Replay(cutLog, kSample);
    uint64_t frame = 0;
    host::headless::Options o;
    o.dir = kSample;
    o.script = host::headless::ParseScript("snap here.png\nclose\n");
    o.snapshots = dir.path();
    o.feed = [&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
      const uint64_t next = player.Service(m, now, idle, playing);
      if (!playing && frame == 0) frame = m.FrameNumber();
      return next;
    };
    FILE* null = std::fopen("/dev/null", "w");
    host::headless::HeadlessHost host(std::move(o), null, stderr);
    host.Prepare();
    EXPECT_EQ(host.Run(lumo::RunReader), 0);
    std::fclose(null);
    ASSERT_GT(frame, 0u);
    EXPECT_EQ(ReadBytes(dir / "here.png"),
              ReadBytes(dir / "first" / "frames" / host::headless::HeadlessHost::RecordName(frame)))
        << "frame " << frame;
  }
}

TEST(Replay, ABadLogIsRefusedWithOneLineAndNothingRuns) {
  TempDir dir;
  WriteText(dir / "bad.log", "not a log at all");
  const CommandResult r = Headless(dir / "out", {"--replay", (dir / "bad.log").string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("not a session log"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace
