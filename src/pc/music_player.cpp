#include "pc/music_player.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pc/audio_clock.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/module_decoder.h"
#include "pc/music_settings.h"
#include "util/input_file.h"

namespace pc {
namespace {

constexpr size_t kMaxName = 255;
constexpr size_t kBlockFrames = 2048;  // frames handed to the host per Audio call, at most
constexpr uintmax_t kMaxModuleBytes = 16 << 20;  // far beyond what a DOS player could load

// Turns the module into sound and hands it to the host, in the order asked: on the machine's
// thread, or, for a host that takes its sound on any thread, on a thread of its own while the
// program runs on (a module's loading and its sound cost more than the rest of a run).
class Renderer {
 public:
  explicit Renderer(Host& host) : host_(host) {}
  ~Renderer() {
    if (!worker_.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
    }
    wake_.notify_all();
    worker_.join();
  }

  // The module in `data` from now on, with `settings`; `failure` is said if it does not play.
  void Load(std::vector<uint8_t> data, const MusicSettings& settings, std::string failure) {
    Job j(Job::kLoad);
    j.data = std::move(data);
    j.settings = settings;
    j.failure = std::move(failure);
    Do(std::move(j));
  }
  void Silence() { Do(Job(Job::kSilence)); }
  void Apply(const MusicSettings& settings) {
    Job j(Job::kApply);
    j.settings = settings;
    Do(std::move(j));
  }
  void Seek(double seconds) {
    Job j(Job::kSeek);
    j.seconds = seconds;
    Do(std::move(j));
  }
  void Render(uint32_t rate, size_t frames) {
    Job j(Job::kRender);
    j.rate = rate;
    j.frames = frames;
    Do(std::move(j));
  }
  // Starts the worker for a host that takes its sound on any thread, ahead of its first job (a
  // thread may take milliseconds to run at first).
  void Start() {
    if (!threaded_) threaded_ = host_.TakesAudioOnAnyThread() ? 1 : -1;
    if (threaded_ > 0 && !worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }

  // Waits until everything asked has been done.
  void Drain() {
    std::unique_lock<std::mutex> lock(mutex_);
    draining_ = waiting_ = true;
    wake_.notify_one();
    done_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    draining_ = waiting_ = false;
  }
  // What went wrong since the last call, to be said; empty when nothing did.
  std::string TakeFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::exchange(failure_, {});
  }

 private:
  struct Job {
    enum Kind { kLoad, kSilence, kApply, kSeek, kRender };
    explicit Job(Kind k) : kind(k) {}
    Kind kind;
    std::vector<uint8_t> data;
    MusicSettings settings;
    std::string failure;
    uint32_t rate = 0;
    size_t frames = 0;
    double seconds = 0;
  };
  // The worker is woken for a few jobs at a time, not for every frame's; and the program waits
  // rather than run far ahead of it.
  static constexpr size_t kWakeJobs = 16, kMostJobs = 256;

  void Do(Job job) {
    Start();
    if (threaded_ < 0) return Run(job);
    std::unique_lock<std::mutex> lock(mutex_);
    if (jobs_.size() >= kMostJobs) {
      // Far ahead: on again once the worker has caught up by half, not job by job.
      waiting_ = true;
      done_.wait(lock, [this] { return jobs_.size() <= kMostJobs / 2; });
      waiting_ = false;
    }
    // A module to load is the longest job of all: begun at once. (A wake while the worker is
    // at work is lost, and need not be: it goes through the whole queue before it waits.)
    if (job.kind != Job::kRender) urgent_ = true;
    jobs_.push_back(std::move(job));
    if (urgent_ || jobs_.size() == kWakeJobs) wake_.notify_one();
  }

  void Work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      // Woken for a batch, to drain or to end; then through the whole queue.
      wake_.wait(lock, [this] {
        return quit_ || urgent_ || jobs_.size() >= kWakeJobs || (draining_ && !jobs_.empty());
      });
      urgent_ = false;
      while (!jobs_.empty()) {
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        busy_ = true;
        lock.unlock();
        try {
          Run(job);
        } catch (const std::exception&) {  // no one here to catch it
          module_.reset();
          Fail("music: the module stopped playing after an error");
        }
        lock.lock();
        busy_ = false;
        if (waiting_ && jobs_.size() <= kMostJobs / 2) done_.notify_all();
      }
      if (quit_) return;
    }
  }

