#pragma once
// The reader after its start-up, for targets that fuzz one part of the reading screen: the
// start-up stages that load the font, pictures, palette and index run once per process on the
// demonstration issue; every input then starts from a copy of the machine's memory and planes
// as they stood after those stages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "authoring/issue_writer.h"
#include "runtime/program.h"
#include "startup/state.h"
#include "support/harness.h"

namespace fuzzing {

class ReadingScreen {
 public:
  // `issue` must hold every entry that start-up loads.
  explicit ReadingScreen(const std::vector<authoring::IssueEntry>& issue);

  // Memory and planes back to their state after start-up, the host's script replaced.
  void Restore(std::vector<host::headless::Command> script = {});

  // A copy of the program's variables, to see afterwards what an operation changed.
  std::vector<uint8_t> StateBytes() { return {Bytes(), Bytes() + sizeof(lumo::State)}; }

  ScriptHost host;
  pc::Machine m;
  lumo::Program p;

 private:
  uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(&p.s); }

  std::vector<uint8_t> memory_;
  std::array<std::vector<uint8_t>, 4> planes_;
};

// Byte offsets [from, to) of State.
struct StateRange {
  size_t from, to;
};
// The offsets of a variable of `p`'s state (a member of p.s).
template <typename T>
StateRange RangeOf(const lumo::Program& p, const T& variable) {
  const size_t from = static_cast<size_t>(reinterpret_cast<const uint8_t*>(&variable) -
                                          reinterpret_cast<const uint8_t*>(&p.s));
  return {from, from + sizeof variable};
}
// Fails unless `before` and `after` (StateBytes) agree outside the `allowed` ranges and the
// run-time library's scratch areas.
void CheckStateUnchangedOutside(const std::vector<uint8_t>& before,
                                const std::vector<uint8_t>& after,
                                std::initializer_list<StateRange> allowed, const char* operation);

}  // namespace fuzzing
