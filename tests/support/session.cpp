#include "support/session.h"

#include <cstdio>
#include <stdexcept>

#include "frame/entry.h"

namespace testing_support {
namespace {

constexpr uint64_t kHoldNs = 50'000'000;
constexpr uint64_t kWaitLimitNs = 60'000'000'000;

uint8_t Widen(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

Session::Session(std::filesystem::path dir, pc::MachineConfig config)
    : dir_(std::move(dir)), config_(std::move(config)) {
  config_.dir = dir_;
}

Session& Session::Do(const std::string& lines) {
  for (auto& c : headless::ParseScript(lines).commands) steps_.emplace_back(c);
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
  uint8_t entry = vga.Attribute(colour & 15) & 0x3F;
  return {Widen(vga.Dac(entry, 0)), Widen(vga.Dac(entry, 1)), Widen(vga.Dac(entry, 2))};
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
  uint64_t next = UINT64_MAX;
  while (cursor_ < steps_.size()) {
    if (!RunStep(m, now, idle, next)) return next;
    ++cursor_;
    begun_ = false;
  }
  return maxNs_;
}

bool Session::RunStep(pc::Machine& m, uint64_t now, bool idle, uint64_t& next) {
  if (auto* check = std::get_if<CheckFn>(&steps_[cursor_])) {
    (*check)(*this);
    return true;
  }
  const auto& c = std::get<headless::Command>(steps_[cursor_]);
  using headless::Op;
  if (!begun_) {
    begun_ = true;
    switch (c.op) {
      case Op::Frames:
        due_ = m.FrameNumber() + c.count;
        break;
      case Op::Wait:
        due_ = now + kWaitLimitNs;
        idleFrame_ = UINT64_MAX;
        return false;  // idle must be seen afresh
      case Op::Key:
      case Op::KeyDown:
        for (uint8_t b : c.key.make) m.PushScanCode(b);
        due_ = now + kHoldNs;
        if (c.op == Op::KeyDown) return true;
        break;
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
        else
          buttons_ = static_cast<uint8_t>(buttons_ | c.button);
        m.SetMouse(mouseX_, mouseY_, buttons_);
        if (c.op != Op::Click) return true;
        due_ = now + kHoldNs;
        break;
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
      // Idle, and a frame since then that shows the screen as the program left it.
      if (idle) {
        if (idleFrame_ != UINT64_MAX && m.FrameNumber() > idleFrame_) return true;
        if (idleFrame_ == UINT64_MAX) idleFrame_ = m.FrameNumber();
      }
      if (now >= due_) throw std::runtime_error("wait: the program did not come to its input wait");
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

}  // namespace testing_support
