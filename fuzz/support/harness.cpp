#include "support/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fuzzing {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kHoldNs = 50'000'000;             // a key or click, press to release
constexpr uint64_t kWaitLimitNs = 5 * kNsPerSecond;  // `wait` gives up after this

// Owns the folder it made; a folder given by fuzz/run is left to fuzz/run.
class Folder {
 public:
  Folder() {
    if (const char* given = std::getenv("LUMO_FUZZ_WORK"); given && *given) {
      path_ = given;
      fs::create_directories(path_);
      return;
    }
    std::error_code ec;
    fs::path base =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "lumo-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("cannot make a working folder under " + base.string());
    path_ = pattern;
    owned_ = true;
  }
  ~Folder() {
    std::error_code ec;
    if (owned_) fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
  bool owned_ = false;
};

}  // namespace

const fs::path& WorkFolder() {
  static const Folder folder;  // one for the process: made at the first input, kept
  return folder.path();
}

void WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Fail("cannot write " + path.string());
  if (size && std::fwrite(data, 1, size, f) != size) Fail("cannot write " + path.string());
  std::fclose(f);
}

void ClearWorkFolder() {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(WorkFolder(), ec)) fs::remove_all(e.path(), ec);
}

void Fail(const std::string& what) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();  // libFuzzer's handler saves the input
}

pc::MachineConfig Config(bool mouse, bool music) {
  pc::MachineConfig c;
  c.dir = WorkFolder();
  c.mouseDriver = mouse;
  c.musicPlayer = music;
  return c;
}

uint64_t ScriptHost::Service(pc::Machine& m, uint64_t now, bool idle) {
  if (now >= limitNs_) m.Stop();
  uint64_t next = UINT64_MAX;
  while (cursor_ < script_.size()) {
    if (!Step(m, script_[cursor_], now, idle, next)) return next < limitNs_ ? next : limitNs_;
    ++cursor_;
    begun_ = false;
  }
  return limitNs_;
}

bool ScriptHost::Step(pc::Machine& m, const headless::Command& c, uint64_t now, bool idle,
                      uint64_t& next) {
  using headless::Op;
  if (!begun_) {
    begun_ = true;
    switch (c.op) {
      case Op::Frames:
        due_ = m.FrameNumber() + c.count;
        return false;
      case Op::Wait:
        due_ = now + kWaitLimitNs;
        return false;  // idle must be seen afresh
      case Op::Key:
      case Op::KeyDown:
        for (uint8_t b : c.key.make) m.PushScanCode(b);
        if (c.op == Op::KeyDown) return true;
        due_ = now + kHoldNs;
        next = due_;
        return false;
      case Op::KeyUp:
        for (uint8_t b : c.key.brk) m.PushScanCode(b);
        return true;
      case Op::Mouse:
      case Op::Press:
      case Op::Release:
      case Op::Click:
        if (c.move) mouseX_ = c.x, mouseY_ = c.y;
        if (c.op == Op::Release)
          buttons_ = static_cast<uint8_t>(buttons_ & ~c.button);
        else if (c.op != Op::Mouse)
          buttons_ = static_cast<uint8_t>(buttons_ | c.button);
        m.SetMouse(mouseX_, mouseY_, buttons_);
        if (c.op != Op::Click) return true;
        due_ = now + kHoldNs;
        next = due_;
        return false;
      case Op::Snap:
        return true;
      case Op::Close:
        m.RequestQuit();
        return true;
    }
  }
  switch (c.op) {
    case Op::Frames:
      return m.FrameNumber() >= due_;
    case Op::Wait:
      // Not a failure when the program never waits: the script just goes on.
      if (idle || now >= due_) return true;
      next = due_;
      return false;
    case Op::Key:
    case Op::Click:
      if (now < due_) {
        next = due_;
        return false;
      }
      if (c.op == Op::Key) {
        for (uint8_t b : c.key.brk) m.PushScanCode(b);
      } else {
        buttons_ = static_cast<uint8_t>(buttons_ & ~c.button);
        m.SetMouse(mouseX_, mouseY_, buttons_);
      }
      return true;
    default:
      return true;
  }
}

}  // namespace fuzzing
