/*
 * Queues script commands and checks, then plays them from inside a running reader. Run builds the
 * machine with this object as its host, so the machine calls back into Service, which works
 * through the steps from a cursor until one must wait, and into Present, which keeps the latest
 * frame. The machine pointer is set just for the length of Run, so state, ColourRgb and PixelIs
 * belong in checks and callbacks.
 */
#include "support/session.h"

#include <cstdio>
#include <stdexcept>

#include "pc/dac.h"
#include "startup/entry.h"

namespace testing_support {
Session::Session(std::filesystem::path dir, pc::MachineConfig config)
    : dir_(std::move(dir)), config_(std::move(config)) {
  // The folder argument wins over a dir already set in the passed config.
  config_.dir = dir_;
}

Session& Session::Do(const std::string& lines) {
  for (auto& c : host::headless::ParseScript(lines).commands) steps_.emplace_back(c);
  return *this;
}

Session& Session::Check(CheckFn check) {
  steps_.emplace_back(std::move(check));
  return *this;
}

pc::ProgramEnd Session::Run(uint64_t maxSeconds) {
  maxNs_ = maxSeconds * 1'000'000'000ull;
  pc::Machine m(*this, config_);
  machine_ = &m;
  m.trace = [this](uint64_t frame, uint8_t vector, uint16_t ax) {
    char line[48];
    std::snprintf(line, sizeof line, "%llu int %02x ax=%04x",
                  static_cast<unsigned long long>(frame), vector, ax);
    trace.emplace_back(line);
  };
  pc::ProgramEnd end = lumo::RunReader(m);
  // Checks left after the end still run, on the machine as the program left it.
  for (; cursor_ < steps_.size(); ++cursor_)
    if (auto* check = std::get_if<CheckFn>(&steps_[cursor_])) (*check)(*this);
  machine_ = nullptr;
  return end;
}

lumo::State& Session::state() {
  return *reinterpret_cast<lumo::State*>(machine_->Mem(pc::Machine::kProgramSegment, 0));
}

std::array<uint8_t, 3> Session::ColourRgb(uint8_t colour) const {
  const pc::Vga& vga = machine_->vga();
  // Two lookups: the low four bits of the colour pick an attribute register, whose low six bits
  // pick a DAC entry from 0 to 63.
  uint8_t entry = vga.Attribute(colour & 15) & 0x3F;
  return {pc::WidenDac(vga.Dac(entry, 0)), pc::WidenDac(vga.Dac(entry, 1)),
          pc::WidenDac(vga.Dac(entry, 2))};
}

bool Session::PixelIs(int x, int y, uint8_t colour) const {
  auto rgb = ColourRgb(colour);
  const uint8_t* px = frame_.Pixel(x, y);
  return px[0] == rgb[0] && px[1] == rgb[1] && px[2] == rgb[2];
}

void Session::Present(const pc::Frame& frame) {
  frame_ = frame;
  ++frames;
  if (onFrame) onFrame(*this);
}

int Session::CountSinceMark(const std::string& call) const {
  int n = 0;
  for (size_t i = mark_; i < trace.size(); ++i)
    if (trace[i].find(call) != std::string::npos) ++n;
  return n;
}

uint64_t Session::Service(pc::Machine& m, uint64_t now, bool idle) {
  if (now >= maxNs_) m.Stop();
  player_.NewCall();
  while (cursor_ < steps_.size()) {
    if (auto* check = std::get_if<CheckFn>(&steps_[cursor_])) {
      (*check)(*this);
    } else {
      const auto& c = std::get<host::headless::Command>(steps_[cursor_]);
      uint64_t next = UINT64_MAX;
      switch (player_.Run(m, c, now, idle, next)) {
        case host::headless::ScriptPlayer::Result::Pending:
          // The cursor stays put, so the same command is tried again at the next call.
          return next;
        case host::headless::ScriptPlayer::Result::WaitExpired:
          throw std::runtime_error("wait: the program did not come to its input wait");
        case host::headless::ScriptPlayer::Result::Done:
          break;
      }
      player_.Advance();
      if (c.UsesMouse()) {
        // The cursor moves first because this return skips the increment at the end of the loop;
        // otherwise the mouse command would run twice.
        ++cursor_;
        return now;  // let the program see this mouse state before the next one
      }
    }
    ++cursor_;
  }
  // With no steps left, the deadline is the next time that matters here.
  return maxNs_;
}

}  // namespace testing_support
