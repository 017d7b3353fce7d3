#if LUMO_HAVE_SDL
// The desktop reader for real, in a window on a private X server, against lumo-headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <set>
#include <thread>

#include "authoring/demo_issue.h"
#include "desktop_session.h"
#include "support/support.h"

namespace desktop_test {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::RunTool;
using testing_support::TempDir;

// Picture content as a number, to find a screenshot among many frames.
size_t Hash(const util::PngImage& img) {
  std::string bytes;
  bytes.reserve(static_cast<size_t>(img.width) * img.height * 3 + 8);
  bytes += std::to_string(img.width) + "x" + std::to_string(img.height);
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      util::Rgb c = img.At(x, y);
      bytes.append(reinterpret_cast<const char*>(c.data()), 3);
    }
  return std::hash<std::string>{}(bytes);
}

// Stderr lines other than the screenshot notes.
std::string UnexpectedLines(const std::string& err) {
  std::string rest, line;
  std::stringstream lines(err);
  while (std::getline(lines, line))
    if (line.rfind("lumo: screenshot ", 0) != 0) rest += line + "\n";
  return rest;
}

TEST(DesktopReader, WithoutADisplaySaysSoInOneLineNamingLumoHeadless) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  Result r = RunCommand({testing_support::ToolPath("lumo").string(), dir.path().string(), "--mute"},
                        {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(r.out, "");
  ASSERT_FALSE(r.err.empty());
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  EXPECT_NE(r.err.find("lumo-headless"), std::string::npos) << r.err;
}

// A DISPLAY that names no X server: SDL would fall back on a driver that shows nothing and the
// reader would run unseen for ever. It ends at once, as without a display.
TEST(DesktopReader, ADeadDisplayEndsWithExit2) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  Result r = RunCommand({testing_support::ToolPath("lumo").string(), dir.path().string(), "--mute"},
                        {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", ""}, {"SDL_VIDEODRIVER", ""}},
                        std::chrono::seconds(5));
  EXPECT_EQ(r.code, 2) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;  // one line
  EXPECT_NE(r.err.find("no display"), std::string::npos) << r.err;
}

// Rows of `img` (within columns x0..x1) that are not all black: the first and the last.
std::pair<int, int> LitRows(const util::PngImage& img, int x0, int x1) {
  int first = -1, last = -1;
  for (int y = 0; y < img.height; ++y)
    for (int x = x0; x < x1; ++x) {
      const util::Rgb c = img.At(x, y);
      if (c[0] + c[1] + c[2] > 24) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  return {first, last};
}

class DesktopTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(testing_support::ToolPath("lumo"))) GTEST_SKIP() << "lumo is not built";
    if (auto why = x_.Start()) GTEST_SKIP() << "no X server for the window tests: " << *why;
  }

  TempDir scratch_;
  Xvfb x_{scratch_.path()};
};

// The program's message stays in the window, as lumo-headless's last frame shows it, until a
// key; standard output and exit code are headless's.
// The folder's name is said back with its control bytes escaped.
TEST_F(DesktopTest, WithoutConfigurationKeepsTheMessageUntilAKey) {
  TempDir parent;
  const fs::path dir = parent / "no\x1b[2Jcfg";
  fs::create_directory(dir);
  const fs::path rec = scratch_ / "frames";
  auto headless = RunTool("lumo-headless", {"--dir", dir.string(), "--record", rec.string()});
  std::vector<fs::path> frames;
  for (const auto& f : fs::directory_iterator(rec)) frames.push_back(f.path());
  ASSERT_FALSE(frames.empty());
  std::sort(frames.begin(), frames.end());
  const util::PngImage message = util::ReadPng(frames.back());

  Desktop d(x_, scratch_.path());
  std::string why;
  ASSERT_TRUE(d.Start(dir, {"--mute", "--scale", "1"}, why)) << why;
  std::optional<util::PngImage> shot;
  EXPECT_TRUE(d.WaitForFrame(message, 20s, shot)) << "the window does not show the message";
  EXPECT_FALSE(d.Wait(0s)) << "the window closed without a key";
  d.Key("space");
  EXPECT_EQ(d.Wait(30s), std::optional<int>(headless.exitCode));
  EXPECT_EQ(d.Stdout(), headless.out);
  EXPECT_NE(d.Stdout().find("lumo.cfg"), std::string::npos);
  EXPECT_NE(d.Stderr().find("no\\x1B[2Jcfg has no lumo.cfg"), std::string::npos) << d.Stderr();
  EXPECT_FALSE(testing_support::HasControlBytes(d.Stderr())) << d.Stderr();
}

