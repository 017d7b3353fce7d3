#pragma once
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/events.h"
#include "pc/frame.h"
#include "pc/host.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/pic.h"
#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "pc/vga_registers.h"

namespace pc {

// A register block for software interrupts.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0, bp = 0, sp = 0;
  uint16_t ds = 0, es = 0, ss = 0;
  bool carry = false;

  uint8_t ah() const { return ax >> 8; }
  uint8_t al() const { return ax & 0xFF; }
  void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
  void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
};

// A far address, segment:offset. Laid out as the PC keeps one in memory (the vector table, a
// program's pointer variables): the offset first.
struct FarPtr {
  uint16_t off = 0;
  uint16_t seg = 0;
  constexpr FarPtr() = default;
  constexpr FarPtr(uint16_t segment, uint16_t offset) : off(offset), seg(segment) {}
  uint32_t Linear() const { return ((static_cast<uint32_t>(seg) << 4) + off) & 0xFFFFF; }
  bool operator==(const FarPtr&) const = default;
};

// How a run of the program ended. Thrown through the program's code to the runner, which is the
// only place that catches it.
enum class EndReason { Exit, Closed, Stopped };
struct ProgramEnd {
  int code = 0;
  EndReason reason = EndReason::Exit;
};

// A resident program reached through a software interrupt (the music player).
class Resident {
 public:
  virtual ~Resident() = default;
  virtual void Interrupt(Machine& machine, Regs& regs) = 0;
  // Called as virtual time moves on, so a player can render in step with the clock.
  virtual void Advance(Machine& machine, uint64_t now) {
    (void)machine;
    (void)now;
  }
  // The virtual time by which it needs Advance again, while nothing else would call it (the
  // sound it rendered ahead runs low); the waiting machine wakes for it.
  virtual uint64_t NextDue() const { return UINT64_MAX; }
  // Returns once everything it has rendered has reached the host (see
  // Host::TakesAudioOnAnyThread).
  virtual void Drain(Machine& machine) { (void)machine; }
};

struct MachineConfig {
  std::filesystem::path dir = ".";  // the program's current folder
  bool mouseDriver = true;
  uint32_t heapBytes = 400 * 1024;
  bool musicPlayer = true;  // the resident player on interrupt 66h
};

// Costs of the operations the program performs, in virtual nanoseconds: an ISA-bus VGA on a
// 286-class machine.
struct Costs {
  static constexpr uint64_t kPort = 500;
  static constexpr uint64_t kVideo = 250;
  static constexpr uint64_t kInterrupt = 2000;
  static constexpr uint64_t kFileOpen = 100'000;
  static constexpr uint64_t kFileBytePer1K = 10'000;
};

class Dos;

// The emulated PC. The program reaches it only through ports, the video window, conventional
// memory and software interrupts; the host drives it through Host callbacks and the input calls.
class Machine {
 public:
  static constexpr uint16_t kProgramSegment = 0x1000;  // the program's data segment
  static constexpr uint16_t kBiosKeyboardSeg = 0xF000, kBiosKeyboardOff = 0xE987;

  Machine(Host& host, MachineConfig config);
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // --- what the program uses -------------------------------------------------------------
  uint8_t In(uint16_t port) {
    if (port != vga_reg::kInputStatus1) return InPort(port);
    // The retrace waits poll this one port far more than anything else: here, not out of line.
    Spend(Costs::kPort);
    InterruptPoint();
    const uint8_t v = vga_.ReadInputStatus(now_);
    // A program polling the status register sees nothing change until the next edge of the
    // retrace or blank bit, so the clock may go straight there.
    if (lastWasStatusRead_ && v == lastStatus_) {
      const uint64_t edge = vga_.NextStatusChange(now_);
      if (edge > now_) Spend(edge - now_);
    }
    lastStatus_ = v;
    lastWasStatusRead_ = true;
    return v;
  }
  // Reads input status 1 until (status & mask) == want and returns the status read last: the
  // same as a loop of In(3DAh), time, frames and interrupts included.
  uint8_t InStatusUntil(uint8_t mask, uint8_t want);
  void Out(uint16_t port, uint8_t value) {
    Spend(Costs::kPort);
    InterruptPoint();
    lastWasStatusRead_ = false;
    // The adapter's ports, written thousands of times a frame by palette loads and drawing,
    // are here rather than out of line.
    if (port >= vga_reg::kFirstPort && port <= vga_reg::kLastPort) {
      vga_.Out(port, value, now_);
      if (vga_.TimingChanges() != timingChanges_) FollowBeam();
    } else {
      OutPort(port, value);
    }
    InterruptPoint();
  }
  // Here rather than out of line: the drawing code's latch copies make these the most
  // frequent calls of all.
  uint8_t VideoRead(uint16_t offset) {
    Spend(Costs::kVideo);
    return vga_.ReadMemory(offset);
  }
  void VideoWrite(uint16_t offset, uint8_t value) {
    Spend(Costs::kVideo);
    vga_.WriteMemory(offset, value);
  }
  // A string move within the video window, a byte at a time from the lowest offset: each byte
  // read (loading the latches) and written, offsets wrapping at 64 KiB. The same as `count`
  // VideoRead(from + k), VideoWrite(to + k, 0) pairs, time and frames included.
  void VideoMove(uint16_t from, uint16_t to, uint16_t count);
  void Int(uint8_t vector, Regs& regs);
  void DisableInterrupts() { interruptsEnabled_ = false; }
  void EnableInterrupts();
  // Conventional memory, 1 MiB, addressed segment:offset. The A000h window is not in here.
  uint8_t* Mem(uint16_t seg, uint16_t off) { return &memory_[FarPtr{seg, off}.Linear()]; }
  uint8_t* Mem(FarPtr p) { return &memory_[p.Linear()]; }
  uint16_t Peek16(uint16_t seg, uint16_t off) const;
  void Poke16(uint16_t seg, uint16_t off, uint16_t value);
  // Gives a routine of the program a far address that can be stored in the vector table.
  FarPtr RegisterHandler(std::function<void()> handler);

