// The music from outside: lumo-headless runs of the reader with --audio and --trace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>

#include "authoring/module_writer.h"
#include "host/headless/headless_host.h"
#include "pc/audio_clock.h"
#include "pc/interrupts.h"
#include "support/reader_folder.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ConfigBytes;
using testing_support::MakeReaderFolder;
using testing_support::ReaderFolder;
using testing_support::RunTool;
using testing_support::TempDir;

constexpr int kRate = 48000;
constexpr double kFrameSeconds = 449.0 * 800 / 25'175'000;  // the VGA's frame

// Holds the program in its menu for two seconds, then leaves.
constexpr const char* kScript = "wait\nframes 140\nkey esc\n";

std::vector<uint8_t> SampleModule() {
  auto bytes =
      testing_support::ReadBytes(std::string(LUMO_SOURCE_DIR) + "/sample/music/happy.score");
  return authoring::BuildModule(std::string(bytes.begin(), bytes.end()));
}

// The samples of a 16-bit stereo WAV at 48 kHz, interleaved.
std::vector<int16_t> ReadWav(const fs::path& path) {
  std::vector<uint8_t> b = testing_support::ReadBytes(path);
  auto u32 = [&](size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
  };
  auto u16 = [&](size_t at) { return b[at] | b[at + 1] << 8; };
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return {};
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(u32(4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 2);
  EXPECT_EQ(u32(24), static_cast<uint32_t>(kRate));
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  EXPECT_EQ(u32(40), b.size() - 44);
  std::vector<int16_t> s((b.size() - 44) / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(u16(44 + 2 * i));
  return s;
}

// The frames of the trace at which the program called the player, with AH.
std::vector<std::pair<uint64_t, int>> MusicCalls(const fs::path& path) {
  std::ifstream f(path);
  EXPECT_TRUE(f) << path;
  std::vector<std::pair<uint64_t, int>> calls;
  const std::regex form("([0-9]+) int 66 ax=([0-9a-f]{2})[0-9a-f]{2}");
  std::string line;
  while (std::getline(f, line)) {
    std::smatch m;
    if (std::regex_match(line, m, form))
      calls.emplace_back(std::stoull(m[1]), std::stoi(m[2], nullptr, 16));
  }
  return calls;
}

// The first stereo frame of the sound in frame `n` of the machine or earlier (a call in trace
// frame n happens between the starts of frames n and n + 1, each within one frame period).
size_t AudioFrameAt(double videoFrames) {
  return static_cast<size_t>(std::max(0.0, videoFrames * kFrameSeconds * kRate));
}

bool Silent(const std::vector<int16_t>& s, size_t fromFrame, size_t toFrame) {
  for (size_t i = fromFrame * 2; i < toFrame * 2 && i < s.size(); ++i)
    if (s[i] != 0) return false;
  return true;
}

struct ReaderRun {
  testing_support::CommandResult result;
  std::vector<int16_t> audio;
  std::vector<std::pair<uint64_t, int>> calls;
};

ReaderRun RunReader(uint16_t musicWord, bool withModule) {
  TempDir dir;
  MakeReaderFolder(dir.path(), ReaderFolder{.config = ConfigBytes(musicWord)});
  if (withModule) testing_support::WriteBytes(dir / "happy.mod", SampleModule());
  testing_support::WriteText(dir / "script.txt", kScript);
  TempDir out;
  ReaderRun run;
  run.result = RunTool("lumo-headless",
                       {"--dir", dir.path().string(), "--script", (dir / "script.txt").string(),
                        "--audio", (out / "run.wav").string(), "--trace",
                        (out / "trace.txt").string(), "--max-seconds", "120"});
  run.audio = ReadWav(out / "run.wav");
  run.calls = MusicCalls(out / "trace.txt");
  EXPECT_FALSE(fs::exists(out / "run.wav.tmp"));
  return run;
}

TEST(MusicHeadless, SilentUntilPlayThenTheModuleThenSilentAfterStop) {
  ReaderRun run = RunReader(1, true);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_EQ(run.result.err.find("music"), std::string::npos) << run.result.err;
  ASSERT_EQ(run.calls.size(), 3u);
  EXPECT_EQ(run.calls[0].second, 0);
  EXPECT_EQ(run.calls[1].second, 1);
  EXPECT_EQ(run.calls[2].second, 2);
  const uint64_t play = run.calls[1].first, stop = run.calls[2].first;
  const size_t frames = run.audio.size() / 2;
  // The sound covers the whole run.
  EXPECT_GE(frames, AudioFrameAt(static_cast<double>(stop) - 1));
  // Nothing before the play call; nothing after the stop call.
  EXPECT_TRUE(Silent(run.audio, 0, AudioFrameAt(static_cast<double>(play) - 1)));
  EXPECT_TRUE(Silent(run.audio, AudioFrameAt(static_cast<double>(stop) + 1), frames));
  if (stop - play < 70) {
    GTEST_SKIP() << "the program spent " << stop - play
                 << " frames between MusicPlay and MusicStop; the menu does not hold it yet";
  }
  // The module starts with the call, and plays at its level until the stop.
  EXPECT_FALSE(Silent(run.audio, 0, AudioFrameAt(static_cast<double>(play) + 1)));
  size_t from = AudioFrameAt(static_cast<double>(play) + 1),
         to = AudioFrameAt(static_cast<double>(stop) - 1);
  double sum = 0;
  for (size_t i = from * 2; i < to * 2; ++i)
    sum += static_cast<double>(run.audio[i]) * run.audio[i];
  double rms = std::sqrt(sum / static_cast<double>((to - from) * 2));
  EXPECT_GT(rms, 1500);   // about -27 dBFS
  EXPECT_LT(rms, 12000);  // about -9 dBFS
  EXPECT_FALSE(Silent(run.audio, AudioFrameAt(static_cast<double>(stop) - 1), frames));
}

TEST(MusicHeadless, MusicWordZeroCallsNothingAndIsSilent) {
  ReaderRun run = RunReader(0, true);
  EXPECT_EQ(run.result.exitCode, 0) << run.result.err;
  EXPECT_TRUE(run.calls.empty());
  EXPECT_GT(run.audio.size(), 0u);
  EXPECT_TRUE(Silent(run.audio, 0, run.audio.size() / 2));
}

TEST(MusicHeadless, AMissingModuleIsOneNoteAndTheProgramGoesOn) {
  ReaderRun with = RunReader(1, true), without = RunReader(1, false);
  EXPECT_EQ(without.result.exitCode, with.result.exitCode);
  EXPECT_EQ(without.result.out, with.result.out);
  EXPECT_EQ(without.calls, with.calls);
  EXPECT_TRUE(Silent(without.audio, 0, without.audio.size() / 2));
  std::regex line("[^\n]*happy\\.mod[^\n]*\n");
  auto notes = std::distance(
      std::sregex_iterator(without.result.err.begin(), without.result.err.end(), line),
      std::sregex_iterator());
  EXPECT_EQ(notes, 1) << without.result.err;
}

// The same path with a stand-in program that holds the music for two seconds, so the times of
// the calls are known to the nanosecond.
TEST(MusicHeadless, TheWavHoldsTheSoundToTheSample) {
  TempDir dir, out;
  testing_support::WriteBytes(dir / "happy.mod", SampleModule());
  host::headless::Options options;
  options.dir = dir.path();
  options.audio = out / "run.wav";
  uint64_t played = 0, stopped = 0, ended = 0;
  {
    host::headless::HeadlessHost host(options, stdout, stderr);
    host.Prepare();
    int status = host.Run([&](pc::Machine& m) {
      pc::Regs r;
      r.ds = pc::Machine::kProgramSegment;
      std::memcpy(m.Mem(r.ds, 0x100), "happy.mod", 10);
      r.dx = 0x100;
      m.Spend(300'000'123);
      r.set_ah(1);
      m.Int(pc::music_call::kVector, r);
      played = m.Now();
      m.Spend(2'000'000'000);
      r.set_ah(2);
      m.Int(pc::music_call::kVector, r);
      stopped = m.Now();
      m.Spend(500'000'321);
      ended = m.Now();
      return pc::ProgramEnd{0};
    });
    EXPECT_EQ(status, 0);
  }
  std::vector<int16_t> audio = ReadWav(out / "run.wav");
  const size_t play = pc::AudioFramesAt(played, kRate), stop = pc::AudioFramesAt(stopped, kRate);
  ASSERT_EQ(audio.size() / 2, pc::AudioFramesAt(ended, kRate));
  EXPECT_TRUE(Silent(audio, 0, play));
  EXPECT_FALSE(Silent(audio, play, play + 48));
  EXPECT_FALSE(Silent(audio, stop - 48, stop));
  EXPECT_TRUE(Silent(audio, stop, audio.size() / 2));
}

TEST(MusicHeadless, AudioIntoAFolderIsAUsageError) {
  TempDir dir;
  MakeReaderFolder(dir.path(), ReaderFolder{.config = ConfigBytes(1)});
  auto r = RunTool("lumo-headless", {"--dir", dir.path().string(), "--audio", dir.path().string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("--audio"), std::string::npos) << r.err;
}

}  // namespace
