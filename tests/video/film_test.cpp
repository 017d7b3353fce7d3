// Films of a session: the pictures' enlargement, and lumo-headless --video's files as FFmpeg's
// own programs see them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <future>
#include <map>
#include <sstream>

#include "support/png_probe.h"
#include "support/support.h"
#include "video/video_writer.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RunTool;
using testing_support::TempDir;

// The machine's frame in seconds: 359200 / 25175000.
constexpr double kFrameSeconds = 1796.0 / 125875.0;

// Titles, the menu, an article with two page turns, back, the end.
constexpr const char* kTour =
    "wait\nkey down\nwait\nkey enter\nwait\nkey right\nwait\nkey right\nwait\nkey esc\n"
    "wait\nkey esc\n";

fs::path SampleIssue() {
  for (fs::path p : {fs::path(LUMO_BIN_DIR).parent_path() / "sample-issue",
                     fs::path(LUMO_SOURCE_DIR) / "build" / "sample-issue"}) {
    if (fs::exists(p / "lumo.prg")) return p;
  }
  return {};
}

// Standard output of a shell command, which must succeed.
std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  int status = pclose(p);
  EXPECT_EQ(status, 0) << command;
  return out;
}

// Appended piece by piece: "'" + p.string() + "'" makes g++ 12 warn of an overlap it imagines.
std::string Quoted(const fs::path& p) {
  std::string quoted(1, '\'');
  quoted.append(p.string()).push_back('\'');
  return quoted;
}

