// The music player's cost: rendering one second of the sample issue's module at 48 kHz stereo.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "authoring/module_writer.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace {

// Builds a module from the score, writes it to a per-process folder and has a headless machine's
// resident music player open it through the music interrupt. The timed loop then moves the player
// on directly, without running a reader. Rendered sound comes back through the host's Audio, whose
// frame count becomes the reported rate.
class SoundSink : public pc::Host {
 public:
  void Present(const pc::Frame&) override {}
  uint64_t Service(pc::Machine&, uint64_t, bool) override { return UINT64_MAX; }
  void Stdout(const uint8_t*, size_t) override {}
  void Audio(const int16_t* samples, size_t frames) override {
    // Samples are interleaved stereo, so the last one of 480 frames is at index 959; an empty
    // block has none to read.
    if (frames) benchmark::DoNotOptimize(samples[frames * 2 - 1]);
    delivered += frames;
  }
  uint64_t delivered = 0;
};

// record[4]: the interpolation byte of the configuration record.
void RenderOneSecond(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::ifstream in(fs::path(LUMO_SOURCE_DIR) / "sample/music/happy.score");
  std::stringstream score;
  score << in.rdbuf();
  std::vector<uint8_t> module = authoring::BuildModule(score.str());
  fs::path dir = fs::temp_directory_path() / ("lumo-bench-music-" + std::to_string(getpid()));
  fs::create_directories(dir);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // the player looks for the file.
  std::ofstream(dir / "happy.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));

  SoundSink host;
  pc::MachineConfig config;
  config.dir = dir;
  pc::Machine machine(host, config);
  pc::Regs r;
  r.ds = pc::Machine::kProgramSegment;
  uint8_t record[12] = {};
  record[4] = static_cast<uint8_t>(state.range(0));
  std::memcpy(machine.Mem(r.ds, 0x100), record, sizeof record);
  // Ten bytes: nine characters and the terminating zero.
  std::memcpy(machine.Mem(r.ds, 0x200), "happy.mod", 10);
  r.si = 0x100;
  r.set_ah(0);
  machine.Int(pc::music_call::kVector, r);
  r.dx = 0x200;
  r.set_ah(1);
  machine.Int(pc::music_call::kVector, r);
  pc::Resident* player = machine.ResidentAt(pc::music_call::kVector);
  uint64_t t = machine.Now();
  for (auto _ : state) {
    // The target time accumulates, so each iteration asks for one further second in nanoseconds.
    t += 1'000'000'000;
    player->Advance(machine, t);
  }
  // 48000 frames make one second of sound; kIsRate divides the total by the measured time.
  state.counters["audio_s_per_cpu_s"] =
      benchmark::Counter(static_cast<double>(host.delivered) / 48000, benchmark::Counter::kIsRate);
  fs::remove_all(dir);
}
BENCHMARK(RenderOneSecond)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace
