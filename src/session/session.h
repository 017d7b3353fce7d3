#pragma once
// A session as a host runs it: first what is to be played (a log's inputs, or the way to a
// position), then live input; and its log, written as it goes.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "session/log.h"
#include "session/position.h"
#include "session/replay.h"

namespace session {

// The header of a new log for the issue in `dir`, started now.
LogHeader NewHeader(const std::filesystem::path& dir);

class SessionPlayer {
 public:
  // Plays `log` first: its inputs as they are when it was made on the issue in `dir` as it is
  // now, else the way to its last position (said in a note).
  void Replay(const Log& log, const std::filesystem::path& dir);
  // Goes to `position` first.
  void Open(const Position& position);
  // Writes the session into `writer`; `withPlayed` false when what is played is in that log
  // already (a log that goes on).
  void Record(std::unique_ptr<LogWriter> writer, bool withPlayed);

  // From every Service call of the host. Returns when it next needs a call (UINT64_MAX: at the
  // host's own pace); `playing` is true while what was to be played is not over, and the host's
  // own input waits.
  uint64_t Service(pc::Machine& machine, uint64_t now, bool idle, bool& playing);
  // The host's input ended the machine's wait early, at `at`.
  void Wake(uint64_t at) {
    if (recorder_) recorder_->Wake(at);
  }
  // The log, durable and closed; at the end of a run (the machine gone or going).
  void Finish();
  // Drops the log: an orderly end needs none.
  void Retire();

  bool Playing() const { return replay_ || navigator_; }
  // One line each, for the person running it (a log followed by position, a refused one).
  std::vector<std::string> TakeNotes() { return std::move(notes_); }
  const std::filesystem::path* LogPath() const { return writer_ ? &writer_->path() : nullptr; }

 private:
  void Attach(pc::Machine& machine);

  std::optional<Replayer> replay_;
  std::optional<Navigator> navigator_;
  std::unique_ptr<LogWriter> writer_;
  std::optional<Recorder> recorder_;
  pc::Machine* machine_ = nullptr;
  uint64_t lastNow_ = 0;  // the machine's time at the last Service call
  bool withPlayed_ = true;
  std::vector<std::string> notes_;
};

}  // namespace session
