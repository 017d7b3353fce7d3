#include "support/harness.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fuzzing {
namespace fs = std::filesystem;
namespace {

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
  player_.NewCall();
  for (; cursor_ < script_.size(); ++cursor_, player_.Advance()) {
    uint64_t next = UINT64_MAX;
    // A wait the program never ends is no finding here: the script just goes on.
    if (player_.Run(m, script_[cursor_], now, idle, next) ==
        host::headless::ScriptPlayer::Result::Pending)
      return next < limitNs_ ? next : limitNs_;
  }
  return limitNs_;
}

}  // namespace fuzzing