// The window opens at the asked size with the program's name, an F12 screenshot is exactly one
// of the frames lumo-headless renders for the same issue, and the run ends as headless's does:
// on its own with the same code, or, where the program waits for input, when the window is
// closed, with 0.
TEST_F(DesktopTest, WindowShowsTheProgramsFramesAndEndsInOrder) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  fs::path rec = scratch_ / "frames";
  fs::create_directories(rec);
  auto headless = RunTool("lumo-headless", {"--dir", dir.path().string(), "--record", rec.string(),
                                            "--max-seconds", "20"});
  ASSERT_TRUE(headless.exitCode == 0 || headless.exitCode == 124) << headless.err;
  std::map<size_t, fs::path> frames;
  for (const auto& f : fs::directory_iterator(rec))
    frames.emplace(Hash(util::ReadPng(f.path())), f.path());
  ASSERT_FALSE(frames.empty());

  Desktop d(x_, scratch_.path());
  std::string why;
  ASSERT_TRUE(d.Start(dir.path(), {"--mute", "--scale", "1"}, why)) << why;
  EXPECT_EQ(d.WindowSize(), (host::sdl::Size{640, 480}));

  std::optional<util::PngImage> shot;
  for (int tries = 0; tries < 3 && !shot; ++tries) shot = d.Screenshot();
  ASSERT_TRUE(shot) << "no screenshot; stderr: " << d.Stderr();
  auto match = frames.find(Hash(*shot));
  ASSERT_NE(match, frames.end()) << "the screenshot (" << shot->width << "x" << shot->height
                                 << ") is none of the frames lumo-headless rendered";
  EXPECT_TRUE(SamePicture(*shot, util::ReadPng(match->second)));

  if (headless.exitCode == 124) {  // the program waits for input: close the window
    ASSERT_TRUE(d.RequestClose());
    EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  } else {
    EXPECT_EQ(d.Wait(60s), std::optional<int>(headless.exitCode));
  }
  EXPECT_EQ(d.Stdout(), headless.out);
  EXPECT_EQ(UnexpectedLines(d.Stderr()), "");
}

// One step of a session: the same input to both readers, then the frame both must show once
// the program waits again.
struct Step {
  std::string name;
  std::string headless;  // script lines (a `wait` is added)
  std::function<void(Desktop&)> desktop;
};

// Runs `steps` in lumo-headless (snapping after each) and in the window (screenshots until the
// same frame shows), in a letterboxed window whose size is no multiple of the picture, so the
// mouse goes through the placement's inverse.
void CompareSession(const Xvfb& x, const fs::path& scratch, const fs::path& dir,
                    const std::vector<Step>& steps) {
  std::string script;
  for (const Step& s : steps) {
    if (!s.headless.empty()) script += s.headless + "\n";
    // A fade or a slide may pass through idle points of its own; two seconds more and a
    // second wait find the program in its input wait for certain.
    script += "wait\nframes 150\nwait\nsnap " + s.name + ".png\n";
  }
  testing_support::WriteText(scratch / "script.txt", script);
  fs::path snaps = scratch / "snaps";
  fs::create_directories(snaps);
  auto headless = RunTool("lumo-headless",
                          {"--dir", dir.string(), "--script", (scratch / "script.txt").string(),
                           "--snapshots", snaps.string(), "--max-seconds", "120"});
  if (!fs::exists(snaps / (steps[0].name + ".png"))) {
    ASSERT_EQ(headless.exitCode, 0) << headless.err;
    std::string said = headless.err.substr(0, headless.err.find_last_not_of('\n') + 1);
    GTEST_SKIP() << "the program does not wait for input yet (" << said << ")";
  }

  Desktop d(x, scratch);
  std::string why;
  ASSERT_TRUE(d.Start(dir, {"--mute", "--scale", "1"}, why)) << why;
  ASSERT_TRUE(d.Resize(1000, 700));
  size_t compared = 0;
  for (const Step& s : steps) {
    fs::path expected = snaps / (s.name + ".png");
    if (!fs::exists(expected)) break;  // the program does not get this far yet
    if (s.desktop) s.desktop(d);
    std::optional<util::PngImage> last;
    util::PngImage want = util::ReadPng(expected);
    if (!d.WaitForFrame(want, 30s, last)) {
      // Both pictures are kept for a look.
      fs::path keep = fs::temp_directory_path() / "lumo-desktop-failures";
      fs::create_directories(keep);
      fs::copy_file(expected, keep / (s.name + "-headless.png"),
                    fs::copy_options::overwrite_existing);
      if (last)
        util::WritePngRgb(keep / (s.name + "-window.png"), last->width, last->height, last->pixels);
      fs::copy(d.screenshots(), keep / "screenshots",
               fs::copy_options::overwrite_existing | fs::copy_options::recursive);
      ADD_FAILURE() << "step " << s.name
                    << ": the window never showed lumo-headless's frame; last screenshot "
                    << (last ? std::to_string(DifferentPixels(*last, want)) + " pixels off"
                             : "missing")
                    << " (both in " << keep.string() << ")";
    }
    // The last change of the picture comes a moment before the program is back in its input
    // wait, and input in that moment is lost (as on the real machine): give it that moment,
    // generously, since the reader runs on the wall clock of a possibly busy machine.
    std::this_thread::sleep_for(1s);
    ++compared;
  }
  if (compared < steps.size())
    std::cout << "compared " << compared << " of " << steps.size()
              << " steps; the program does not reach '" << steps[compared].name << "' yet\n";
  ASSERT_TRUE(d.RequestClose());
  EXPECT_EQ(d.Wait(20s), std::optional<int>(0)) << "closing the window ends the program with 0";
  EXPECT_EQ(UnexpectedLines(d.Stderr()), "");
}

