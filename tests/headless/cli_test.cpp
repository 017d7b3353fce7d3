// lumo-headless from outside: its command line, the reader's output, trace and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "host/headless/headless_host.h"
#include "pc/interrupts.h"
#include "support/png_probe.h"
#include "support/reader_folder.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigBytes;
using testing_support::MakeReaderFolder;
using testing_support::ReaderFolder;
using testing_support::RunTool;
using testing_support::TempDir;

// Ends the run once the program waits in its menu; harmless while there is none.
constexpr const char* kLeaveScript = "wait\nkey esc\n";

// One traced interrupt. The line "12 int 10 ax=0013" gives frame 12, vector 0x10 and ax 0x13: the
// frame is decimal, the other two are hexadecimal.
struct TraceLine {
  uint64_t frame;
  int vector;
  int ax;
};

std::vector<TraceLine> ReadTrace(const fs::path& path) {
  std::ifstream f(path);
  // A missing file is reported here and the function goes on to return an empty list, so callers
  // that need lines check for that themselves.
  EXPECT_TRUE(f) << path;
  std::vector<TraceLine> lines;
  std::string line;
  const std::regex form("([0-9]+) int ([0-9a-f]{2}) ax=([0-9a-f]{4})");
  while (std::getline(f, line)) {
    std::smatch m;
    // The whole line must fit the form, with lower-case hexadecimal digits of fixed width. One
    // that doesn't is a failure but is skipped, so the conversions below get nothing but digits.
    if (!std::regex_match(line, m, form)) {
      ADD_FAILURE() << "trace line in the wrong form: " << line;
      continue;
    }
    lines.push_back(
        {std::stoull(m[1]), std::stoi(m[2], nullptr, 16), std::stoi(m[3], nullptr, 16)});
  }
  return lines;
}

// Keeps the high byte of ax, the function number: ax=0100 gives 1. The order of the calls is kept,
// as the test compares the sequence.
std::vector<int> MusicCalls(const std::vector<TraceLine>& trace) {
  std::vector<int> ah;
  for (const auto& t : trace)
    if (t.vector == pc::music_call::kVector) ah.push_back(t.ax >> 8);
  return ah;
}

// Names of files and folders at any depth, without their contents; enough to show that a run
// created or removed something.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(dir)) names.insert(e.path().string());
  return names;
}

