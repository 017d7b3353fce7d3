#pragma once
// What the fuzz targets share: one working folder for the whole process (the DOS layer reads
// real files, and a folder made per input would cost more than the input's run), a host that
// keeps standard output and drives a short input script on the virtual clock, and checks that
// abort with a message, so that libFuzzer records the input.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "host/headless/script.h"
#include "host/headless/script_player.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace fuzzing {

// The process's working folder: $LUMO_FUZZ_WORK (which fuzz/run sets, one per target), or a
// fresh folder under /dev/shm or the temporary folder, removed when the process ends.
const std::filesystem::path& WorkFolder();

void WriteFile(const std::filesystem::path& path, const uint8_t* data, size_t size);
inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  WriteFile(path, bytes.data(), bytes.size());
}
// Removes every file of the working folder.
void ClearWorkFolder();

// Ends the process at once with `what` on standard error: the input is a finding.
[[noreturn]] void Fail(const std::string& what);
#define FUZZ_CHECK(condition, what)                                             \
  do {                                                                          \
    if (!(condition)) ::fuzzing::Fail(std::string(#condition) + ": " + (what)); \
  } while (0)

// A machine's configuration on the working folder: no mouse driver and no music player unless
// asked, the default heap.
pc::MachineConfig Config(bool mouse = false, bool music = false);

// A host for in-process runs: keeps standard output, feeds a script, and stops the machine
// when the virtual time limit is reached (as lumo-headless's --max-seconds does).
class ScriptHost : public pc::Host {
 public:
  explicit ScriptHost(std::vector<host::headless::Command> script = {},
                      uint64_t limitNs = UINT64_MAX)
      : script_(std::move(script)), limitNs_(limitNs) {}

  void Present(const pc::Frame&) override { ++frames; }
  uint64_t Service(pc::Machine& m, uint64_t now, bool idle) override;
  void Stdout(const uint8_t* data, size_t size) override {
    out.append(reinterpret_cast<const char*>(data), size);
  }
  void Note(const std::string& text) override { notes.push_back(text); }

  bool ScriptDone() const { return cursor_ >= script_.size(); }
  // A new script from its first command; the machine stops at virtual time `limitNs`.
  void Reset(std::vector<host::headless::Command> script, uint64_t limitNs) {
    script_ = std::move(script);
    limitNs_ = limitNs;
    cursor_ = 0;
    player_ = host::headless::ScriptPlayer(5 * 1'000'000'000ull);
  }

  std::string out;
  std::vector<std::string> notes;
  uint64_t frames = 0;

 private:
  std::vector<host::headless::Command> script_;
  uint64_t limitNs_;
  size_t cursor_ = 0;
  host::headless::ScriptPlayer player_{5 * 1'000'000'000ull};  // a `wait` gives up after 5 s
};

inline constexpr uint64_t kNsPerSecond = 1'000'000'000;

}  // namespace fuzzing