// ffprobe's key=value lines for one stream ("v:0", "a:0"), and how many streams there are.
std::map<std::string, std::string> ProbeStream(const fs::path& film, const std::string& stream) {
  std::istringstream lines(Shell("ffprobe -v error -count_frames -select_streams " + stream +
                                 " -show_entries stream -of default=nw=1 " + Quoted(film)));
  std::map<std::string, std::string> fields;
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}
int StreamCount(const fs::path& film) {
  std::string out =
      Shell("ffprobe -v error -show_entries stream=index -of csv=p=0 " + Quoted(film));
  return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

// The presentation times of the video stream's frames, in decode order.
std::vector<double> FrameTimes(const fs::path& film) {
  std::istringstream lines(
      Shell("ffprobe -v error -select_streams v:0 -show_entries "
            "packet=pts_time -of csv=p=0 " +
            Quoted(film)));
  std::vector<double> times;
  for (std::string line; std::getline(lines, line);) times.push_back(std::stod(line));
  std::sort(times.begin(), times.end());
  return times;
}

// What a film must hold of a tour whose frames number `frames`, at `width` x `height`.
void ExpectFilm(const fs::path& film, const std::string& videoCodec, const std::string& audioCodec,
                int width, int height, size_t frames) {
  SCOPED_TRACE(film.string());
  EXPECT_EQ(StreamCount(film), 2);
  auto video = ProbeStream(film, "v:0");
  EXPECT_EQ(video["codec_name"], videoCodec);
  EXPECT_EQ(video["width"], std::to_string(width));
  EXPECT_EQ(video["height"], std::to_string(height));
  // WebM keeps the shape as a display size in whole pixels: 933.33 x 700 is stored as 933.
  int num = 0, den = 0;
  ASSERT_EQ(std::sscanf(video["display_aspect_ratio"].c_str(), "%d:%d", &num, &den), 2);
  EXPECT_NEAR(static_cast<double>(num) / den, 4.0 / 3.0, 0.001) << video["display_aspect_ratio"];
  if (videoCodec == "h264") {
    EXPECT_EQ(video["sample_aspect_ratio"], "35:48");
    EXPECT_EQ(video["display_aspect_ratio"], "4:3");
    EXPECT_EQ(video["r_frame_rate"], "125875/1796");  // exactly 25175000 / 359200
  }
  EXPECT_EQ(video["nb_read_frames"], std::to_string(frames));
  // Every frame at its place on the machine's clock, as exactly as the container keeps time
  // (Matroska in milliseconds), after the start that an audio codec's delay may shift.
  std::vector<double> times = FrameTimes(film);
  ASSERT_EQ(times.size(), frames);
  EXPECT_LT(times[0], 0.010);
  for (size_t n = 0; n < times.size(); ++n) {
    ASSERT_NEAR(times[n] - times[0], n * kFrameSeconds, 0.0006) << "frame " << n;
  }
  auto audio = ProbeStream(film, "a:0");
  EXPECT_EQ(audio["codec_name"], audioCodec);
  EXPECT_EQ(audio["sample_rate"], "48000");
  EXPECT_EQ(audio["channels"], "2");
}

std::vector<uint8_t> Slurp(const fs::path& path) { return testing_support::ReadBytes(path); }

TEST(FitFrameTest, EnlargesByWholePixelsToTheReadingScreen) {
  // Each pixel a colour of its own position, so that every output pixel names its source.
  auto source = [](int w, int h) {
    pc::Frame f;
    f.Resize(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        uint8_t* p = &f.rgb[(static_cast<size_t>(y) * w + x) * 3];
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(x >> 8 | (y >> 8) << 4);
        p[2] = static_cast<uint8_t>(y);
      }
    }
    return f;
  };
  struct Case {
    int w, h, scale;
    std::vector<int> linesPerSourceLine;  // the first few, repeating
    int columnsPerSourceColumn;
  };
  const Case cases[] = {
      {320, 200, 1, {2, 2, 2, 1}, 2}, {640, 350, 1, {1}, 1},          {640, 350, 2, {2}, 2},
      {320, 200, 2, {4, 4, 4, 2}, 4}, {320, 200, 3, {6, 6, 6, 3}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                 std::to_string(c.scale));
    pc::Frame f = source(c.w, c.h);
    std::vector<uint8_t> rgb;
    video::FitFrame(f, c.scale, rgb);
    const int W = video::kStreamWidth * c.scale, H = video::kStreamHeight * c.scale;
    ASSERT_EQ(rgb.size(), static_cast<size_t>(W) * H * 3);
    auto sourceOf = [&](int x, int y) {
      const uint8_t* p = &rgb[(static_cast<size_t>(y) * W + x) * 3];
      return std::pair<int, int>{p[0] | (p[1] & 15) << 8, p[2] | (p[1] >> 4) << 8};
    };
    // Lines: each source line in order, none skipped, as many times as the pattern says.
    std::vector<int> lines(c.h, 0);
    int previous = 0;
    for (int y = 0; y < H; ++y) {
      auto [sx, sy] = sourceOf(0, y);
      ASSERT_TRUE(sy == previous || sy == previous + 1) << "line " << y;
      previous = sy;
      ++lines[sy];
      for (int x = 0; x < W; ++x) {
        ASSERT_EQ(sourceOf(x, y), (std::pair<int, int>{x / c.columnsPerSourceColumn, sy}));
      }
    }
    for (int sy = 0; sy < c.h; ++sy) {
      ASSERT_EQ(lines[sy], c.linesPerSourceLine[sy % c.linesPerSourceLine.size()]) << sy;
    }
  }
}

class FilmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    issue_ = SampleIssue();
    if (issue_.empty()) GTEST_SKIP() << "the sample issue is not built";
    testing_support::WriteText(dir_ / "tour.txt", kTour);
  }
  testing_support::CommandResult Headless(std::vector<std::string> args) {
    std::vector<std::string> all{"--dir", issue_.string(), "--script", "tour.txt"};
    all.insert(all.end(), args.begin(), args.end());
    return RunTool("lumo-headless", all, dir_.path());
  }

  TempDir dir_;
  fs::path issue_;
};