// Without a sound card the libraries under SDL complain in many lines; the reader in one.
TEST_F(DesktopTest, WithoutASoundDeviceSaysSoInOneLine) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  Desktop d(x_, scratch_.path());
  std::string why;
  ASSERT_TRUE(d.Start(dir.path(), {"--scale", "1"}, why,
                      {{"SDL_AUDIODRIVER", "alsa"}, {"AUDIODEV", "hw:97"}}))
      << why;
  ASSERT_TRUE(d.RequestClose());
  EXPECT_TRUE(d.Wait(20s));
  EXPECT_EQ(d.Stderr(), "lumo: no sound device; reading without music\n");
}

// Watching, a message held for a broken issue is no end: the issue put back whole is read
// again, whether its program file was missing or a FIFO stood in its place.
TEST_F(DesktopTest, WatchReadsTheIssueAgainWhenItIsWholeWhileAMessageIsHeld) {
  for (bool fifo : {false, true}) {
    SCOPED_TRACE(fifo ? "a FIFO for lumo.prg" : "no lumo.prg");
    TempDir dir, aside;
    authoring::WriteDemoIssue(dir.path(), false);
    fs::rename(dir / "lumo.prg", aside / "lumo.prg");
    if (fifo) {
      ASSERT_EQ(mkfifo((dir / "lumo.prg").c_str(), 0644), 0);
    }
    Desktop d(x_, scratch_.path());
    std::string why;
    ASSERT_TRUE(d.Start(dir.path(), {"--mute", "--scale", "1", "--watch"}, why)) << why;
    auto within30s = [](const std::function<bool()>& done) {
      for (auto end = std::chrono::steady_clock::now() + 30s;
           std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(50ms))
        if (done()) return true;
      return false;
    };
    // The program's message: it has ended, and the window holds its screen.
    ASSERT_TRUE(within30s([&] { return !d.Stdout().empty(); })) << d.Stderr();
    fs::remove(dir / "lumo.prg");
    fs::rename(aside / "lumo.prg", dir / "lumo.prg");
    EXPECT_TRUE(within30s([&] {
      return d.Stderr().find("changed; reading it again") != std::string::npos;
    })) << d.Stderr();
    EXPECT_FALSE(d.Wait(0s)) << "the reader ended";
    ASSERT_TRUE(d.RequestClose());
    EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  }
}

