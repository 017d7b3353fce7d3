// The reader's behaviour on its issues, against what was recorded: a tour of the sample issue, one
// of the demonstration issue and a run without the program file, through lumo-headless, compared by
// the frames shown in the graphics modes (a hash each), the trace of software interrupts, standard
// output and the exit code. Frames in text mode are listed but not compared: only their frame
// numbers count.
//
// After a change meant to alter any of this, record again and look at the difference:
//   LUMO_GOLDEN_RECORD=1 build/bin/test_golden
// writes tests/golden/data/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/png_probe.h"
#include "support/support.h"

namespace {
namespace fs = std::filesystem;
using namespace testing_support;

const fs::path kData = fs::path(LUMO_SOURCE_DIR) / "tests" / "golden" / "data";
const fs::path kTour = fs::path(LUMO_SOURCE_DIR) / "tests" / "golden" / "tour.script";

uint64_t Fnv1a(const std::vector<uint8_t>& bytes, uint64_t h = 0xCBF29CE484222325ull) {
  for (uint8_t b : bytes) h = (h ^ b) * 0x100000001B3ull;
  return h;
}

std::string Hex(uint64_t v) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

// The reader's graphics modes: 320x200 (the titles) and 640x350 (the reading screen).
bool GraphicsFrame(const RgbPicture& p) {
  return (p.width == 320 && p.height == 200) || (p.width == 640 && p.height == 350);
}

// One line per run of equal frames: "first-last WxH hash", or "first-last text".
std::string FrameList(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::ostringstream out;
  std::string runKey;
  long first = 0, last = 0;
  auto flush = [&] {
    if (!runKey.empty()) out << first << '-' << last << ' ' << runKey << '\n';
  };
  for (const fs::path& f : files) {
    const long number = std::stol(f.stem().string().substr(6));  // frame-NNNNNN
    const RgbPicture p = ReadRgbPng(f);
    const std::string key =
        GraphicsFrame(p)
            ? std::to_string(p.width) + 'x' + std::to_string(p.height) + ' ' + Hex(Fnv1a(p.rgb))
            : "text";
    if (key != runKey || number != last + 1) {
      flush();
      runKey = key;
      first = number;
    }
    last = number;
  }
  flush();
  return out.str();
}

// What identifies the issue a tour ran on: every file of its folder, by name and bytes.
std::string FolderHash(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  uint64_t h = Fnv1a({});
  for (const fs::path& f : files) {
    const std::string name = f.filename().string();
    h = Fnv1a(std::vector<uint8_t>(name.begin(), name.end()), h);
    h = Fnv1a(ReadBytes(f), h);
  }
  return Hex(h);
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The first line where two texts differ, for the failure message.
std::string FirstDifference(const std::string& want, const std::string& got) {
  std::istringstream a(want), b(got);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool ha = static_cast<bool>(std::getline(a, la)),
               hb = static_cast<bool>(std::getline(b, lb));
    if (!ha && !hb) return "no difference";
    if (!ha || !hb || la != lb)
      return "line " + std::to_string(line) + ": recorded \"" + (ha ? la : "<end>") + "\", now \"" +
             (hb ? lb : "<end>") + "\"";
  }
}

struct Recorded {
  std::string result, frames, trace, out;
};

Recorded TakeTour(const fs::path& issue) {
  TempDir work;
  const CommandResult r =
      RunTool("lumo-headless", {"--dir", issue.string(), "--script", kTour.string(), "--record",
                                (work / "frames").string(), "--trace", (work / "trace").string()});
  Recorded got;
  got.result = "folder " + FolderHash(issue) + "\nexit " + std::to_string(r.exitCode) + "\n";
  got.frames = FrameList(work / "frames");
  got.trace = Text(ReadBytes(work / "trace"));
  got.out = r.out;
  return got;
}

void Compare(const std::string& name, const fs::path& issue) {
  const Recorded got = TakeTour(issue);
  const fs::path base = kData / name;
  struct Part {
    const char* suffix;
    const std::string& text;
  };
  const Part parts[] = {{".result", got.result},
                        {".frames", got.frames},
                        {".trace", got.trace},
                        {".stdout", got.out}};
  if (std::getenv("LUMO_GOLDEN_RECORD")) {
    fs::create_directories(kData);
    for (const Part& p : parts) WriteText(base.string() + p.suffix, p.text);
    GTEST_SKIP() << "recorded into " << kData;
  }
  const std::string recorded = Text(ReadBytes(base.string() + ".result"));
  ASSERT_EQ(recorded.substr(0, recorded.find('\n')), got.result.substr(0, got.result.find('\n')))
      << "the issue's files are not those the tour was recorded on (sample/, lumo-demo or the "
         "issue writer changed); when that is meant, record again (see golden_test.cpp)";
  for (const Part& p : parts) {
    const std::string want = Text(ReadBytes(base.string() + p.suffix));
    EXPECT_TRUE(want == p.text) << name << p.suffix << " differs, "
                                << FirstDifference(want, p.text);
  }
}

TEST(Golden, SampleIssueTour) {
  Compare("sample", fs::path(LUMO_BIN_DIR).parent_path() / "sample-issue");
}

TEST(Golden, DemoIssueTour) {
  TempDir issue;
  ASSERT_EQ(RunTool("lumo-demo", {issue.path().string()}).exitCode, 0);
  Compare("demo", issue.path());
}

// The fatal stop before any picture: its message on standard output.
TEST(Golden, MissingProgramFile) {
  TempDir issue;
  ASSERT_EQ(RunTool("lumo-demo", {issue.path().string()}).exitCode, 0);
  fs::remove(issue / "lumo.prg");
  Compare("no-program", issue.path());
}

}  // namespace
