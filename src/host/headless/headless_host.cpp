#include "host/headless/headless_host.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include "frame/entry.h"
#include "util/png.h"

namespace headless {
namespace fs = std::filesystem;
namespace {

// Makes `dir` if it is missing and checks that files can be made in it.
void PrepareFolder(const fs::path& dir, const std::string& what) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
  if (ec) throw UsageError(what + " " + dir.string() + ": cannot make the folder: " + ec.message());
  if (!fs::is_directory(dir, ec)) throw UsageError(what + " " + dir.string() + ": not a folder");
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    throw UsageError(what + " " + dir.string() + ": cannot write there: " + std::strerror(errno));
  }
}

}  // namespace

HeadlessHost::HeadlessHost(Options options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err) {}

HeadlessHost::~HeadlessHost() {
  if (traceFile_) {
    std::fclose(traceFile_);
    std::error_code ec;
    fs::remove(traceTemp_, ec);
  }
}

void HeadlessHost::Prepare() {
  std::error_code ec;
  if (!fs::is_directory(options_.dir, ec)) {
    throw UsageError("--dir " + options_.dir.string() + ": not a folder");
  }
  if (!options_.mouseDriver) {
    if (const Command* c = options_.script.FirstMouseCommand()) {
      throw UsageError("script line " + std::to_string(c->line) +
                       ": a mouse command, but --no-mouse runs the machine without a mouse driver");
    }
  }
  if (options_.record) PrepareFolder(*options_.record, "--record");
  if (options_.snapshotsGiven || options_.script.Snaps()) {
    PrepareFolder(options_.snapshots, "--snapshots");
  }
  if (options_.trace) {
    // Written beside its place and renamed there at the end, so no half trace is left behind.
    const fs::path& path = *options_.trace;
    if (fs::is_directory(path, ec)) throw UsageError("--trace " + path.string() + ": is a folder");
    traceTemp_ = path;
    traceTemp_ += ".tmp";
    traceFile_ = std::fopen(traceTemp_.c_str(), "wb");
    if (!traceFile_) {
      throw UsageError("--trace " + path.string() + ": cannot write: " + std::strerror(errno));
    }
  }
  if (options_.audio) {
    const fs::path& path = *options_.audio;
    if (fs::is_directory(path, ec)) throw UsageError("--audio " + path.string() + ": is a folder");
    try {
      audio_ = std::make_unique<WavWriter>(path, static_cast<uint32_t>(AudioRate()));
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--audio ") + e.what());
    }
  }
}

int HeadlessHost::Run() { return Run(lumo::RunReader); }

int HeadlessHost::Run(const ProgramMain& program) {
  pc::MachineConfig config;
  config.dir = options_.dir;
  config.mouseDriver = options_.mouseDriver;
  config.heapBytes = options_.heapBytes;
  pc::Machine machine(*this, config);
  machine_ = &machine;
  if (traceFile_) {
    machine.trace = [this](uint64_t frame, uint8_t vector, uint16_t ax) {
      std::fprintf(traceFile_, "%" PRIu64 " int %02x ax=%04x\n", frame, vector, ax);
    };
  }
  pc::ProgramEnd end = program(machine);
  FinishAudio(machine);
  machine_ = nullptr;
  std::fflush(out_);
  FinishTrace();

  if (failure_) {
    Note(*failure_);
    return kExitRunFailed;
  }
  if (timeLimitHit_) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g",
                  static_cast<double>(options_.maxNs) / static_cast<double>(kNsPerSecond));
    Note(std::string("stopped the program: ") + seconds +
         " s of virtual time have passed (--max-seconds)");
    return kExitTimeLimit;
  }
  ReportUnrun();
  return end.code;
}

void HeadlessHost::FinishTrace() {
  if (!traceFile_) return;
  bool ok = std::fflush(traceFile_) == 0 && !std::ferror(traceFile_);
  ok = std::fclose(traceFile_) == 0 && ok;
  traceFile_ = nullptr;
  std::error_code ec;
  if (ok) fs::rename(traceTemp_, *options_.trace, ec);
  if (!ok || ec) {
    fs::remove(traceTemp_, ec);
    if (!failure_) failure_ = "--trace " + options_.trace->string() + ": cannot write the trace";
  }
}

void HeadlessHost::FinishAudio(pc::Machine& m) {
  if (!audio_) return;
  // The sound of the last moments, up to the end of the run.
  if (pc::Resident* player = m.ResidentAt(0x66)) player->Advance(m, m.Now());
  try {
    audio_->Finish();
  } catch (const std::runtime_error& e) {
    if (!failure_) failure_ = std::string("--audio ") + e.what();
  }
  audio_.reset();
}

void HeadlessHost::Audio(const int16_t* samples, size_t frames) {
  if (audio_) audio_->Append(samples, frames);
}

void HeadlessHost::ReportUnrun() {
  const auto& commands = options_.script.commands;
  size_t first = cursor_;
  // A key or click whose press went out has done its work; its release needs no program.
  if (first < commands.size() && begun_ &&
      (commands[first].op == Op::Key || commands[first].op == Op::Click)) {
    ++first;
  }
  if (first >= commands.size()) return;
  Note("the program ended before script line " + std::to_string(commands[first].line) + "; " +
       std::to_string(commands.size() - first) + " command(s) did not run");
}

