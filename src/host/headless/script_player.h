#pragma once
// Plays the commands of an input script into a machine, from a host's Service calls: one
// command at a time, each as far as the machine's time allows.
#include <cstdint>
#include <optional>

#include "host/headless/script.h"
#include "pc/machine.h"

namespace host::headless {

inline constexpr uint64_t kKeyHoldNs = 50'000'000;        // a key or button press, press to release
inline constexpr uint64_t kWaitLimitNs = 60'000'000'000;  // how long `wait` waits

class ScriptPlayer {
 public:
  enum class Result { Done, Pending, WaitExpired };

  explicit ScriptPlayer(uint64_t waitLimitNs = kWaitLimitNs) : waitLimitNs_(waitLimitNs) {}

  // Called at the start of every Service call.
  void NewCall() { sentNow_ = false; }
  // Runs `c`, the current command, as far as it goes at `now`. Pending: `next` is the virtual
  // time it waits for. Snap is the caller's own; it is Done here.
  Result Run(pc::Machine& m, const Command& c, uint64_t now, bool idle, uint64_t& next);
  // The next Run starts the next command.
  void Advance() { begun_ = false; }
  // The current command has started (its press went out).
  bool Begun() const { return begun_; }

 private:
  void Begin(pc::Machine& m, const Command& c, uint64_t now);
  void PushBytes(pc::Machine& m, const std::vector<uint8_t>& bytes);
  void SendMouse(pc::Machine& m);

  uint64_t waitLimitNs_;
  bool begun_ = false;
  bool sentNow_ = false;  // input went to the machine in this Service call
  uint64_t due_ = 0;      // frames: the frame number to reach; others: the virtual time
  std::optional<uint64_t> idleFrame_;  // wait: the frame at which the program was first idle
  int mouseX_ = 320, mouseY_ = 175;
  uint8_t buttons_ = 0;
};

}  // namespace host::headless
