#include "pc/machine.h"

#include <algorithm>
#include <new>
#include <utility>

#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/music_player.h"
#include "pc/ports.h"
#include "pc/vga_registers.h"

namespace pc {
namespace {

// Far addresses the machine hands out for the program's interrupt handlers.
constexpr uint16_t kHandlerSegment = 0x0800;
constexpr uint16_t kHandlerBase = 0x0100, kHandlerStride = 0x10;
constexpr uint16_t kBiosIretOff = 0xFF53;
using ports::kKeyboardVector;

}  // namespace

Machine::Machine(Host& host, MachineConfig config)
    : host_(host),
      config_(std::move(config)),
      memory_(static_cast<uint8_t*>(std::calloc(1 << 20, 1))),
      videoBios_(vga_, &memory_[FarPtr{video_bios::kDataSegment, 0}.Linear()]) {
  if (!memory_) throw std::bad_alloc();
  // Every vector points at an IRET in the BIOS, the keyboard's at the BIOS keyboard handler.
  for (int v = 0; v < 256; ++v) {
    Poke16(0, ports::VectorOffset(static_cast<uint8_t>(v)), kBiosIretOff);
    Poke16(0, ports::VectorSegment(static_cast<uint8_t>(v)), kBiosKeyboardSeg);
  }
  Poke16(0, ports::VectorOffset(kKeyboardVector), kBiosKeyboardOff);
  if (config_.mouseDriver) mouse_ = std::make_unique<MouseDriver>();
  dos_ = std::make_unique<Dos>(*this, config_.dir, config_.heapBytes);
  if (config_.musicPlayer) InstallResident(music_call::kVector, MakeMusicPlayer());
  videoBios_.SetMode(video_bios::kModeText, 0);  // what the BIOS leaves after power-on
  FollowBeam();
}

Machine::~Machine() = default;

uint16_t Machine::Peek16(uint16_t seg, uint16_t off) const {
  uint32_t a = FarPtr{seg, off}.Linear();
  return static_cast<uint16_t>(memory_[a] | memory_[(a + 1) & 0xFFFFF] << 8);
}

void Machine::Poke16(uint16_t seg, uint16_t off, uint16_t value) {
  uint32_t a = FarPtr{seg, off}.Linear();
  memory_[a] = value & 0xFF;
  memory_[(a + 1) & 0xFFFFF] = value >> 8;
}

uint8_t Machine::InPort(uint16_t port) {
  Spend(Costs::kPort);
  InterruptPoint();
  lastWasStatusRead_ = false;
  switch (port) {
    case ports::kKeyboardData:
      return keyboard_.ReadData();
    case ports::kSystemControl:
      return keyboard_.ReadControl();
    case ports::kPicMask:
      return pic_.ReadMask();
    default:
      if (port >= vga_reg::kFirstPort && port <= vga_reg::kLastPort) return vga_.In(port, now_);
      return 0xFF;
  }
}

void Machine::OutPort(uint16_t port, uint8_t value) {
  switch (port) {
    case ports::kPicCommand:
      pic_.WriteCommand(value);
      break;
    case ports::kPicMask:
      pic_.WriteMask(value);
      break;
    case ports::kSystemControl:
      keyboard_.WriteControl(value);
      break;
    default:
      break;
  }
}

uint8_t Machine::InStatusUntil(uint8_t mask, uint8_t want) {
  for (;;) {
    const uint8_t v = In(vga_reg::kInputStatus1);
    if ((v & mask) == want) return v;
    PassStatusStretches(mask, want);
  }
}

void Machine::PassStatusStretches(uint8_t mask, uint8_t want) {
  // A read that finds the status as the one before leaves the clock at the edge that ends the
  // stretch. The next read, a port's time on, finds the new status; the one after, the same
  // again, goes to that stretch's end. So from an edge the wait goes on to the next, the two
  // reads between taken as a whole, while the new status is not the one waited for, the
  // stretch is longer than the two reads and nothing falls due within them (no frame, no host
  // event, no interrupt waiting). What falls due at the edge reached is done on arrival, as
  // after the reads. (A nanosecond to spare on the stretch: edges fall on whole nanoseconds,
  // rounded up.)
  // While a keyboard byte is queued the reads go one by one: its interrupt may come at any.
  const uint64_t deadline = events_.Deadline();
  if (!lastWasStatusRead_ || keyboard_.HasPending() || deadline <= 2 * Costs::kPort) return;
  uint8_t before = lastStatus_;
  const uint64_t to = vga_.PassStretches(now_, mask, want, deadline - 2 * Costs::kPort,
                                         2 * Costs::kPort + 1, before);
  if (to == now_) return;
  lastStatus_ = before;
  Spend(to - now_);
}

void Machine::VideoMove(uint16_t from, uint16_t to, uint16_t count) {
  constexpr uint64_t kPair = 2 * Costs::kVideo;
  while (count > 0) {
    // The bytes whose read and write both fall before the next event (a frame, the host's
    // input, a keyboard byte) go at once; the one during which that comes goes on its own, so the
    // frame sees it half done.
    const uint64_t deadline = events_.Deadline();
    const uint64_t room = deadline > now_ ? (deadline - now_ - 1) / kPair : 0;
    const uint16_t n = static_cast<uint16_t>(std::min<uint64_t>(count, room));
    if (n > 0) {
      vga_.MoveMemory(from, to, n);
      now_ += n * kPair;
    } else {
      VideoRead(from);
      VideoWrite(to, 0);
    }
    const uint16_t done = n > 0 ? n : 1;
    from = static_cast<uint16_t>(from + done);
    to = static_cast<uint16_t>(to + done);
    count = static_cast<uint16_t>(count - done);
  }
}

void Machine::Int(uint8_t vector, Regs& regs) {
  Spend(Costs::kInterrupt);
  InterruptPoint();
  lastWasStatusRead_ = false;
  if (trace) trace(frames_, vector, regs.ax);
  switch (vector) {
    case video_bios::kVector:
      VideoInterrupt(regs);
      break;
    case dos_call::kVector:
      dos_->Interrupt(regs);
      break;
    case dos_call::kIdleVector:  // the program has nothing to do
      IdlePoint();
      break;
    case mouse_call::kVector:
      if (!mouse_) {
        if (regs.ax == mouse_call::kReset) regs.ax = 0;  // no driver: reset finds none
        break;
      }
      mouse_->Interrupt(regs);
      break;
    default:
      if (Resident* r = ResidentAt(vector)) r->Interrupt(*this, regs);
      break;
  }
  InterruptPoint();
}

void Machine::VideoInterrupt(Regs& regs) {
  switch (regs.ah()) {
    case video_bios::kSetMode:
      if (videoBios_.SetMode(regs.al(), now_)) FollowBeam();
      break;
    case video_bios::kSetCursor:
      videoBios_.SetCursor(regs.dx >> 8, regs.dx & 0xFF, now_);
      break;
    case video_bios::kReadCursor:
      regs.dx = static_cast<uint16_t>(videoBios_.CursorRow() << 8 | videoBios_.CursorColumn());
      regs.cx = static_cast<uint16_t>(vga_.Crtc(vga_reg::crtc::kCursorStart) << 8 |
                                      vga_.Crtc(vga_reg::crtc::kCursorEnd));
      break;
    case video_bios::kTeletype:
      videoBios_.Teletype(regs.al(), now_);
      break;
    case video_bios::kReadMode:
      regs.ax = static_cast<uint16_t>(
          memory_[FarPtr{video_bios::kDataSegment, video_bios::kColumns}.Linear()] << 8 |
          videoBios_.Mode());
      regs.bx &= 0x00FF;  // page 0
      break;
    default:
      break;
  }
}

void Machine::FollowBeam() {
  timingChanges_ = vga_.TimingChanges();
  events_.Set(EventQueue::kRetrace, vga_.NextRetraceStart(now_));
}

void Machine::EnableInterrupts() {
  interruptsEnabled_ = true;
  InterruptPoint();
}

FarPtr Machine::RegisterHandler(std::function<void()> handler) {
  handlers_.push_back(std::move(handler));
  return {kHandlerSegment,
          static_cast<uint16_t>(kHandlerBase + (handlers_.size() - 1) * kHandlerStride)};
}

void Machine::InstallResident(uint8_t vector, std::unique_ptr<Resident> resident) {
  residents_.emplace_back(vector, std::move(resident));
}

Resident* Machine::ResidentAt(uint8_t vector) {
  for (auto& [v, r] : residents_)
    if (v == vector) return r.get();
  return nullptr;
}

void Machine::PushScanCode(uint8_t byte) {
  if (inputObserver) inputObserver(now_, Input{false, byte, 0, 0, 0, timedService_});
  keyboard_.Push(byte, now_);
  if (!irqCheck_) ArmKeyboard();
}

void Machine::ArmKeyboard() {
  const uint64_t due = keyboard_.NextDue();
  if (due <= now_) {
    // Due already: the next interrupt point delivers it, with no wait for the clock.
    irqCheck_ = true;
    events_.Set(EventQueue::kKeyboard, UINT64_MAX);
  } else {
    events_.Set(EventQueue::kKeyboard, due);
  }
}

void Machine::SetMouse(int x, int y, uint8_t buttons) {
  if (inputObserver) inputObserver(now_, Input{true, 0, x, y, buttons, timedService_});
  if (mouse_ && mouse_->Set(x, y, buttons)) inputSinceIdle_ = true;
}

void Machine::RequestQuit() { quitRequested_ = true; }

void Machine::Stop() { End(124, EndReason::Stopped); }

void Machine::End(int code, EndReason reason) { throw ProgramEnd{code, reason}; }

bool Machine::PresentLastScreen() {
  if (!videoBios_.ShowsText()) return false;
  // No Service: the program has ended and takes no more input.
  now_ = std::max(now_, events_.Due(EventQueue::kRetrace));
  events_.Set(EventQueue::kRetrace, vga_.NextRetraceStart(now_));
  ++frames_;
  vga_.RenderChanges(frame_);
  ++frame_.serial;
  vga_.ClearDirty();
  host_.Sync(now_, now_);
  host_.Present(frame_);
  return true;
}

void Machine::CheckQuit() {
  if (quitRequested_ && !quitDelivered_) {
    quitDelivered_ = true;
    End(0, EndReason::Closed);
  }
}

void Machine::IdlePoint() {
  InterruptPoint();
  CheckQuit();
  // The driver's answer to the polls since the last idle point may send the program on at once.
  const bool heldButton = mouse_ && mouse_->HeldButtonGoesOn(frames_, inputSinceIdle_);
  if (inputSinceIdle_) {
    // Something arrived since the last poll: let the program look at it first.
    inputSinceIdle_ = false;
    return;
  }
  if (heldButton) return;
  // Until something is due the program would only poll again and find the same. A host that
  // follows the waiting program frame by frame (a script counting them, a trace) gets the
  // program back at every frame; otherwise the clock goes on through every frame that shows
  // nothing new without it, and the host sleeps until something is due.
  idling_ = !host_.FollowsIdleFrames();
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{idling_};
  ServeHost(!keyboard_.HasPending());
  InterruptPoint();
  // A byte due that could not be delivered (the program masked the keyboard) is the program's
  // to sort out.
  if (inputSinceIdle_ || keyboard_.NextDue() <= now_) return;
  // Residents render as the clock passes, which moves their need on: asked afresh here, the
  // one place their entry is read.
  uint64_t resident = UINT64_MAX;
  for (auto& [v, r] : residents_) resident = std::min(resident, r->NextDue());
  events_.Set(EventQueue::kResident, resident);
  unsigned wakers = EventQueue::kAll;
  if (idling_ && !vga_.Dirty()) wakers &= ~EventQueue::Bit(EventQueue::kRetrace);
  const uint64_t wake = std::min(events_.Earliest(wakers), now_ + kLongestIdleNs);
  if (wake > now_) PassIdleTime(host_.Sync(now_, wake));
  if (idling_)
    for (auto& [v, r] : residents_) r->Advance(*this, now_);
  InterruptPoint();
}

void Machine::PassIdleTime(uint64_t until) {
  // Step by step, so that every frame and host event happens at its own time and the first
  // input to arrive ends the wait.
  while (now_ < until && !inputSinceIdle_) {
    if (keyboard_.NextDue() <= now_) break;  // due, and the program has masked it
    Spend(std::min(until, events_.Deadline()) - now_);
    CheckQuit();
    InterruptPoint();
  }
}

void Machine::CatchUp() {
  for (;;) {
    switch (events_.FirstDue(now_)) {
      case EventQueue::kRetrace:
        events_.Set(EventQueue::kRetrace, vga_.NextRetraceStart(events_.Due(EventQueue::kRetrace)));
        StartFrame();
        break;
      case EventQueue::kHost:
        // The host has input due before the next frame (a key release, say): hand it over now.
        timedService_ = true;
        ServeHost(WaitingForInput());
        timedService_ = false;
        break;
      case EventQueue::kKeyboard:
        // The byte goes in at the next interrupt point the program reaches.
        irqCheck_ = true;
        events_.Set(EventQueue::kKeyboard, UINT64_MAX);
        break;
      default:
        return;
    }
  }
}

void Machine::ServeHost(bool idle) {
  SetHostNext(host_.Service(*this, now_, idle));
  CheckQuit();
}

void Machine::SetHostNext(uint64_t next) {
  // A time already reached needs no call of its own: the next frame or idle point serves it.
  events_.Set(EventQueue::kHost, next > now_ ? next : UINT64_MAX);
}

void Machine::StartFrame() {
  ++frames_;
  const bool draw = host_.WantsPictures();
  if (vga_.Dirty() || (draw && (frame_.width == 0 || pictureBehind_))) {
    // frame_ holds the last picture drawn: only what changed since is drawn again, however
    // many frames ago that was.
    if (draw) vga_.RenderChanges(frame_);
    pictureBehind_ = !draw;
    ++frame_.serial;  // a new picture: hosts need not compare pixels to know
    vga_.ClearDirty();
  }
  // The sound up to the retrace goes out ahead of the wall clock; the picture when the host's
  // Sync has reached the retrace, as it does after an idle wait, so that the last picture of an
  // animation is not a frame later than the others.
  for (auto& [v, r] : residents_) r->Advance(*this, now_);
  // In the idle point the host has already slept past this frame.
  if (!idling_) host_.Sync(now_, now_);
  host_.Present(frame_);
  ServeHost(WaitingForInput());
}

void Machine::DeliverKeyboardIrq() {
  if (now_ < keyboard_.NextDue()) {
    // The controller's queue was emptied or timed anew from outside: follow it.
    irqCheck_ = false;
    ArmKeyboard();
    return;
  }
  if (!interruptsEnabled_ || pic_.Masked(ports::kKeyboardIrq) ||
      pic_.InService(ports::kKeyboardIrq))
    return;  // the byte waits, due, until the program lets it in
  keyboard_.Deliver(now_);
  irqCheck_ = false;
  ArmKeyboard();
  inputSinceIdle_ = true;
  pic_.Raise(ports::kKeyboardIrq);
  // The interrupt runs with interrupts disabled; its return restores the flags.
  bool enabled = interruptsEnabled_;
  interruptsEnabled_ = false;
  uint16_t off = Peek16(0, ports::VectorOffset(kKeyboardVector)),
           seg = Peek16(0, ports::VectorSegment(kKeyboardVector));
  size_t index = (off - kHandlerBase) / kHandlerStride;
  if (seg == kHandlerSegment && off >= kHandlerBase && (off - kHandlerBase) % kHandlerStride == 0 &&
      index < handlers_.size()) {
    handlers_[index]();
  } else {
    BiosKeyboardHandler();
  }
  interruptsEnabled_ = enabled;
}

void Machine::BiosKeyboardHandler() {
  // Takes the byte off the controller and acknowledges it; no program reads the BIOS's buffer.
  (void)keyboard_.ReadData();
  uint8_t control = keyboard_.ReadControl();
  keyboard_.WriteControl(control | ports::kKeyboardAcknowledge);
  keyboard_.WriteControl(control);
  pic_.WriteCommand(ports::kEndOfInterrupt);
}

}  // namespace pc
