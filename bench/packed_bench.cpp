// Unpacking a title picture into the 256-colour mode's video window, as start-up does twice:
// a title-like picture made here, and the issue's own two (the sample's when it is built).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "authoring/packed.h"
#include "display/adapter.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "support/bench_issue.h"
#include "title/title.h"

namespace {

class QuietHost : public pc::Host {
 public:
  void Present(const pc::Frame&) override {}
  uint64_t Service(pc::Machine&, uint64_t, bool) override { return UINT64_MAX; }
  void Stdout(const uint8_t*, size_t) override {}
};

// A title-like picture: a detailed upper part (noise-like texture over a gradient) and smooth
// bands below, packed the way the issue's pictures are. About the size of the first picture.
std::vector<uint8_t> RealisticPacked() {
  std::mt19937 rng(44);
  std::vector<uint8_t> picture(authoring::kTitlePictureBytes);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t& b = picture[y * 320 + x];
      if (y < 116) {
        b = static_cast<uint8_t>((x + y) / 3 + rng() % 24);
      } else {
        b = static_cast<uint8_t>(16 + (x / 12) + (y - 116) / 10);  // runs of 12
      }
    }
  }
  for (size_t i = authoring::kTitlePixelBytes; i < picture.size(); ++i) picture[i] = rng() % 64;
  return authoring::PackPicture(picture);
}

// Decodes `packed` into the 256-colour mode's window, once an iteration.
void DecodeRepeatedly(benchmark::State& state, const std::vector<uint8_t>& packed) {
  QuietHost host;
  pc::Machine machine(host, {});
  lumo::Program p(machine);
  lumo::SetVideoMode(p, 0x13);
  for (auto _ : state) {
    lumo::DecodePacked(p, packed.data(), static_cast<uint16_t>(packed.size()), 0);
    benchmark::ClobberMemory();
  }
  state.counters["packed_bytes"] = static_cast<double>(packed.size());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(authoring::kTitlePictureBytes));
}

void BM_DecodePacked(benchmark::State& state) {
  const std::vector<uint8_t> packed = RealisticPacked();
  DecodeRepeatedly(state, packed);
}
BENCHMARK(BM_DecodePacked)->Unit(benchmark::kMicrosecond);

// Arg 0: the first title picture (mag.ovp), 1: the second (lumo.ovp).
void BM_DecodePackedIssue(benchmark::State& state) {
  bench::BenchIssue issue;
  const char* name = state.range(0) == 0 ? "mag.ovp" : "lumo.ovp";
  const std::vector<uint8_t> packed = issue.Entry(name);
  if (packed.empty() || packed.size() > 65535) return state.SkipWithError("no such picture");
  state.SetLabel(issue.label() + " issue, " + name);
  DecodeRepeatedly(state, packed);
}
BENCHMARK(BM_DecodePackedIssue)->ArgName("picture")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
