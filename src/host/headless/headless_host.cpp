#include "host/headless/headless_host.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <utility>
#include <vector>

#include "pc/interrupts.h"
#include "pc/module_decoder.h"
#include "util/atomic_file.h"
#include "util/png.h"
#include "util/text.h"

namespace host::headless {
namespace fs = std::filesystem;
namespace {

// Makes `dir` if it is missing and checks that files can be made in it.
void PrepareFolder(const fs::path& dir, const std::string& what) {
  std::error_code ec;
  if (!fs::exists(dir, ec)) fs::create_directories(dir, ec);
  if (ec) throw UsageError(what + " " + dir.string() + ": cannot make the folder: " + ec.message());
  if (!fs::is_directory(dir, ec)) throw UsageError(what + " " + dir.string() + ": not a folder");
  // Making a file in a folder takes both write and search permission.
  if (access(dir.c_str(), W_OK | X_OK) != 0) {
    throw UsageError(what + " " + dir.string() + ": cannot write there: " + std::strerror(errno));
  }
  util::RemoveStaleTemporaries(dir);
}

// The files of the issue's folder the reader opens, by the names it gives in any case.
constexpr const char* kIssueFiles[] = {"lumo.prg", "lumo.cfg", "happy.mod"};

std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// What a path names: the file it reaches (links followed), or, when there is none, the name a
// file would be made under in its folder (itself by its path when it is missing too).
struct Identity {
  bool exists = false;
  uint64_t device = 0, inode = 0;  // of the file, else of its folder
  std::string name;                // in that folder, when the file is not there
  bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const fs::path& path) {
  struct stat s {};
  if (stat(path.c_str(), &s) == 0) return {true, s.st_dev, s.st_ino, ""};
  Identity id;
  id.name = path.filename().string();
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  if (stat(folder.c_str(), &s) == 0) {
    id.device = s.st_dev;
    id.inode = s.st_ino;
  } else {
    id.name = fs::absolute(path).lexically_normal().string();
  }
  return id;
}

// Whether `path` lies directly in the folder `folder` (an Identity of one that exists) under a
// name for which `named` holds.
template <typename Named>
bool InFolder(const fs::path& path, const Identity& folder, Named named) {
  if (!folder.exists || !named(path.filename().string())) return false;
  Identity parent = IdentityOf(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  return parent.exists && parent.device == folder.device && parent.inode == folder.inode;
}

bool IsRecordName(const std::string& name) {
  // frame-NNNNNN.png, six digits or more
  if (name.size() < 16 || name.compare(0, 6, "frame-") != 0 ||
      name.compare(name.size() - 4, 4, ".png") != 0)
    return false;
  return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void HeadlessHost::CheckOutputsApart() const {
  // What the run reads: the issue's files, in any case, and the script.
  struct Input {
    std::string what;
    Identity id;
  };
  std::vector<Input> inputs;
  const Identity dir = IdentityOf(options_.dir);
  if (DIR* d = opendir(options_.dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      const std::string lower = Lower(e->d_name);
      for (const char* name : kIssueFiles) {
        if (lower != name) continue;
        Identity id = IdentityOf(options_.dir / e->d_name);
        if (id.exists) inputs.push_back({std::string("the issue's ") + name, id});
      }
    }
    closedir(d);
  }
  if (options_.scriptFile)
    inputs.push_back({"the --script file", IdentityOf(*options_.scriptFile)});

  std::vector<std::pair<std::string, fs::path>> outputs;
  if (options_.trace) outputs.emplace_back("--trace", *options_.trace);
  if (options_.audio) outputs.emplace_back("--audio", *options_.audio);
  if (options_.video) outputs.emplace_back("--video", *options_.video);
  for (const Command& c : options_.script.commands)
    if (c.op == Op::Snap) outputs.emplace_back("snap", options_.snapshots / c.file);
  const Identity frames = options_.record ? IdentityOf(*options_.record) : Identity{};

  auto refuse = [](const std::string& what, const fs::path& path, const std::string& why) {
    throw UsageError(what + " " + path.string() + ": " + why + "; nothing run");
  };
  std::vector<std::pair<std::string, Identity>> seen;
  for (const auto& [what, path] : outputs) {
    const Identity id = IdentityOf(path);
    for (const Input& in : inputs)
      if (in.id == id) refuse(what, path, "is " + in.what + ", which the run reads");
    // One the reader would open in the next run.
    if (!id.exists && InFolder(path, dir, [](const std::string& name) {
          return std::find(std::begin(kIssueFiles), std::end(kIssueFiles), Lower(name)) !=
                 std::end(kIssueFiles);
        }))
      refuse(what, path, "would become one of the issue's files");
    if (InFolder(path, frames, IsRecordName)) refuse(what, path, "is a frame --record writes");
    bool again = false;
    for (const auto& [other, otherId] : seen) {
      if (otherId != id) continue;
      // A script may take the same snapshot twice; no other output may share a file.
      if (what == "snap" && other == "snap") {
        again = true;
        continue;
      }
      refuse(what, path, "is also the " + other + " output");
    }
    if (!again) seen.emplace_back(what, id);
  }
  if (options_.scriptFile && InFolder(*options_.scriptFile, frames, IsRecordName))
    refuse("--script", *options_.scriptFile, "is a frame --record writes");
}

HeadlessHost::HeadlessHost(Options options, std::FILE* out, std::FILE* err)
    : options_(std::move(options)), out_(out), err_(err) {}

HeadlessHost::~HeadlessHost() {
  // Prepare may throw after starting the thread, or Run may not be called at all; destroying a
  // thread that is still joinable would end the process.
  if (decoderPrepared_.joinable()) decoderPrepared_.join();
}

void HeadlessHost::Prepare() {
  // First of all: the decoder's tables take longer than anything before the module comes.
  if (options_.audio || options_.video) decoderPrepared_ = std::thread(pc::PrepareModuleDecoder);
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
  CheckOutputsApart();
  if (options_.record) PrepareFolder(*options_.record, "--record");
  if (options_.snapshotsGiven || options_.script.Snaps()) {
    PrepareFolder(options_.snapshots, "--snapshots");
  }
  if (options_.trace) {
    // Written beside its place and renamed there at the end, so no half trace is left behind.
    const fs::path& path = *options_.trace;
    if (fs::is_directory(path, ec)) throw UsageError("--trace " + path.string() + ": is a folder");
    try {
      util::RemoveStaleTemporariesBeside(path);
      trace_ = std::make_unique<util::AtomicFile>(path);
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--trace ") + e.what());
    }
  }
  if (options_.audio) {
    const fs::path& path = *options_.audio;
    if (fs::is_directory(path, ec)) throw UsageError("--audio " + path.string() + ": is a folder");
    try {
      util::RemoveStaleTemporariesBeside(path);
      audio_ = std::make_unique<WavWriter>(path, static_cast<uint32_t>(AudioRate()));
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--audio ") + e.what());
    }
  }
  if (options_.video) {
    const fs::path& path = *options_.video;
    if (fs::is_directory(path, ec)) throw UsageError("--video " + path.string() + ": is a folder");
    video::Settings settings;
    settings.scale = options_.videoScale;
    settings.rateNum = pc::VgaTiming::kDotClockHz;
    settings.rateDen = pc::VgaTiming::kDotsPerLine * pc::VgaTiming::kLinesPerFrame;
    settings.audioRate = AudioRate();
    try {
      util::RemoveStaleTemporariesBeside(path);
      video_ = std::make_unique<video::VideoWriter>(path, settings);
    } catch (const std::runtime_error& e) {
      throw UsageError(std::string("--video ") + e.what());
    }
  }
}

int HeadlessHost::Run(const ProgramMain& program) {
  pc::MachineConfig config;
  config.dir = options_.dir;
  config.mouseDriver = options_.mouseDriver;
  config.heapBytes = options_.heapBytes;
  pc::Machine machine(*this, config);
  machine_ = &machine;
  if (trace_) {
    machine.trace = [this](uint64_t frame, uint8_t vector, uint16_t ax) {
      std::fprintf(trace_->File(), "%" PRIu64 " int %02x ax=%04x\n", frame, vector, ax);
    };
  }
  pc::ProgramEnd end = program(machine);
  if (decoderPrepared_.joinable()) decoderPrepared_.join();
  FinishSound(machine);
  if (end.reason == pc::EndReason::Exit && !failure_) {
    try {
      machine.PresentLastScreen();     // a message left on the text screen
    } catch (const pc::ProgramEnd&) {  // --record could not write it: failure_ says so
    }
  }
  FinishVideo();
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
  if (ReportUnrun() && options_.strict) return kExitRunFailed;
  return end.code;
}

void HeadlessHost::FinishTrace() {
  if (!trace_) return;
  try {
    trace_->Commit(false);  // as the frames and the sound: whole, not waited onto the disk
  } catch (const std::runtime_error& e) {
    // The first failure is kept, since it is the likelier cause of those that follow.
    if (!failure_) failure_ = std::string("--trace ") + e.what();
  }
  trace_.reset();
}

void HeadlessHost::FinishSound(pc::Machine& m) {
  // The sound of the last moments, up to the end of the run.
  if (WantsAudio()) {
    // There may be no music player resident at this vector, and then nothing is left to drain.
    if (pc::Resident* player = m.ResidentAt(pc::music_call::kVector)) {
      player->Advance(m, m.Now());
      player->Drain(m);
    }
  }
  if (!audio_) return;
  try {
    audio_->Finish();
  } catch (const std::runtime_error& e) {
    if (!failure_) failure_ = std::string("--audio ") + e.what();
  }
  audio_.reset();
}

void HeadlessHost::FinishVideo() {
  if (!video_) return;
  try {
    video_->Finish();
  } catch (const std::runtime_error& e) {
    if (!failure_) failure_ = std::string("--video ") + e.what();
  }
  video_.reset();  // unfinished: nothing is left under its name
}

void HeadlessHost::Audio(const int16_t* samples, size_t frames) {
  if (audio_) audio_->Append(samples, frames);
  if (!video_) return;
  try {
    video_->AddAudio(samples, frames);
  } catch (const std::runtime_error& e) {
    // The sound is rendered inside the machine's own calls: the run stops at the next frame.
    if (!failure_) failure_ = std::string("--video ") + e.what();
    // With the writer gone, later sound skips the film, and Present sees failure_ and ends the
    // run.
    video_.reset();
  }
}

bool HeadlessHost::ReportUnrun() {
  const auto& commands = options_.script.commands;
  size_t first = cursor_;
  // A key or click whose press went out has done its work; its release needs no program.
  if (first < commands.size() && player_.Begun() &&
      (commands[first].op == Op::Key || commands[first].op == Op::Click)) {
    // With five commands and the cursor on the fourth, a click already pressed, one command is
    // reported as not run; without the press it would be two.
    ++first;
  }
  if (first >= commands.size()) return false;
  Note("the program ended before script line " + std::to_string(commands[first].line) + "; " +
       std::to_string(commands.size() - first) + " command(s) did not run");
  return true;
}

void HeadlessHost::Present(const pc::Frame& frame) {
  if (!machine_) return;
  // Picks up an error that Audio could only record.
  if (failure_) Fail(*machine_, *failure_);
  if (video_) {
    try {
      video_->AddFrame(frame);
    } catch (const std::runtime_error& e) {
      // Dropped before Fail throws, so that FinishVideo does not try to complete a broken film.
      video_.reset();
      Fail(*machine_, std::string("--video ") + e.what());
    }
  }
  if (!options_.record) return;
  fs::path path = *options_.record / RecordName(machine_->FrameNumber());
  try {
    util::WritePngRgb(path, frame.width, frame.height, frame.rgb);
  } catch (const std::exception& e) {
    Fail(*machine_, std::string("--record: ") + e.what());
  }
}

std::string HeadlessHost::RecordName(uint64_t frameNumber) {
  char name[32];
  // Six digits keep the files in order when sorted by name, up to frame 999999: frame 42 becomes
  // frame-000042.png.
  std::snprintf(name, sizeof name, "frame-%06" PRIu64 ".png", frameNumber);
  return name;
}

uint64_t HeadlessHost::Service(pc::Machine& m, uint64_t now, bool idle) {
  if (now >= options_.maxNs) {
    timeLimitHit_ = true;
    m.Stop();
  }
  if (options_.feed) {
    bool playing = false;
    const uint64_t next = options_.feed(m, now, idle, playing);
    if (playing) return std::min(next, options_.maxNs);
  }
  player_.NewCall();
  const auto& commands = options_.script.commands;
  while (cursor_ < commands.size()) {
    const Command& c = commands[cursor_];
    uint64_t next = UINT64_MAX;
    switch (player_.Run(m, c, now, idle, next)) {
      case ScriptPlayer::Result::Pending:
        return std::min(next, options_.maxNs);
      case ScriptPlayer::Result::WaitExpired:
        Fail(m, "script line " + std::to_string(c.line) +
                    ": wait: the program did not wait for input within 60 s of virtual time");
      case ScriptPlayer::Result::Done:
        break;
    }
    if (c.op == Op::Snap) Snap(m, c);
    ++cursor_;
    player_.Advance();
    // The mouse driver holds only the latest state: let the program look at this one before
    // the next command may change it again.
    if (c.UsesMouse()) return now;
  }
  return options_.maxNs;
}

void HeadlessHost::Snap(pc::Machine& m, const Command& c) {
  const pc::Frame& frame = m.LastFrame();
  // Without a shown frame there are no pixels to write, so the script gets an error instead of an
  // empty picture.
  if (m.FrameNumber() == 0 || frame.width == 0) {
    Fail(m, "script line " + std::to_string(c.line) + ": snap: no frame has been shown yet");
  }
  try {
    util::WritePngRgb(options_.snapshots / c.file, frame.width, frame.height, frame.rgb);
  } catch (const std::exception& e) {
    Fail(m, "script line " + std::to_string(c.line) + ": snap: " + e.what());
  }
}

void HeadlessHost::Fail(pc::Machine& m, const std::string& message) {
  // Stored before Stop, which leaves this method, so that Run finds the message. Present may pass
  // the text of failure_ itself; assigning a string to itself leaves it unchanged.
  failure_ = message;
  m.Stop();
  throw pc::ProgramEnd{kExitRunFailed, pc::EndReason::Stopped};  // Stop does not return
}

void HeadlessHost::Stdout(const uint8_t* data, size_t size) {
  // The bytes go out as they are, zero bytes included, with no conversion of the program's
  // character set.
  if (size) std::fwrite(data, 1, size, out_);
}

void HeadlessHost::Note(const std::string& text) {
  // Messages quote script text and paths: nothing of them may act on the terminal.
  std::fprintf(err_, "lumo-headless: %s\n", util::EscapeControlBytes(text).c_str());
}

}  // namespace host::headless