  // --- what the host uses ----------------------------------------------------------------
  void PushScanCode(uint8_t byte);  // queued; the controller delivers one byte at a time
  void SetMouse(int x, int y,
                uint8_t buttons);  // absolute on the 640x350 screen; bit0 left, bit1 right
  void RequestQuit();  // the window was closed: the program ends in order at the next point
  void Stop();         // end the run now (time limit)
  [[noreturn]] void End(int code, EndReason reason = EndReason::Exit);
  // After the program's end: when it left characters on the text screen (a message), the
  // monitor shows them at the next retrace, which this presents as one more frame. False, and
  // nothing presented, when the screen holds none.
  bool PresentLastScreen();

  // --- state, for the runner, tools and tests ---------------------------------------------
  uint64_t Now() const { return now_; }
  uint64_t FrameNumber() const { return frames_; }
  // The picture of the last frame, as far as the host wants pictures (Host::WantsPictures).
  const Frame& LastFrame() const { return frame_; }
  Vga& vga() { return vga_; }
  const Vga& vga() const { return vga_; }
  video_bios::VideoBios& videoBios() { return videoBios_; }
  const video_bios::VideoBios& videoBios() const { return videoBios_; }
  KeyboardController& keyboard() { return keyboard_; }
  Pic& pic() { return pic_; }
  MouseDriver* mouse() { return mouse_.get(); }
  Dos& dos() { return *dos_; }
  Host& host() { return host_; }
  const MachineConfig& config() const { return config_; }
  void InstallResident(uint8_t vector, std::unique_ptr<Resident> resident);
  Resident* ResidentAt(uint8_t vector);
  // One line per software interrupt the program raises: (frame, vector, ax on entry).
  std::function<void(uint64_t, uint8_t, uint16_t)> trace;
  // Told of every input as the machine takes it, at its virtual time: a scan-code byte
  // (mouse false), or a mouse state (x, y, buttons as SetMouse's); `timed` when it came in a
  // Service call made for the time the host asked for, not at a frame or an idle point. A
  // session's log: the same inputs given the same way at the same times give the same run.
  struct Input {
    bool mouse = false;
    uint8_t byte = 0;
    int x = 0, y = 0;
    uint8_t buttons = 0;
    bool timed = false;
  };
  std::function<void(uint64_t, const Input&)> inputObserver;

  // The longest the idle point sleeps without a look at the host.
  static constexpr uint64_t kLongestIdleNs = 1'000'000'000;

  // Moves the clock on by `ns`, rendering frames and delivering what falls due on the way.
  void Spend(uint64_t ns) {
    now_ += ns;
    if (now_ >= events_.Deadline()) CatchUp();
  }
  // Where a waiting program lets time pass: the DOS idle call (interrupt 28h), which the
  // program's input wait makes once a pass, after it has polled the mouse.
  void IdlePoint();

 private:
  uint8_t InPort(uint16_t port);               // every port but input status 1
  void OutPort(uint16_t port, uint8_t value);  // every port but the adapter's
  // Serves every source of the event queue that is due, in the queue's order.
  void CatchUp();
  void PassStatusStretches(uint8_t mask, uint8_t want);
  void PassIdleTime(uint64_t until);
  bool WaitingForInput() const { return idling_ && !keyboard_.HasPending(); }
  void StartFrame();
  void ServeHost(bool idle);  // its input due now; `idle` as Host::Service has it
  // Where the program can be interrupted: a keyboard byte due is delivered here.
  void InterruptPoint() {
    if (irqCheck_) DeliverKeyboardIrq();
  }
  void DeliverKeyboardIrq();
  void ArmKeyboard();  // the keyboard's entry (or the raised line) for its next byte
  void SetHostNext(uint64_t next);
  void BiosKeyboardHandler();
  void CheckQuit();
  void VideoInterrupt(Regs& regs);
  void FollowBeam();  // the next frame where the adapter's timing now puts it

  Host& host_;
  MachineConfig config_;
  // Conventional memory, zero at power-on. Taken from calloc, whose fresh pages are zero
  // already: what the program never touches costs nothing.
  struct FreeMemory {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], FreeMemory> memory_;
  Vga vga_;
  video_bios::VideoBios videoBios_;
  uint32_t timingChanges_ = 0;  // the adapter's, when the next frame was last worked out
  KeyboardController keyboard_;
  Pic pic_;
  std::unique_ptr<MouseDriver> mouse_;
  std::unique_ptr<Dos> dos_;
  std::vector<std::pair<uint8_t, std::unique_ptr<Resident>>> residents_;
  std::vector<std::function<void()>> handlers_;

  uint64_t now_ = 0;
  EventQueue events_;
  uint64_t frames_ = 0;
  Frame frame_;
  bool pictureBehind_ = false;  // a new picture went undrawn (the host wants none)
  bool interruptsEnabled_ = true;
  bool irqCheck_ = false;  // a keyboard byte is due: the interrupt points try to deliver it
  bool inputSinceIdle_ = false;
  bool idling_ = false;        // inside the idle point, waiting for input
  bool timedService_ = false;  // in the Service call for the host's own time
  bool quitRequested_ = false;
  bool quitDelivered_ = false;
  uint8_t lastStatus_ = 0xFF;
  bool lastWasStatusRead_ = false;
};

}  // namespace pc