TEST(HeadlessCliTest, MissingConfigPrintsItsMessage) {
  TempDir dir;
  MakeReaderFolder(dir.path(), ReaderFolder{.config = std::nullopt});
  // Once run in the folder, once pointed at it.
  for (bool pointed : {false, true}) {
    // Without --dir the tool works in the folder it is started in, and both ways must give the
    // same output.
    auto r = pointed ? RunTool("lumo-headless", {"--dir", dir.path().string()})
                     : RunTool("lumo-headless", {}, dir.path());
    // The reader treats this as an ordinary end: exit code 0 and the message on standard output,
    // with nothing on standard error.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out,
              "\r\n\r\n\a\r\nCannot load file: lumo.cfg\r\nRun SETUP.EXE and try again.\r\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST(HeadlessCliTest, MusicCallsFollowTheMusicWord) {
  struct Case {
    const char* what;
    std::vector<uint8_t> config;
    bool music;
  };
  // Both configurations are lengthened with bytes that say the opposite of their music word, 0xFF
  // after "off" and 0 after "on". Code that looked at the tail would get both cases wrong.
  std::vector<uint8_t> longOff = ConfigBytes(0, 3), longOn = ConfigBytes(1, 0);
  longOff.resize(40, 0xFF);
  longOn.resize(40, 0);
  // Music is on when either of the first two bytes is not zero: 00h 01h counts as on. A file cut
  // to one byte still decides by that byte, and the 7 in third place of a short file has no
  // effect.
  const Case cases[] = {
      {"empty", {}, false},
      {"one byte of music", {0x01}, true},
      {"short, no music", {0x00, 0x00, 0x07}, false},
      {"short, music", {0x05, 0x00, 0x00}, true},
      {"12 bytes, no music", ConfigBytes(0, 2), false},
      {"12 bytes, music 1", ConfigBytes(1, 0), true},
      {"12 bytes, bytes 00h 01h", ConfigBytes(0x0100, 0), true},
      {"longer, no music", longOff, false},
      {"longer, music", longOn, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeReaderFolder(dir.path(), ReaderFolder{.config = c.config});
    // Without a script the program would stay in its menu, and the run would not end by itself.
    testing_support::WriteText(dir / "leave.txt", kLeaveScript);
    auto r =
        RunTool("lumo-headless", {"--trace", "trace.txt", "--script", "leave.txt"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto trace = ReadTrace(dir / "trace.txt");
    // Shows that tracing worked, or the empty list expected without music would prove nothing.
    EXPECT_FALSE(trace.empty());
    // With music on, functions 0, 1 and 2 are called once each and in this order; with music off
    // the vector isn't called at all.
    EXPECT_EQ(MusicCalls(trace), (c.music ? std::vector<int>{0, 1, 2} : std::vector<int>{}));
  }
}

TEST(HeadlessCliTest, RecordedFramesMatchTheModes) {
  TempDir dir;
  MakeReaderFolder(dir.path());
  testing_support::WriteText(dir / "leave.txt", kLeaveScript);
  auto r =
      RunTool("lumo-headless",
              {"--trace", "trace.txt", "--record", "frames", "--script", "leave.txt"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // Mode sets by frame: a call traced at frame k shows from frame k + 1 on.
  std::map<uint64_t, int> modeFrom{{1, 0x03}};
  for (const auto& t : ReadTrace(dir / "trace.txt")) {
    // Vector 10h with a high byte of 0 sets the video mode. Bit 7 of the mode number only asks to
    // keep the screen memory, so it is masked off. Of two mode sets in the same frame, the later
    // replaces the earlier in the map.
    if (t.vector == 0x10 && (t.ax >> 8) == 0) modeFrom[t.frame + 1] = t.ax & 0x7F;
  }
  size_t count = std::distance(fs::directory_iterator(dir / "frames"), fs::directory_iterator());
  ASSERT_GT(count, 0u);
  std::map<int, int> framesOfMode;
  // Frames are numbered from 1 without gaps: each number up to the count of files must have its
  // file.
  for (uint64_t n = 1; n <= count; ++n) {
    auto path = dir / "frames" / host::headless::HeadlessHost::RecordName(n);
    ASSERT_TRUE(fs::exists(path)) << path;
    // Finds the last mode set at or before frame n. With entries at 1 and 5, frame 4 takes the
    // first and frame 5 the second. The entry for frame 1 makes sure there is always one to step
    // back to.
    int mode = std::prev(modeFrom.upper_bound(n))->second;
    ++framesOfMode[mode];
    auto picture = testing_support::ReadRgbPng(path);
    switch (mode) {
      case 0x10:
        EXPECT_EQ(picture.width, 640) << path;
        EXPECT_EQ(picture.height, 350) << path;
        break;
      case 0x13:
        EXPECT_EQ(picture.width, 320) << path;
        EXPECT_EQ(picture.height, 200) << path;
        break;
      case 0x03:
        EXPECT_EQ(picture.width, 640) << path;
        EXPECT_EQ(picture.height, 400) << path;
        // Text frames are recorded as plain black, whatever text is on the screen.
        EXPECT_EQ(picture.Colours(), (std::set<util::Rgb>{{0, 0, 0}})) << path;
        break;
      default:
        ADD_FAILURE() << "mode " << mode;
    }
  }
  // The checks above would also pass on a run that never reached the reading screen.
  EXPECT_GT(framesOfMode[0x10], 0);
}

// A fatal stop puts the screen back into text mode for its message, whichever stop it is.
TEST(HeadlessCliTest, FatalStopsEndInTextMode) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    bool program;
    int exitCode;
    std::string out;
  };
  // The stops differ in exit code: the runtime error passes on its number, 203, while the missing
  // program file ends with 0 and just a message.
  const Case cases[] = {
      {"heap too small",
       {"--heap", "16384"},
       true,
       203,
       "Runtime error 203 at ShowPackedPicture.\r\n"},
      {"no program file", {}, false, 0, "Dysk wirtualny nie istnieje\r\n\a\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeReaderFolder(dir.path());
    if (!c.program) fs::remove(dir / "lumo.prg");
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--trace", "trace.txt"});
    auto r = RunTool("lumo-headless", args, dir.path());
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out, c.out);
    // Collects the mode sets in order, so the comparison covers the way into graphics as well as
    // the return to text.
    std::vector<int> modes;
    for (const auto& t : ReadTrace(dir / "trace.txt"))
      if (t.vector == 0x10 && (t.ax >> 8) == 0) modes.push_back(t.ax & 0x7F);
    // Exactly two: the title's mode and then text mode. A stop that left the screen in graphics
    // would lack the second.
    EXPECT_EQ(modes, (std::vector<int>{0x13, 0x03}));
  }
}

// Scripts and recorded frames can be trusted to repeat only if nothing depends on the real clock,
// so the output, trace and pictures of two runs are compared byte for byte.
TEST(HeadlessCliTest, SameArgumentsSameRun) {
  TempDir dir;
  MakeReaderFolder(dir.path(), ReaderFolder{.config = ConfigBytes(1, 4)});
  testing_support::WriteText(dir / "leave.txt", std::string(kLeaveScript) + "# and snap nothing\n");
  std::string runs[2];
  for (int i = 0; i < 2; ++i) {
    // The number goes into the output names, so both runs share one folder without overwriting
    // each other.
    std::string n = std::to_string(i);
    auto r = RunTool("lumo-headless",
                     {"--trace", "trace" + n, "--record", "frames" + n, "--script", "leave.txt"},
                     dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    runs[i] = r.out + r.err;
  }
  EXPECT_EQ(runs[0], runs[1]);
  EXPECT_EQ(testing_support::ReadBytes(dir / "trace0"), testing_support::ReadBytes(dir / "trace1"));
  size_t frames = 0;
  for (const auto& e : fs::directory_iterator(dir / "frames0")) {
    ++frames;
    EXPECT_EQ(testing_support::ReadBytes(e.path()),
              testing_support::ReadBytes(dir / "frames1" / e.path().filename()))
        << e.path();
  }
  // The loop goes over the first run's frames; equal counts show that the second has no extra
  // ones.
  EXPECT_EQ(frames, static_cast<size_t>(std::distance(fs::directory_iterator(dir / "frames1"),
                                                      fs::directory_iterator())));
}

// Whether the page area of `now` is that of `before` moved one byte (8 pixels) to the left: one
// frame of a forward slide. The logo strip above it and the panel below stand still.
bool SlidOneByteOn(const testing_support::RgbPicture& before,
                   const testing_support::RgbPicture& now) {
  // Two equal pictures are refused at once: a page area of one colour would match itself when
  // shifted, though nothing moved.
  if (before.width != 640 || now.width != 640 || before.rgb == now.rgb) return false;
  // Rows 27 to 246 are the page area, 220 rows of 640 pixels at three bytes each.
  for (int y = 27; y < 247; ++y) {
    const size_t row = static_cast<size_t>(y) * 640 * 3;
    // Column x now must equal column x + 8 before. That leaves 632 pixels a row to compare, as the
    // last 8 have just come in from the right and have no counterpart.
    if (!std::equal(now.rgb.begin() + row, now.rgb.begin() + row + 632 * 3,
                    before.rgb.begin() + row + 8 * 3))
      return false;
  }
  return true;
}

// Works from the pictures alone: it finds the frame where each slide begins and measures the
// distance between them.
TEST(HeadlessCliTest, HeldButtonOnTheEdgeTurnsAPageEvery41Frames) {
  TempDir dir;
  MakeReaderFolder(dir.path());
  // The long article (23 spreads), the pointer on column 79, the left button held down.
  testing_support::WriteText(
      dir / "hold.txt",
      "wait\nkey down\nwait\nkey enter\nwait\nmouse 636 200\n"
      "press left\nframes 260\nrelease left\nwait\nkey esc\nwait\nkey esc\n");
  auto r = RunTool("lumo-headless", {"--record", "frames", "--script", "hold.txt"}, dir.path());
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // A slide's first moved frame: a step of one byte after a frame that was not one.
  std::vector<uint64_t> starts;
  testing_support::RgbPicture before;
  bool sliding = false;
  // The recording has no known length, so the loop runs until the first number without a file.
  for (uint64_t n = 1;; ++n) {
    const fs::path path = dir / "frames" / host::headless::HeadlessHost::RecordName(n);
    if (!fs::exists(path)) break;
    testing_support::RgbPicture now = testing_support::ReadRgbPng(path);
    const bool step = SlidOneByteOn(before, now);
    // Counts the change from standing to moving. If frames 2, 3, 4 and then 6 are steps, the
    // starts are 2 and 6, with a gap of 4.
    if (step && !sliding) starts.push_back(n);
    sliding = step;
    before = std::move(now);
  }
  // 260 frames of holding at 41 or 42 a turn leave room for six turns. This also makes sure there
  // are gaps, since the check on an empty list would pass.
  ASSERT_GE(starts.size(), 6u);
  std::vector<uint64_t> gaps;
  for (size_t i = 1; i < starts.size(); ++i) gaps.push_back(starts[i] - starts[i - 1]);
  // 41 frames a turn, 42 where the view jumps back onto a copy of the spread first.
  EXPECT_TRUE(std::all_of(gaps.begin(), gaps.end(), [](uint64_t g) { return g == 41 || g == 42; }))
      << testing::PrintToString(gaps);
}

TEST(HeadlessCliTest, TimeLimitEndsTheRunWith124) {
  TempDir dir;
  MakeReaderFolder(dir.path());
  // The title pictures alone take longer than this.
  auto r = RunTool("lumo-headless", {"--max-seconds", "0.25", "--trace", "trace.txt"}, dir.path());
  EXPECT_EQ(r.exitCode, 124);
  EXPECT_NE(r.err.find("--max-seconds"), std::string::npos) << r.err;
  auto trace = ReadTrace(dir / "trace.txt");
  // Asserted because the next line reads the last element.
  ASSERT_FALSE(trace.empty());
  // 0.25 times 70 is 17.5, so the limit falls within frame 18 and nothing may be traced after it.
  EXPECT_LE(trace.back().frame, 18u);  // 0.25 s at 70 frames a second
}

TEST(HeadlessCliTest, SnapshotGoesToItsFolder) {
  TempDir dir;
  MakeReaderFolder(dir.path());
  // The script ends without leaving the program, so it is the time limit that stops the run, hence
  // the 124 below.
  testing_support::WriteText(dir / "snap.txt", "frames 5\nsnap title.png\n");
  auto r =
      RunTool("lumo-headless",
              {"--script", "snap.txt", "--snapshots", "shots", "--max-seconds", "1"}, dir.path());
  EXPECT_EQ(r.exitCode, 124) << r.err;
  // The folder "shots" isn't made by the test; the tool has to create it.
  auto picture = testing_support::ReadRgbPng(dir / "shots" / "title.png");
  EXPECT_GT(picture.width, 0);
}

TEST(HeadlessCliTest, BadArgumentsExitWith2AndWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  // Each case pairs arguments with a piece of the message, so the user is told which option or
  // which script line was wrong. Bad scripts are paired with --record or --trace to show that the
  // script is checked before any output is opened.
  const Case cases[] = {
      {{"--bogus"}, "--bogus"},
      {{"stray"}, "stray"},
      {{"--heap", "lots"}, "--heap"},
      {{"--heap", "-5"}, "--heap"},
      {{"--max-seconds", "0"}, "--max-seconds"},
      {{"--max-seconds", "soon"}, "--max-seconds"},
      {{"--dir"}, "--dir"},
      {{"--dir", "nowhere"}, "--dir nowhere"},
      {{"--script", "nowhere.txt"}, "nowhere.txt"},
      {{"--script", "bad.txt", "--record", "frames"}, "bad.txt: line 3: unknown command 'jump'"},
      {{"--no-mouse", "--script", "mouse.txt", "--trace", "t.txt"}, "script line 2"},
      {{"--record", "cfg/frames"}, "--record cfg/frames"},
      {{"--trace", "nowhere/trace.txt"}, "--trace nowhere/trace.txt"},
      {{"--video", "film.avi"}, "--video film.avi: a film is .mkv, .mp4 or .webm"},
      {{"--video", "nowhere/film.mp4"}, "--video nowhere/film.mp4"},
      {{"--video", "shots.mkv"}, "--video shots.mkv: is a folder"},
      {{"--video-scale", "2"}, "--video-scale"},
      {{"--video", "film.mp4", "--video-scale", "9"}, "--video-scale"},
  };
  TempDir dir;
  MakeReaderFolder(dir.path());
  testing_support::WriteText(dir / "bad.txt", "wait\n# fine so far\njump 3\n");
  testing_support::WriteText(dir / "mouse.txt", "wait\nclick left 3 4\n");
  // A plain file where the recording would need a folder, so "cfg/frames" can't be created.
  testing_support::WriteText(dir / "cfg", "not a folder");
  fs::create_directory(dir / "shots.mkv");
  // Taken after the helper files are in place and used for each case, so something left behind by
  // one run shows at once.
  auto before = Listing(dir.path());
  for (const Case& c : cases) {
    auto r = RunTool("lumo-headless", c.args, dir.path());
    EXPECT_EQ(r.exitCode, 2) << c.args[0];
    EXPECT_EQ(r.out, "") << c.args[0];
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.args[0] << ": " << r.err;
    EXPECT_EQ(Listing(dir.path()), before) << c.args[0];
  }
}

TEST(HeadlessCliTest, HelpDescribesTheContract) {
  auto r = RunTool("lumo-headless", {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  for (const char* part : {"--record", "--max-seconds", "frames N", "click left|right [X Y]",
                           "<frame> int <NN> ax=<HHHH>", "124", "--strict",
                           "press left|right       press", "release left|right     release"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part;
  }
}

}  // namespace
