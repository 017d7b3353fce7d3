#pragma once
// Runs the whole reader in-process on a folder, driven by lines of the headless script, with
// checks of the machine and the program's state at chosen points of the run.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "host/headless/script.h"
#include "host/headless/script_player.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "startup/state.h"

namespace testing_support {

class Session : public pc::Host {
 public:
  using CheckFn = std::function<void(Session&)>;

  explicit Session(std::filesystem::path dir, pc::MachineConfig config = {});

  // Script lines (as lumo-headless takes them), run in order.
  Session& Do(const std::string& lines);
  // A check, run when every step before it is done.
  Session& Check(CheckFn check);
  // Runs the reader to its end, or until `maxSeconds` of virtual time.
  pc::ProgramEnd Run(uint64_t maxSeconds = 600);

  // For checks.
  pc::Machine& machine() { return *machine_; }
  lumo::State& state();
  const pc::Frame& frame() const { return frame_; }
  // The RGB that colour index `colour` shows with now (attribute palette, DAC).
  std::array<uint8_t, 3> ColourRgb(uint8_t colour) const;
  bool PixelIs(int x, int y, uint8_t colour) const;

  std::string out;                 // the program's standard output
  std::vector<std::string> trace;  // "<frame> int NN ax=HHHH"
  std::vector<std::string> notes;
  uint64_t frames = 0;
  // Called at every presented frame, after frame() holds it.
  std::function<void(Session&)> onFrame;
  // How many times the trace shows `call` (e.g. "int 21 ax=3d00") since the last Mark().
  int CountSinceMark(const std::string& call) const;
  void Mark() { mark_ = trace.size(); }

  // pc::Host
  void Present(const pc::Frame& frame) override;
  uint64_t Service(pc::Machine& m, uint64_t now, bool idle) override;
  void Stdout(const uint8_t* data, size_t size) override {
    out.append(reinterpret_cast<const char*>(data), size);
  }
  void Note(const std::string& text) override { notes.push_back(text); }
  bool WantsAudio() const override { return false; }  // nobody listens in a test

 private:
  using Step = std::variant<host::headless::Command, CheckFn>;

  std::filesystem::path dir_;
  pc::MachineConfig config_;
  pc::Machine* machine_ = nullptr;
  pc::Frame frame_;
  std::vector<Step> steps_;
  size_t cursor_ = 0;
  host::headless::ScriptPlayer player_;
  uint64_t maxNs_ = 0;
  size_t mark_ = 0;
};

}  // namespace testing_support
