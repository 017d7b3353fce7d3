#pragma once
// The headless host: runs the program on the virtual clock alone, as fast as the computer
// allows, feeds it a script's input and writes its frames as PNG. Everything is driven from the
// machine's calls to the host: the script advances inside Service.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "host/headless/script.h"
#include "host/headless/script_player.h"
#include "host/headless/wav_writer.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "util/atomic_file.h"
#include "video/video_writer.h"

namespace host::headless {

// Exit statuses of lumo-headless besides the program's own exit code.
inline constexpr int kExitInternal = 1;     // a fault of the runner itself
inline constexpr int kExitUsage = 2;        // bad arguments, script or output folder; nothing ran
inline constexpr int kExitRunFailed = 3;    // a script command failed during the run (a wait timed
                                            // out, snap before the first frame) or an output file
                                            // could not be written; with `strict`, commands
                                            // the program's end left unrun
inline constexpr int kExitTimeLimit = 124;  // --max-seconds of virtual time passed

inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

struct Options {
  std::filesystem::path dir = ".";  // the program's current folder
  Script script;
  std::optional<std::filesystem::path> scriptFile;  // where `script` was read from: an input
  std::filesystem::path snapshots = ".";            // where `snap` writes
  bool snapshotsGiven = false;                  // checked even when the script takes no snapshot
  std::optional<std::filesystem::path> record;  // every frame as frame-NNNNNN.png
  std::optional<std::filesystem::path> trace;   // one line a software interrupt
  std::optional<std::filesystem::path> audio;   // the sound of the whole run as a WAV file
  std::optional<std::filesystem::path> video;   // every frame and the sound as a film
  int videoScale = 0;                           // its pixel size; 0: the format's default
  bool mouseDriver = true;
  uint32_t heapBytes = pc::MachineConfig{}.heapBytes;
  uint64_t maxNs = 600 * kNsPerSecond;  // virtual time the whole run may take
  bool strict = false;  // commands left unrun because the program ended fail the run
  // Input played ahead of the script (a session's log, the way to a position), asked at the
  // start of every Service call, also once it is over: hands the machine what is due by `now`
  // and returns when it next needs a call; `playing` stays true until it has no more to play,
  // and the script waits until then.
  std::function<uint64_t(pc::Machine&, uint64_t now, bool idle, bool& playing)> feed;
};

// Options that cannot work; what() says why. Nothing has been run or written.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A program to run: the reader (the app gives it), or a stand-in in tests.
using ProgramMain = std::function<pc::ProgramEnd(pc::Machine&)>;

class HeadlessHost : public pc::Host {
 public:
  // The program's standard output goes to `out`, the runner's own messages to `err`.
  HeadlessHost(Options options, std::FILE* out, std::FILE* err);
  ~HeadlessHost() override;
  HeadlessHost(const HeadlessHost&) = delete;
  HeadlessHost& operator=(const HeadlessHost&) = delete;

  // Checks the options against each other and makes the output folders and the trace file
  // ready. Throws UsageError.
  void Prepare();
  // Runs `program` on a fresh machine to its end and returns the exit status for lumo-headless.
  int Run(const ProgramMain& program);

  // pc::Host
  void Present(const pc::Frame& frame) override;
  uint64_t Service(pc::Machine& machine, uint64_t now, bool idle) override;
  void Stdout(const uint8_t* data, size_t size) override;
  void Note(const std::string& text) override;
  void Audio(const int16_t* samples, size_t frames) override;
  // Only --audio and --video keep it.
  bool WantsAudio() const override { return audio_ != nullptr || video_ != nullptr; }
  // A WAV file takes the sound whenever it comes; a film interleaves it with the frames.
  bool TakesAudioOnAnyThread() const override { return video_ == nullptr; }
  // Only --record, --video and a script that takes snapshots look at them.
  bool WantsPictures() const override { return options_.record || video_ != nullptr || snaps_; }

  static std::string RecordName(uint64_t frameNumber);  // "frame-000001.png"

 private:
  // Refuses an output that is one of the run's inputs or another of its outputs.
  void CheckOutputsApart() const;
  void Snap(pc::Machine& m, const Command& c);
  // Ends the run with kExitRunFailed after `message`. Does not return.
  [[noreturn]] void Fail(pc::Machine& m, const std::string& message);
  void FinishTrace();
  void FinishSound(pc::Machine& m);
  void FinishVideo();
  // Says which script commands never ran because the program ended first; whether any.
  bool ReportUnrun();

  Options options_;
  std::FILE* out_;
  std::FILE* err_;
  std::unique_ptr<util::AtomicFile> trace_;
  std::unique_ptr<WavWriter> audio_;
  std::unique_ptr<video::VideoWriter> video_;
  pc::Machine* machine_ = nullptr;

  // The script cursor.
  size_t cursor_ = 0;
  ScriptPlayer player_;

  const bool snaps_ = options_.script.Snaps();
  std::thread decoderPrepared_;  // builds the music decoder's tables while the program starts
  std::optional<std::string> failure_;
  bool timeLimitHit_ = false;
};

}  // namespace host::headless
