#include "session/replay.h"

#include <algorithm>

namespace session {

Replayer::Replayer(const std::vector<LogRecord>& records) {
  for (const LogRecord& r : records) {
    endNs_ = std::max(endNs_, r.ns);
    if (r.kind != LogRecord::Kind::Position && r.kind != LogRecord::Kind::Mark)
      inputs_.push_back(r);
  }
  // Wakes in time order among the inputs; inputs of the same time keep theirs.
  std::stable_sort(inputs_.begin(), inputs_.end(),
                   [](const LogRecord& a, const LogRecord& b) { return a.ns < b.ns; });
  nextTimed_.resize(inputs_.size() + 1, inputs_.size());
  for (size_t i = inputs_.size(); i-- > 0;)
    nextTimed_[i] = inputs_[i].input.timed ? i : nextTimed_[i + 1];
}

uint64_t Replayer::Feed(pc::Machine& machine, uint64_t now) {
  reached_ = now;
  while (next_ < inputs_.size() && inputs_[next_].ns <= now) {
    const pc::Machine::Input& in = inputs_[next_].input;
    if (inputs_[next_].kind == LogRecord::Kind::Mouse)
      machine.SetMouse(in.x, in.y, in.buttons);
    else if (inputs_[next_].kind == LogRecord::Kind::Key)
      machine.PushScanCode(in.byte);
    // A wake has done its work by bringing the machine here.
    ++next_;
  }
  const size_t timed = nextTimed_[next_];
  if (timed < inputs_.size()) return inputs_[timed].ns;
  // Then on to where the log ends: a call at that time, with nothing to give, changes nothing.
  return now < endNs_ ? endNs_ : UINT64_MAX;
}

Recorder::Recorder(pc::Machine& machine, LogWriter& writer) : machine_(machine), writer_(writer) {
  machine_.inputObserver = [this](uint64_t now, const pc::Machine::Input& in) {
    LogRecord r;
    r.kind = in.mouse ? LogRecord::Kind::Mouse : LogRecord::Kind::Key;
    r.ns = now;
    r.input = in;
    writer_.Append(r);
    moved_ = true;
  };
}

void Recorder::Detach() { machine_.inputObserver = nullptr; }

void Recorder::Wake(uint64_t at) {
  LogRecord r;
  r.kind = LogRecord::Kind::Wake;
  r.ns = at;
  writer_.Append(r);
}

void Recorder::Mark(uint64_t now) {
  LogRecord r;
  r.kind = LogRecord::Kind::Mark;
  r.ns = now;
  writer_.Append(r);
  lastMark_ = now;
}

void Recorder::Service(uint64_t now, bool idle) {
  // While the reader waits after input, at most once a second: how far the session got. A
  // reader left alone writes nothing (and the disk is left alone too).
  if (idle && moved_ && now >= lastMark_ + 1'000'000'000) {
    Mark(now);
    moved_ = false;
  }
  if (idle) {
    const Position p = ReadPosition(machine_);
    if (p != last_) {
      last_ = p;
      LogRecord r;
      r.kind = LogRecord::Kind::Position;
      r.ns = now;
      r.position.where = static_cast<uint8_t>(p.where);
      if (p.where == Position::Where::Article) {
        r.position.a = static_cast<uint16_t>(p.item);
        r.position.b = p.spread;
      } else {
        r.position.a = static_cast<uint16_t>(p.page);
        r.position.b = p.side;
        r.position.c = p.row;
      }
      writer_.Append(r);
    }
  }
  writer_.Tick();
}

std::optional<Position> LastPosition(const Log& log) {
  for (auto it = log.records.rbegin(); it != log.records.rend(); ++it) {
    if (it->kind != LogRecord::Kind::Position) continue;
    const PositionRecord& r = it->position;
    Position p;
    if (r.where > static_cast<uint8_t>(Position::Where::Article)) return {};
    p.where = static_cast<Position::Where>(r.where);
    if (p.where == Position::Where::Article) {
      p.item = r.a;
      p.spread = r.b;
      if (p.item < 1 || p.item > kItems || p.spread < 1) return {};
    } else if (p.where == Position::Where::Menu) {
      p.page = r.a;
      p.side = r.b;
      p.row = r.c;
      if (p.page > 5 || p.side < 0 || p.side > 1 || p.row < 0 || p.row >= kRowsPerPage) return {};
    }
    return p;
  }
  return {};
}

}  // namespace session