  void Fail(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_.empty()) failure_ = std::move(text);
  }

  void Run(Job& job) {
    switch (job.kind) {
      case Job::kLoad:
        module_.reset();
        module_ = DecodeModule(job.data, job.settings);
        if (!module_) Fail(std::move(job.failure));
        break;
      case Job::kSilence:
        module_.reset();
        break;
      case Job::kApply:
        if (module_) module_->Apply(job.settings);
        break;
      case Job::kSeek:
        if (module_) module_->Seek(job.seconds);
        break;
      case Job::kRender:
        buffer_.assign(job.frames * 2, 0);
        if (module_) {
          size_t done = 0;
          try {
            // The song repeats for ever, so a short read is unexpected; one retry, then
            // silence.
            for (int tries = 0; done < job.frames && tries < 2; ++tries)
              done += module_->Read(job.rate, job.frames - done, buffer_.data() + done * 2);
          } catch (const std::exception&) {
            module_.reset();
            Fail("music: the module stopped playing after an error");
          }
        }
        host_.Audio(buffer_.data(), job.frames);
        break;
    }
  }

  Host& host_;
  int threaded_ = 0;  // 0 not yet known, 1 on the worker, -1 on the caller's thread
  std::unique_ptr<ModuleDecoder> module_;  // the worker's, once it runs
  std::vector<int16_t> buffer_;
  std::thread worker_;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::deque<Job> jobs_;
  bool busy_ = false, draining_ = false, waiting_ = false, urgent_ = false, quit_ = false;
  std::string failure_;
};

class MusicPlayer : public Resident {
 public:
  void Interrupt(Machine& machine, Regs& regs) override {
    switch (regs.ah()) {
      case music_call::kInit:
        Init(machine, regs);
        break;
      case music_call::kPlay:
        // Everything up to this moment was silence (or the old module); the new one starts now.
        Advance(machine, machine.Now());
        Play(machine, regs);
        break;
      case music_call::kStop:
        Advance(machine, machine.Now());
        if (playing_) Out(machine).Silence();
        playing_ = false;
        if (hostPlays_) machine.host().StopModule();
        hostPlays_ = false;
        break;
      default:
        break;
    }
  }

