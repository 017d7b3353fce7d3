// The reader's own work on the headless machine: drawing a page, turning one (41 frames of a
// slide), and start-up from the configuration to the first frame of the menu. The issue is the
// sample when it has been built, otherwise the demonstration issue (the label says which).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "display/adapter.h"
#include "display/layout.h"
#include "display/palette.h"
#include "display/panels.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "pc/machine.h"
#include "reader/bars.h"
#include "reader/pages.h"
#include "reader/turning.h"
#include "runtime/program.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/bench_issue.h"
#include "util/png.h"

namespace {

constexpr double kNsPerMs = 1e6;

// A program brought to the reading screen of one article: start-up as Main runs it, then what
// ViewArticle does before it waits for the first key.
struct Reading {
  Reading(const std::filesystem::path& dir, pc::Host& host, uint16_t item)
      : m(host, {.dir = dir}), p(m) {
    using namespace lumo;
    StartUp(p);
    // The article, as the viewer opens it.
    DrawPageTotal(p, 0xFF);
    LoadArticle(p, item);
    DrawPageTotal(p, 1);
    SetStartAddress(p, MainArea);
    DrawLogo(p, 0);
    ShowPointerAgain(p);
    PollMouse(p, static_cast<uint16_t>(p.s.reader.ViewSlot));
    FadeIn16(p);
  }

  pc::Machine m;
  lumo::Program p;
};

void Label(benchmark::State& state, const bench::BenchIssue& issue, const bench::Article& a) {
  state.SetLabel(issue.label() + " issue, item " + std::to_string(a.item) + ", " +
                 std::to_string(a.pages) + " pages");
}

// One page of the longest article into the off-screen slot 2: its page border and
// 17 lines of 38 glyphs.
void BM_DrawPage(benchmark::State& state) {
  bench::BenchIssue issue;
  const bench::Article article = bench::LongestArticle(issue.dir());
  if (article.pages == 0) return state.SkipWithError("the issue has no article");
  bench::QuietHost host;
  Reading reading(issue.dir(), host, article.item);
  Label(state, issue, article);
  const uint64_t start = reading.m.Now();
  int16_t page = 0;
  for (auto _ : state) {
    lumo::DrawPage(reading.p, page, 2);
    page = static_cast<int16_t>((page + 1) % article.pages);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["virtual_ms"] = static_cast<double>(reading.m.Now() - start) / kNsPerMs / n;
}
BENCHMARK(BM_DrawPage)->Unit(benchmark::kMicrosecond);

// Turns of the longest article, forwards to its end, back to its start, and so on: each one
// the page drawn off screen and the 41-frame slide, the music playing when the issue's
// configuration says so. Arg sound 0: the sound is not wanted, as in lumo-headless without
// --audio; 1: it is rendered, as for --audio and the desktop. The speed-up is virtual time
// over wall time.
void BM_TurnPage(benchmark::State& state) {
  bench::BenchIssue issue;
  const bench::Article article = bench::LongestArticle(issue.dir());
  if (article.pages < 3) return state.SkipWithError("the issue has no article of 3 pages");
  bench::QuietHost host(state.range(0) != 0);
  Reading reading(issue.dir(), host, article.item);
  Label(state, issue, article);
  auto& r = reading.p.s.reader;
  const uint64_t startNs = reading.m.Now(), startFrames = reading.m.FrameNumber();
  int8_t direction = 1;
  for (auto _ : state) {
    if (direction == 1 && r.CurrentPage + 2 > r.PageCount) direction = -1;
    if (direction == -1 && r.CurrentPage == 0) direction = 1;
    lumo::TurnPage(reading.p, direction);
  }
  const auto n = static_cast<double>(state.iterations());
  const double virtualNs = static_cast<double>(reading.m.Now() - startNs);
  state.counters["virtual_ms"] = virtualNs / kNsPerMs / n;
  state.counters["frames"] = static_cast<double>(reading.m.FrameNumber() - startFrames) / n;
  state.counters["speedup"] = benchmark::Counter(virtualNs / 1e9, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurnPage)
    ->ArgName("sound")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The reading screen of the longest article as --record and --snapshots write it: a PNG file
// (Arg file 1), or only its encoding (0).
void BM_WritePng(benchmark::State& state) {
  bench::BenchIssue issue;
  const bench::Article article = bench::LongestArticle(issue.dir());
  if (article.pages == 0) return state.SkipWithError("the issue has no article");
  bench::QuietHost host;
  Reading reading(issue.dir(), host, article.item);
  lumo::WaitVerticalRetrace(reading.p);
  const pc::Frame frame = reading.m.LastFrame();
  if (frame.width != 640) return state.SkipWithError("no reading screen");
  Label(state, issue, article);
  // A fresh file each time, as a recording's frames are.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("lumo-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  size_t bytes = 0, n = 0;
  for (auto _ : state) {
    if (state.range(0)) {
      util::WritePngRgb(dir / (std::to_string(n++) + ".png"), frame.width, frame.height, frame.rgb);
    } else {
      bytes = util::EncodePngRgb(frame.width, frame.height, frame.rgb).size();
      benchmark::DoNotOptimize(bytes);
    }
  }
  std::error_code ec;
  if (state.range(0)) bytes = std::filesystem::file_size(dir / "0.png", ec);
  std::filesystem::remove_all(dir, ec);
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WritePng)->ArgName("file")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Runs the reader until it shows the first frame of the menu, waiting for input: start-up
// from LoadConfig on, the two titles with their fades included.
class FirstMenuFrame : public bench::QuietHost {
 public:
  void Present(const pc::Frame&) override {
    if (!menuWaits_) return;
    reached_ = std::chrono::steady_clock::now();
    virtualNs_ = machine_->Now();
    machine_->Stop();
  }
  uint64_t Service(pc::Machine& m, uint64_t, bool idle) override {
    machine_ = &m;
    if (idle) menuWaits_ = true;
    return UINT64_MAX;
  }
  std::chrono::steady_clock::time_point reached() const { return reached_; }
  uint64_t virtualNs() const { return virtualNs_; }
  bool done() const { return virtualNs_ != 0; }

 private:
  pc::Machine* machine_ = nullptr;
  bool menuWaits_ = false;
  std::chrono::steady_clock::time_point reached_;
  uint64_t virtualNs_ = 0;
};

void BM_StartupToMenu(benchmark::State& state) {
  bench::BenchIssue issue;
  state.SetLabel(issue.label() + " issue");
  double virtualNs = 0;
  for (auto _ : state) {
    FirstMenuFrame host;
    pc::Machine m(host, {.dir = issue.dir()});
    const auto start = std::chrono::steady_clock::now();
    lumo::RunReader(m);
    if (!host.done()) return state.SkipWithError("the reader ended before its menu");
    state.SetIterationTime(std::chrono::duration<double>(host.reached() - start).count());
    virtualNs += static_cast<double>(host.virtualNs());
  }
  state.counters["virtual_ms"] = virtualNs / kNsPerMs / static_cast<double>(state.iterations());
}
BENCHMARK(BM_StartupToMenu)->Unit(benchmark::kMillisecond)->UseManualTime();

}  // namespace
