/*
 * Feeds the machine a log's inputs or the way to a position, then leaves it to live input, while a
 * recorder logs what the machine takes. Service drives this: it attaches to a machine it has not
 * seen, feeds from the replay or else the navigator, drops that source once it is over, and then
 * lets the recorder work. Trouble with the log or the navigation becomes a note and does not stop
 * the session.
 */
#include "session/session.h"

#include <filesystem>

namespace session {

LogHeader NewHeader(const std::filesystem::path& dir) {
  LogHeader h;
  h.files = HashIssue(dir);
  h.startUnixNs = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
  return h;
}

void SessionPlayer::Replay(const Log& log, const std::filesystem::path& dir) {
  if (log.header.files == HashIssue(dir)) {
    replay_.emplace(log.records);
    return;
  }
  // The issue was rebuilt: the old inputs would go elsewhere in the new one.
  const std::optional<Position> at = LastPosition(log);
  if (!at || at->where == Position::Where::Titles) {
    notes_.push_back("the session log was made on other issue files: starting afresh");
    return;
  }
  notes_.push_back("the session log was made on other issue files: going to " + Describe(*at) +
                   " instead");
  navigator_.emplace(*at);
}

void SessionPlayer::Open(const Position& position) { navigator_.emplace(position); }

void SessionPlayer::Record(std::unique_ptr<LogWriter> writer, bool withPlayed) {
  writer_ = std::move(writer);
  withPlayed_ = withPlayed;
  // A writer that failed is kept, so LogPath still answers; Attach and Service test Ok before they
  // record into it.
  if (!writer_->Ok()) notes_.push_back("not logging the session: " + writer_->error());
}

void SessionPlayer::Attach(pc::Machine& machine) {
  machine_ = &machine;
  if (writer_ && writer_->Ok() && (withPlayed_ || !Playing())) recorder_.emplace(machine, *writer_);
}

uint64_t SessionPlayer::Service(pc::Machine& machine, uint64_t now, bool idle, bool& playing) {
  if (machine_ != &machine) {
    recorder_.reset();
    Attach(machine);
  }
  lastNow_ = now;
  uint64_t next = UINT64_MAX;
  if (replay_) {
    next = replay_->Feed(machine, now);
    if (replay_->Done()) replay_.reset();
  } else if (navigator_) {
    next = navigator_->Feed(machine, now, idle);
    if (navigator_->state() == Navigator::State::Refused)
      notes_.push_back("cannot open " + Describe(navigator_->target()) + ": " + navigator_->why());
    if (navigator_->state() != Navigator::State::Going) navigator_.reset();
  }
  // Asked only after a finished source is dropped, so the host's input is let in from the very
  // call that ends the playing.
  playing = Playing();
  // With withPlayed_ false, Attach made no recorder while inputs were replayed, since the log
  // holds them already; recording starts here instead.
  if (!playing && !recorder_ && writer_ && writer_->Ok()) recorder_.emplace(machine, *writer_);
  if (recorder_) {
    recorder_->Service(now, idle);
    if (!writer_->Ok() && !writer_->error().empty()) {
      notes_.push_back("the session log stopped: " + writer_->error());
      // The machine runs on, so its observer is taken off before the recorder is destroyed, and
      // the recorder goes before the writer it refers to.
      recorder_->Detach();
      recorder_.reset();
      writer_.reset();
    }
  }
  return next;
}

void SessionPlayer::Finish() {
  // The machine may be gone by now, so the time comes from the last Service call.
  if (recorder_) recorder_->Mark(lastNow_);
  recorder_.reset();
  if (writer_) writer_->Close();
}

void SessionPlayer::Retire() {
  recorder_.reset();
  if (!writer_) return;
  writer_->Close();
  std::error_code ec;
  std::filesystem::remove(writer_->path(), ec);
  writer_.reset();
}

}  // namespace session
