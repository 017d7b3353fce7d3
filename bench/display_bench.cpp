// The display's start-up stages on the demonstration issue: wall time, and the virtual time the
// machine's clock gives each stage (counters, milliseconds).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "authoring/demo_issue.h"
#include "display/adapter.h"
#include "display/glyphs.h"
#include "display/palette.h"
#include "display/panels.h"
#include "display/section.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "startup/entry.h"

namespace {

class QuietHost : public pc::Host {
 public:
  void Present(const pc::Frame&) override {}
  uint64_t Service(pc::Machine&, uint64_t, bool) override { return UINT64_MAX; }
  void Stdout(const uint8_t*, size_t) override {}
};

struct IssueFolder {
  IssueFolder()
      : path(std::filesystem::temp_directory_path() /
             ("lumo-bench-display-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(path);
    authoring::WriteDemoIssue(path, false, 0);
  }
  ~IssueFolder() { std::filesystem::remove_all(path); }
  std::filesystem::path path;
};

// The start-up stages of the display in their order, each with the virtual time it takes.
struct Stage {
  const char* name;
  void (*run)(lumo::Program&);
};
const Stage kStages[] = {
    {"font_ms", lumo::LoadFont},
    {"sections_ms", lumo::LoadSectionPictures},
    {"mode_palette_ms",
     [](lumo::Program& p) {
       lumo::SetVideoMode(p, pc::video_bios::kMode640x350);
       lumo::SetUpColours(p);  // waits for a retrace
       lumo::SetReadingLines(p);
     }},
    {"logo_ms", lumo::LoadLogo},
    {"border_ms", lumo::LoadFramePicture},
    {"panel_ms", lumo::LoadBottomPanel},
};

// One run of all stages on a fresh machine an iteration; the counters give each stage's wall
// and virtual time.
void BM_StartupLoaders(benchmark::State& state) {
  IssueFolder folder;
  QuietHost host;
  constexpr size_t kCount = std::size(kStages);
  double wallNs[kCount] = {}, virtualNs[kCount] = {};
  int64_t runs = 0;
  for (auto _ : state) {
    pc::Machine m(host, {.dir = folder.path});
    lumo::Program p(m);
    double total = 0;
    for (size_t i = 0; i < kCount; ++i) {
      uint64_t before = m.Now();
      auto start = std::chrono::steady_clock::now();
      kStages[i].run(p);
      double wall =
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
              .count();
      wallNs[i] += wall;
      total += wall;
      virtualNs[i] += static_cast<double>(m.Now() - before);
    }
    state.SetIterationTime(total / 1e9);
    ++runs;
  }
  double virtualTotal = 0;
  for (size_t i = 0; i < kCount; ++i) {
    state.counters[std::string("virtual_") + kStages[i].name] = virtualNs[i] / 1e6 / runs;
    state.counters[std::string("wall_") + kStages[i].name] = wallNs[i] / 1e6 / runs;
    virtualTotal += virtualNs[i];
  }
  state.counters["virtual_total_ms"] = virtualTotal / 1e6 / runs;
}
BENCHMARK(BM_StartupLoaders)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