  void Advance(Machine& machine, uint64_t now) override {
    if (rate_ == 0) rate_ = static_cast<uint32_t>(std::max(machine.host().AudioRate(), 1));
    uint64_t target = AudioFramesAt(now, rate_);
    if (!machine.host().WantsAudio()) {
      rendered_ = std::max(rendered_, target);
      return;
    }
    // A host that queues the sound for a card takes the music in blocks ahead of the clock,
    // once what it holds runs half down, so that neither it nor the machine wakes every frame
    // for it. Silence goes only as far as the clock: a module played next starts on time.
    lead_ = playing_ ? machine.host().AudioLeadNs() : 0;
    if (lead_ && rendered_ < AudioFramesAt(now + lead_ / 2, rate_))
      target = AudioFramesAt(now + lead_, rate_);
    if (machine.host().SkipsAudio()) {
      // The same blocks at the same times, none rendered: the machine wakes as it would.
      rendered_ = std::max(rendered_, target);
      skipped_ = true;
      return;
    }
    if (skipped_) {
      // Wanted again: the module from where the clock is, nothing of what was passed over.
      skipped_ = false;
      rendered_ = AudioFramesAt(now, rate_);
      if (playing_) Out(machine).Seek(static_cast<double>(now - playStartNs_) / 1e9);
      target = std::max(target, rendered_);
      if (lead_) target = AudioFramesAt(now + lead_, rate_);
    }
    while (rendered_ < target) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered_, kBlockFrames));
      Out(machine).Render(rate_, n);
      rendered_ += n;
    }
    SayFailure(machine);
  }

  void Drain(Machine& machine) override {
    if (!out_) return;
    out_->Drain();
    SayFailure(machine);
  }

  uint64_t NextDue() const override {
    if (lead_ == 0) return UINT64_MAX;
    // The first moment at which Advance finds less than half the lead rendered.
    uint64_t low = AudioFrameTime(rendered_ + 1, rate_);
    return low > lead_ / 2 ? low - lead_ / 2 : 0;
  }

 private:
  void Init(Machine& machine, const Regs& regs) {
    config_record::Record record;
    for (size_t i = 0; i < record.size(); ++i) {
      record[i] = *machine.Mem(regs.ds, static_cast<uint16_t>(regs.si + i));
    }
    settings_ = MusicSettingsFromRecord(record);
    if (playing_) Out(machine).Apply(settings_);
    // A module comes next: its renderer gets ready meanwhile.
    if (machine.host().WantsAudio()) Out(machine).Start();
    if (hostPlays_) machine.host().PlayModule(hostModule_, settings_);
  }

  void Play(Machine& machine, const Regs& regs) {
    if (playing_) Out(machine).Silence();
    playing_ = false;
    if (hostPlays_) machine.host().StopModule();
    hostPlays_ = false;
    std::string name;
    bool terminated = false;
    for (uint32_t off = regs.dx; off <= 0xFFFF && name.size() <= kMaxName; ++off) {
      uint8_t c = *machine.Mem(regs.ds, static_cast<uint16_t>(off));
      if (c == 0) {
        terminated = true;
        break;
      }
      name.push_back(static_cast<char>(c));
    }
    if (!terminated || name.size() > kMaxName) {
      Fail(machine, "music: the module name is not a zero-terminated name of up to 255 bytes");
      return;
    }
    std::filesystem::path path = machine.dos().Resolve(name);
    if (path.empty()) {
      Fail(machine, "music: no module \"" + name + "\" in the program's folder; playing nothing");
      return;
    }
    std::vector<uint8_t> data;
    try {
      data = util::ReadRegularFile(path, kMaxModuleBytes, "a module");
    } catch (const std::runtime_error&) {
      Fail(machine, "music: cannot read \"" + name + "\"; playing nothing");
      return;
    }
    if (machine.host().PlayModule(data, settings_)) {
      // The host keeps the bytes as long as it needs them; these are for a change of settings.
      hostPlays_ = true;
      hostModule_ = std::move(data);
      return;
    }
    // On a host that takes no sound nobody hears it: the file is only looked at as a module is,
    // since loading it would cost more than the rest of a short run.
    std::string failure =
        "music: \"" + name + "\" is not a module the player can play; playing nothing";
    if (!machine.host().WantsAudio()) {
      if (!LooksLikeModule(data)) Fail(machine, failure);
      return;
    }
    Out(machine).Load(std::move(data), settings_, std::move(failure));
    playing_ = true;
    playStartNs_ = machine.Now();
    SayFailure(machine);
  }

  Renderer& Out(Machine& machine) {
    if (!out_) out_ = std::make_unique<Renderer>(machine.host());
    return *out_;
  }

  void SayFailure(Machine& machine) {
    if (!out_) return;
    std::string failure = out_->TakeFailure();
    if (failure.empty()) return;
    playing_ = false;
    Fail(machine, failure);
  }

  void Fail(Machine& machine, const std::string& text) {
    // Said once: the same trouble again (the program asking again) is not news.
    if (text == lastNote_) return;
    lastNote_ = text;
    machine.host().Note(text);
  }

  MusicSettings settings_;
  std::unique_ptr<Renderer> out_;
  bool playing_ = false;    // a module was handed to the renderer and has not failed
  bool hostPlays_ = false;  // the host plays the module itself
  std::vector<uint8_t> hostModule_;
  uint32_t rate_ = 0;
  uint64_t rendered_ = 0;     // audio frames handed to the host since time 0
  uint64_t lead_ = 0;         // how far ahead of the clock the host takes the music now
  uint64_t playStartNs_ = 0;  // when the module started
  bool skipped_ = false;      // blocks went by unrendered (Host::SkipsAudio)
  std::string lastNote_;
};

}  // namespace

std::unique_ptr<Resident> MakeMusicPlayer() { return std::make_unique<MusicPlayer>(); }

}  // namespace pc