// Fullscreen on an X server without a window manager: the window covers the screen with the
// whole picture, and a second Alt+Enter gives back the window as it was.
TEST_F(DesktopTest, AltEnterTwiceWithoutAWindowManagerGivesBackTheWholePicture) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  Desktop d(x_, scratch_.path());
  std::string why;
  ASSERT_TRUE(d.Start(dir.path(), {"--mute", "--scale", "1"}, why)) << why;
  const host::sdl::Rect windowed = d.WindowRect();
  ASSERT_EQ(windowed.w, 640);
  // Whether the screen shows lit rows from `top` to `bottom` (within 8) across the columns
  // x0..x1, waited for: titles fade and the menu comes when it comes on a busy machine, and
  // the menu's top and bottom rows are lit.
  auto showsWhole = [&](int x0, int x1, int top, int bottom) {
    for (int i = 0; i < 60; ++i) {
      if (std::optional<util::PngImage> screen = d.ScreenImage()) {
        auto [first, last] = LitRows(*screen, x0, x1);
        if (first >= top && first <= top + 8 && last <= bottom && last >= bottom - 8) return true;
      }
      std::this_thread::sleep_for(250ms);
    }
    return false;
  };
  ASSERT_TRUE(
      showsWhole(windowed.x, windowed.x + windowed.w, windowed.y, windowed.y + windowed.h - 1));
  auto settle = [&](auto done) {
    for (int i = 0; i < 100 && !done(); ++i) std::this_thread::sleep_for(50ms);
  };
  d.Key("alt+Return");
  settle([&] { return d.WindowRect().w == 1024; });
  EXPECT_EQ(d.WindowRect(), (host::sdl::Rect{0, 0, 1024, 768}));
  // 1024x768 is 4:3: the picture fills it from the top row to the bottom one.
  EXPECT_TRUE(showsWhole(0, 1024, 0, 767));

  d.Key("alt+Return");
  settle([&] { return d.WindowRect().w == 640; });
  EXPECT_EQ(d.WindowRect(), windowed);
  EXPECT_TRUE(
      showsWhole(windowed.x, windowed.x + windowed.w, windowed.y, windowed.y + windowed.h - 1));
  ASSERT_TRUE(d.RequestClose());
  EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
}

TEST_F(DesktopTest, MatchesHeadlessAtTheMenuAfterAMoveAndInAnArticle) {
  TempDir dir;
  authoring::WriteDemoIssue(dir.path(), false);
  const std::vector<Step> steps = {
      {"menu", "", nullptr},
      {"moved", "key down", [](Desktop& d) { d.Key("Down"); }},
      {"pointer", "mouse 200 120", [](Desktop& d) { d.MouseToScreen(200, 120); }},
      {"article", "key enter", [](Desktop& d) { d.Key("Return"); }},
      {"turned", "key right", [](Desktop& d) { d.Key("Right"); }},
      {"clicked", "click left 636 150",
       [](Desktop& d) {
         d.MouseToScreen(636, 150);
         d.Click(1);
       }},
      {"back", "key esc", [](Desktop& d) { d.Key("Escape"); }},
  };
  CompareSession(x_, scratch_.path(), dir.path(), steps);
}

// The mean difference of two pictures of one size, per channel.
double MeanDifference(const std::vector<uint8_t>& a, const util::PngImage& b) {
  if (a.size() != static_cast<size_t>(b.width) * b.height * 3) return 255;
  double sum = 0;
  for (int y = 0; y < b.height; ++y)
    for (int x = 0; x < b.width; ++x)
      for (int c = 0; c < 3; ++c)
        sum += std::abs(a[(static_cast<size_t>(y) * b.width + x) * 3 + c] - b.At(x, y)[c]);
  return sum / static_cast<double>(a.size());
}

