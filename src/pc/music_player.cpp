#include "pc/music_player.h"

#include <algorithm>
#include <fstream>
#include <string>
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
        module_.reset();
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
    lead_ = module_ ? machine.host().AudioLeadNs() : 0;
    if (lead_ && rendered_ < AudioFramesAt(now + lead_ / 2, rate_))
      target = AudioFramesAt(now + lead_, rate_);
    while (rendered_ < target) {
      size_t n = static_cast<size_t>(std::min<uint64_t>(target - rendered_, kBlockFrames));
      Render(machine, n);
      machine.host().Audio(buffer_.data(), n);
      rendered_ += n;
    }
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
    if (module_) module_->Apply(settings_);
    if (hostPlays_) machine.host().PlayModule(hostModule_, settings_);
  }

  void Play(Machine& machine, const Regs& regs) {
    module_.reset();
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
    const bool heard = machine.host().WantsAudio();
    if (heard) module_ = DecodeModule(data, settings_);
    if (heard ? !module_ : !LooksLikeModule(data))
      Fail(machine, "music: \"" + name + "\" is not a module the player can play; playing nothing");
  }

  void Render(Machine& machine, size_t frames) {
    buffer_.assign(frames * 2, 0);
    if (!module_) return;
    size_t done = 0;
    try {
      // The song repeats for ever, so a short read is unexpected; one retry, then silence.
      for (int tries = 0; done < frames && tries < 2; ++tries) {
        done += module_->Read(rate_, frames - done, buffer_.data() + done * 2);
      }
    } catch (const std::exception&) {
      module_.reset();
      Fail(machine, "music: the module stopped playing after an error");
    }
  }

  void Fail(Machine& machine, const std::string& text) {
    // Said once: the same trouble again (the program asking again) is not news.
    if (text == lastNote_) return;
    lastNote_ = text;
    machine.host().Note(text);
  }

  MusicSettings settings_;
  std::unique_ptr<ModuleDecoder> module_;
  bool hostPlays_ = false;  // the host plays the module itself
  std::vector<uint8_t> hostModule_;
  uint32_t rate_ = 0;
  uint64_t rendered_ = 0;  // audio frames handed to the host since time 0
  uint64_t lead_ = 0;      // how far ahead of the clock the host takes the music now
  std::vector<int16_t> buffer_;
  std::string lastNote_;
};

}  // namespace

std::unique_ptr<Resident> MakeMusicPlayer() { return std::make_unique<MusicPlayer>(); }

}  // namespace pc
