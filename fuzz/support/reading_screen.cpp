#include "support/reading_screen.h"

#include <cstddef>
#include <cstring>

#include "startup/entry.h"

namespace fuzzing {

ReadingScreen::ReadingScreen(const std::vector<authoring::IssueEntry>& issue)
    : m(host, Config()), p(m) {
  WriteFile(WorkFolder() / "lumo.prg", authoring::BuildIssue(issue));
  // Start-up without the configuration and the titles.
  lumo::SetUpMachine(p);
  lumo::LoadResources(p);
  lumo::SetUpReadingScreen(p);
  memory_.assign(m.Mem(0, 0), m.Mem(0, 0) + (1u << 20));
  for (int k = 0; k < 4; ++k) planes_[k].assign(m.vga().Plane(k), m.vga().Plane(k) + 65536);
}

void ReadingScreen::Restore(std::vector<host::headless::Command> script) {
  // Key bytes an earlier input left queued (a release after a stop) go before the copy is
  // put back, so that no input sees another's keys.
  host.Reset({}, UINT64_MAX);
  for (int i = 0; i < 64 && m.keyboard().HasPending(); ++i) m.IdlePoint();
  std::memcpy(m.Mem(0, 0), memory_.data(), memory_.size());
  for (int k = 0; k < 4; ++k) std::memcpy(m.vga().MutablePlane(k), planes_[k].data(), 65536);
  host.Reset(std::move(script), m.Now() + 60 * kNsPerSecond);
  host.out.clear();
}

void CheckStateUnchangedOutside(const std::vector<uint8_t>& before,
                                const std::vector<uint8_t>& after,
                                std::initializer_list<StateRange> allowed, const char* operation) {
  // Scratch the program hands to DOS: names, text, and the archive reader's work areas.
  const size_t runtime = offsetof(lumo::State, runtime);
  const StateRange scratch[] = {
      {offsetof(lumo::State, archive), offsetof(lumo::State, archive) + sizeof(lumo::ArchiveState)},
      {runtime + offsetof(lumo::RuntimeState, DosName),
       runtime + offsetof(lumo::RuntimeState, DosName) + 256},
      {runtime + offsetof(lumo::RuntimeState, DosText),
       runtime + offsetof(lumo::RuntimeState, DosText) + 256},
  };
  for (size_t i = 0; i < before.size(); ++i) {
    bool free = false;
    for (const StateRange& r : scratch) free = free || (i >= r.from && i < r.to);
    for (const StateRange& r : allowed) free = free || (i >= r.from && i < r.to);
    if (!free && before[i] != after[i])
      Fail(std::string(operation) + " changed byte " + std::to_string(i) +
           " of the program's state");
  }
}

}  // namespace fuzzing
