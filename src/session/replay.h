#pragma once
// Replaying a log, and recording one: the inputs go to the machine at the very virtual times
// at which it took them, from a host's Service calls.
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/machine.h"
#include "session/log.h"
#include "session/position.h"

namespace session {

class Replayer {
 public:
  explicit Replayer(const std::vector<LogRecord>& records);
  // Hands the machine every input due by `now`; returns the time of the next one the machine
  // took in a call made for its time (the others come at frames and idle points, which the
  // machine reaches by itself), or UINT64_MAX when there is none.
  uint64_t Feed(pc::Machine& machine, uint64_t now);
  // Every input given and the machine at the time of the log's last record.
  bool Done() const { return next_ >= inputs_.size() && reached_ >= endNs_; }
  uint64_t EndNs() const { return endNs_; }

 private:
  std::vector<LogRecord> inputs_;
  std::vector<size_t> nextTimed_;  // for each input, the first timed one from it on
  size_t next_ = 0;
  uint64_t endNs_ = 0;
  uint64_t reached_ = 0;
};

// Writes each input the machine takes into a log, and, at the host's calls, the reader's
// position whenever it has changed.
class Recorder {
 public:
  // Installs itself as `machine`'s input observer, until Detach (the machine may also simply
  // end first).
  Recorder(pc::Machine& machine, LogWriter& writer);
  void Detach();
  // Input ended the machine's wait at `at`, before its time (Machine::Input's timed says why
  // that matters).
  void Wake(uint64_t at);
  // The session still runs at `now` (its end, say).
  void Mark(uint64_t now);
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  // From a host's Service call: notes a new position while the program waits, and lets the
  // writer make the log durable.
  void Service(uint64_t now, bool idle);

 private:
  pc::Machine& machine_;
  LogWriter& writer_;
  std::optional<Position> last_;
  uint64_t lastMark_ = 0;
  bool moved_ = false;  // input came since the last mark
};

// The position a log's reader last stood at, from its position records.
std::optional<Position> LastPosition(const Log& log);

}  // namespace session