TEST_F(FilmTest, TourAsFilmsEqualsItsFramesAndSound) {
  // The three films of one tour at once: the lossless one beside the frames and the sound.
  auto mkv = std::async(std::launch::async, [&] {
    return Headless({"--video", "tour.mkv", "--record", "frames", "--audio", "tour.wav"});
  });
  auto mp4 = std::async(std::launch::async, [&] { return Headless({"--video", "tour.mp4"}); });
  auto webm = std::async(std::launch::async, [&] { return Headless({"--video", "tour.webm"}); });
  for (auto* run : {&mkv, &mp4, &webm}) {
    auto r = run->get();
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
  }

  std::vector<fs::path> pngs;
  for (const auto& e : fs::directory_iterator(dir_ / "frames")) pngs.push_back(e.path());
  std::sort(pngs.begin(), pngs.end());
  ASSERT_GT(pngs.size(), 300u);
  ExpectFilm(dir_ / "tour.mkv", "h264", "flac", 640, 350, pngs.size());
  ExpectFilm(dir_ / "tour.mp4", "h264", "aac", 1280, 700, pngs.size());
  ExpectFilm(dir_ / "tour.webm", "vp9", "opus", 1280, 700, pngs.size());
  EXPECT_EQ(ProbeStream(dir_ / "tour.mp4", "v:0")["pix_fmt"], "yuv420p");
  EXPECT_EQ(ProbeStream(dir_ / "tour.webm", "v:0")["pix_fmt"], "yuv420p");

  // Frames to compare: the first title that shows something, the first menu frame, the middle
  // of the longest run of frames that each differ from the one before (a slide), the last.
  std::vector<size_t> points;
  std::vector<std::vector<uint8_t>> files;
  for (const auto& p : pngs) files.push_back(Slurp(p));
  for (size_t i = 0; i < pngs.size(); ++i) {
    if (testing_support::ReadRgbPng(pngs[i]).Colours().size() > 1) {
      points.push_back(i);
      break;
    }
  }
  for (size_t i = 0; i < pngs.size(); ++i) {
    if (testing_support::ReadRgbPng(pngs[i]).width == 640) {
      points.push_back(i);
      break;
    }
  }
  size_t bestStart = 0, bestLength = 0;
  for (size_t i = points.back() + 1, start = i; i < files.size(); ++i) {
    if (files[i] == files[i - 1]) start = i + 1;
    if (i + 1 - start > bestLength) bestLength = i + 1 - start, bestStart = start;
  }
  ASSERT_GE(bestLength, 20u) << "no slide in the tour";
  points.push_back(bestStart + bestLength / 2);
  points.push_back(pngs.size() - 1);
  ASSERT_EQ(points.size(), 4u);

  std::string select;
  for (size_t p : points) {
    if (!select.empty()) select += '+';
    select.append("eq(n\\,").append(std::to_string(p)).append(")");
  }
  Shell("ffmpeg -v error -i " + Quoted(dir_ / "tour.mkv") + " -vf \"select='" + select +
        "'\" -fps_mode passthrough -pix_fmt rgb24 -f rawvideo -y " + Quoted(dir_ / "points.rgb"));
  std::vector<uint8_t> decoded = Slurp(dir_ / "points.rgb");
  const size_t frameBytes = size_t{640} * 350 * 3;
  ASSERT_EQ(decoded.size(), frameBytes * points.size());
  for (size_t i = 0; i < points.size(); ++i) {
    auto png = testing_support::ReadRgbPng(pngs[points[i]]);
    pc::Frame frame;
    frame.width = png.width;
    frame.height = png.height;
    frame.rgb = png.rgb;
    std::vector<uint8_t> expected;
    video::FitFrame(frame, 1, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin() + i * frameBytes))
        << "frame " << points[i] + 1 << " of the film differs from " << pngs[points[i]];
  }

  // The sound, decoded, is the WAV's sound sample for sample.
  Shell("ffmpeg -v error -i " + Quoted(dir_ / "tour.mkv") +
        " -map 0:a -f s16le -c:a pcm_s16le -y " + Quoted(dir_ / "sound.raw"));
  std::vector<uint8_t> wav = Slurp(dir_ / "tour.wav");
  std::vector<uint8_t> sound = Slurp(dir_ / "sound.raw");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(sound.size(), wav.size() - 44);
  EXPECT_TRUE(sound == std::vector<uint8_t>(wav.begin() + 44, wav.end()));
  // As long as the run: the frames' span, within a frame.
  EXPECT_NEAR(static_cast<double>(sound.size() / 4) / 48000, pngs.size() * kFrameSeconds,
              kFrameSeconds);
}

TEST_F(FilmTest, FailedWriteExitsWith3AndLeavesNoFile) {
  // Files may grow to 200 KB here: the lossless titles are larger within a second.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 200 * 1024;
  auto oldSignal = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, as on a full disk
  setrlimit(RLIMIT_FSIZE, &small);
  auto r = Headless({"--video", "tour.mkv"});
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldSignal);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.err.find("lumo-headless: --video tour.mkv: cannot write"), std::string::npos)
      << r.err;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir_.path())) left.push_back(e.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"tour.txt"});
}

}  // namespace