// Ctrl+F12 records: the title says so, and the film holds the page turn from the page before
// to the page after; a second recording, which the closing window ends, is a whole film too.
TEST_F(DesktopTest, CtrlF12RecordsAPageTurnAndClosingEndsTheFilm) {
  if (!OnPath("ffprobe") || !OnPath("ffmpeg")) GTEST_SKIP() << "no ffprobe and ffmpeg";
  // The sample issue: its articles have pages to turn.
  const fs::path issue = testing_support::SampleIssueDir();
  if (!fs::exists(issue / "lumo.prg")) GTEST_SKIP() << "the sample issue is not built";
  fs::path snaps = scratch_ / "snaps";
  fs::create_directories(snaps);
  testing_support::WriteText(
      scratch_ / "script.txt",
      "wait\nsnap menu.png\nkey down\nwait\nsnap moved.png\nkey enter\nwait\n"
      "frames 150\nwait\n"
      "snap article.png\nkey right\nwait\nframes 150\nwait\n"
      "snap turned.png\n");
  auto headless = RunTool("lumo-headless",
                          {"--dir", issue.string(), "--script", (scratch_ / "script.txt").string(),
                           "--snapshots", snaps.string(), "--max-seconds", "60"});
  ASSERT_TRUE(fs::exists(snaps / "turned.png")) << headless.err;
  const util::PngImage article = util::ReadPng(snaps / "article.png");
  const util::PngImage turned = util::ReadPng(snaps / "turned.png");

  Desktop d(x_, scratch_.path());
  std::string why;
  ASSERT_TRUE(d.Start(issue, {"--mute", "--scale", "1"}, why)) << why;
  const std::string title = d.Title();
  std::optional<util::PngImage> last;
  ASSERT_TRUE(d.WaitForFrame(util::ReadPng(snaps / "menu.png"), 30s, last));
  std::this_thread::sleep_for(1s);  // the program back in its input wait (see CompareSession)
  d.Key("Down");
  ASSERT_TRUE(d.WaitForFrame(util::ReadPng(snaps / "moved.png"), 30s, last));
  std::this_thread::sleep_for(1s);
  d.Key("Return");
  ASSERT_TRUE(d.WaitForFrame(article, 30s, last));
  std::this_thread::sleep_for(1s);
  auto titleBecomes = [&](const std::string& want) {
    for (int i = 0; i < 100 && d.Title() != want; ++i) std::this_thread::sleep_for(50ms);
    return d.Title() == want;
  };
  d.Key("ctrl+F12");
  ASSERT_TRUE(titleBecomes(title + " (recording)")) << d.Title();
  d.Key("Right");
  ASSERT_TRUE(d.WaitForFrame(turned, 30s, last));
  d.Key("ctrl+F12");
  ASSERT_TRUE(titleBecomes(title)) << d.Title();

  auto films = [&] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(d.screenshots()))
      if (e.path().extension() == ".mp4") found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  };
  ASSERT_EQ(films().size(), 1u);
  const fs::path film = films()[0];
  EXPECT_TRUE(
      std::regex_match(film.filename().string(), std::regex("lumo-[0-9]{8}-[0-9]{6}\\.mp4")))
      << film;
  Result probe = RunCommand({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                             "stream=codec_name,width,height,display_aspect_ratio,r_frame_rate,"
                             "nb_read_frames",
                             "-of", "default=nw=1", film.string()});
  ASSERT_EQ(probe.code, 0) << probe.err;
  for (const char* want :
       {"codec_name=h264", "width=1280", "height=700", "display_aspect_ratio=4:3",
        "r_frame_rate=125875/1796", "codec_name=aac"}) {
    EXPECT_NE(probe.out.find(want), std::string::npos) << want << " in\n" << probe.out;
  }
  size_t at = probe.out.find("nb_read_frames=");
  ASSERT_NE(at, std::string::npos);
  const int frames = std::stoi(probe.out.substr(at + 15));
  EXPECT_GT(frames, 41) << "a slide is 41 frames";

  // Its first frame is the page before, its last the page after (H.264's colours are close).
  fs::path ends = scratch_ / "ends.rgb";
  Result decode = RunCommand(
      {"ffmpeg", "-v", "error", "-i", film.string(), "-vf",
       "select='eq(n,0)+eq(n," + std::to_string(frames - 1) + ")',scale=640:350:flags=neighbor",
       "-fps_mode", "passthrough", "-pix_fmt", "rgb24", "-f", "rawvideo", "-y", ends.string()});
  ASSERT_EQ(decode.code, 0) << decode.err;
  std::string bytes = ReadText(ends);
  const size_t frameBytes = size_t{640} * 350 * 3;
  ASSERT_EQ(bytes.size(), 2 * frameBytes);
  std::vector<uint8_t> first(bytes.begin(), bytes.begin() + frameBytes);
  std::vector<uint8_t> final(bytes.begin() + frameBytes, bytes.end());
  EXPECT_LT(MeanDifference(first, article), 6.0);
  EXPECT_LT(MeanDifference(final, turned), 6.0);
  EXPECT_GT(MeanDifference(first, turned), 4 * MeanDifference(final, turned));

  // A second one, left running: closing the window completes it.
  d.Key("ctrl+F12");
  ASSERT_TRUE(titleBecomes(title + " (recording)")) << d.Title();
  auto starts = [&] {  // "lumo: recording" notes: the film has begun
    std::string err = d.Stderr();
    int n = 0;
    for (size_t at = err.find("lumo: recording "); at != std::string::npos;
         at = err.find("lumo: recording ", at + 1))
      ++n;
    return n;
  };
  for (int i = 0; i < 100 && starts() < 2; ++i) std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(d.RequestClose());
  EXPECT_EQ(d.Wait(20s), std::optional<int>(0));
  ASSERT_EQ(films().size(), 2u) << d.Stderr();
  Result second =
      RunCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                  "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", films()[1].string()});
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_GT(std::atoi(second.out.c_str()), 0) << second.out;
  EXPECT_NE(d.Stderr().find("lumo: recorded " + film.string()), std::string::npos) << d.Stderr();
}

}  // namespace
}  // namespace desktop_test
#endif