void HeadlessHost::Present(const pc::Frame& frame) {
  if (!options_.record || !machine_) return;
  fs::path path = *options_.record / RecordName(machine_->FrameNumber());
  try {
    util::WritePngRgb(path, frame.width, frame.height, frame.rgb);
  } catch (const std::exception& e) {
    Fail(*machine_, std::string("--record: ") + e.what());
  }
}

std::string HeadlessHost::RecordName(uint64_t frameNumber) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", frameNumber);
  return name;
}

uint64_t HeadlessHost::Service(pc::Machine& m, uint64_t now, bool idle) {
  if (now >= options_.maxNs) {
    timeLimitHit_ = true;
    m.Stop();
  }
  sentNow_ = false;
  const auto& commands = options_.script.commands;
  while (cursor_ < commands.size()) {
    const Command& c = commands[cursor_];
    if (!begun_) {
      Begin(m, c, now);
      begun_ = true;
    }
    uint64_t next = UINT64_MAX;
    if (!Step(m, c, now, idle, next)) return std::min(next, options_.maxNs);
    ++cursor_;
    begun_ = false;
    // The mouse driver holds only the latest state: let the program look at this one before
    // the next command may change it again.
    if (c.UsesMouse()) return now;
  }
  return options_.maxNs;
}

void HeadlessHost::Begin(pc::Machine& m, const Command& c, uint64_t now) {
  switch (c.op) {
    case Op::Frames:
      due_ = m.FrameNumber() + c.count;
      break;
    case Op::Wait:
      due_ = now + kWaitLimitNs;
      idleFrame_.reset();
      break;
    case Op::Key:
      PushBytes(m, c.key.make);
      due_ = now + kKeyHoldNs;
      break;
    case Op::Click:
      if (c.move) {
        mouseX_ = c.x;
        mouseY_ = c.y;
      }
      buttons_ |= c.button;
      m.SetMouse(mouseX_, mouseY_, buttons_);
      sentNow_ = true;
      due_ = now + kKeyHoldNs;
      break;
    default:
      break;
  }
}

bool HeadlessHost::Step(pc::Machine& m, const Command& c, uint64_t now, bool idle, uint64_t& next) {
  switch (c.op) {
    case Op::Frames:
      return m.FrameNumber() >= due_;
    case Op::Wait:
      // Input sent in this same call has not reached the program yet. Once the program waits,
      // one more frame shows the screen as it left it (its last palette load, say).
      if (idle && !sentNow_) {
        if (idleFrame_ && m.FrameNumber() > *idleFrame_) return true;
        if (!idleFrame_) idleFrame_ = m.FrameNumber();
      }
      if (now >= due_) {
        Fail(m, "script line " + std::to_string(c.line) +
                    ": wait: the program did not wait for input within 60 s of virtual time");
      }
      next = due_;
      return false;
    case Op::Key:
    case Op::Click:
      if (now < due_) {
        next = due_;
        return false;
      }
      if (c.op == Op::Key) {
        PushBytes(m, c.key.brk);
      } else {
        buttons_ &= static_cast<uint8_t>(~c.button);
        m.SetMouse(mouseX_, mouseY_, buttons_);
        sentNow_ = true;
      }
      return true;
    case Op::KeyDown:
      PushBytes(m, c.key.make);
      return true;
    case Op::KeyUp:
      PushBytes(m, c.key.brk);
      return true;
    case Op::Mouse:
    case Op::Press:
    case Op::Release:
      if (c.move) {
        mouseX_ = c.x;
        mouseY_ = c.y;
      }
      if (c.op == Op::Press) buttons_ |= c.button;
      if (c.op == Op::Release) buttons_ &= static_cast<uint8_t>(~c.button);
      m.SetMouse(mouseX_, mouseY_, buttons_);
      sentNow_ = true;
      return true;
    case Op::Snap: {
      const pc::Frame& frame = m.LastFrame();
      if (m.FrameNumber() == 0 || frame.width == 0) {
        Fail(m, "script line " + std::to_string(c.line) + ": snap: no frame has been shown yet");
      }
      try {
        util::WritePngRgb(options_.snapshots / c.file, frame.width, frame.height, frame.rgb);
      } catch (const std::exception& e) {
        Fail(m, "script line " + std::to_string(c.line) + ": snap: " + e.what());
      }
      return true;
    }
    case Op::Close:
      m.RequestQuit();
      return true;
  }
  return true;
}

void HeadlessHost::PushBytes(pc::Machine& m, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) m.PushScanCode(b);
  sentNow_ = true;
}

void HeadlessHost::Fail(pc::Machine& m, const std::string& message) {
  failure_ = message;
  m.Stop();
  throw pc::ProgramEnd{kExitRunFailed, pc::EndReason::Stopped};  // Stop does not return
}

void HeadlessHost::Stdout(const uint8_t* data, size_t size) {
  if (size) std::fwrite(data, 1, size, out_);
}

void HeadlessHost::Note(const std::string& text) {
  std::fprintf(err_, "lumo-headless: %s\n", text.c_str());
}

}  // namespace headless
