// The window's input: SDL events to scan codes, mouse positions and buttons for the machine.
#include <algorithm>

#include "host/sdl/sdl_host.h"
#include "pc/audio_clock.h"

namespace host::sdl {
namespace {

// Events are gathered at least this often while the machine runs.
constexpr uint64_t kPumpGapNs = 1'000'000;

}  // namespace

bool SdlHost::Wanted(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT:
    case SDL_KEYDOWN:
    case SDL_KEYUP:
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_WINDOWEVENT:
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      return true;
    default:
      return false;
  }
}

bool SdlHost::Drain() {
  // One look at the window system, then SDL's queue as it is: each SDL_PollEvent would look
  // again, and a waiting reader comes here twice a frame.
  SDL_PumpEvents();
  lastPumpWall_ = WallNow();
  bool any = false;
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
    if (!Wanted(e)) continue;
    events_.push_back(e);
    any = true;
  }
  if (any) eventsWall_ = lastPumpWall_;
  return any;
}

bool SdlHost::StopWanted(uint64_t wall) {
  if (!stopWanted_ && options_.stopWhen && wall - lastStopAsk_ >= 1'000'000'000) {
    lastStopAsk_ = wall;
    stopWanted_ = options_.stopWhen();
  }
  return stopWanted_;
}

uint64_t SdlHost::Service(pc::Machine& machine, uint64_t now, bool idle) {
  if (options_.feed) {
    bool playing = false;
    const uint64_t next = options_.feed(machine, now, idle, playing);
    if (playing) {
      playing_ = true;
      // Only closing the window counts meanwhile; the reader is not there yet.
      if (WallNow() - lastPumpWall_ >= 10 * kPumpGapNs) Drain();
      for (const SDL_Event& e : events_)
        if (e.type == SDL_QUIT) machine.RequestQuit();
      events_.clear();
      return next;
    }
    if (playing_) GoLive(now);
  }
  if (StopWanted(WallNow())) {
    // The next run starts on a clock of its own.
    stopWanted_ = false;
    pacer_.Untie();
    machine.Stop();
  }
  pacer_.StartOnce(now, WallNow());
  // Unwanted music is passed over as the clock goes; a frame's own call comes at its retrace.
  if (!WantsAudio()) soundRendered_ = std::max(soundRendered_, pc::AudioFramesAt(now, kAudioRate));
  if (recordingAsked_ && presented_) StartRecording(now);
  presented_ = false;
  // Right after a look (the same frame's other call), SDL has nothing new; what arrives in
  // between wakes Sync, which takes it.
  if (WallNow() - lastPumpWall_ >= kPumpGapNs) Drain();
  // Events go to the machine at its time for the moment they were taken, not earlier: after a
  // sleep the machine first passes the frames it slept through, in which nothing came.
  const uint64_t due = events_.empty() ? 0 : pacer_.VirtualFor(eventsWall_);
  while (!events_.empty() && now >= due) {
    SDL_Event e = events_.front();
    events_.pop_front();
    Handle(machine, e, now);
  }
  uint64_t next = input_.Service(machine, now);
  if (!events_.empty()) next = std::min(next, due);
  uint64_t wall = WallNow();
  if (CanDraw(wall)) Draw(wall);
  return next;
}

void SdlHost::GoLive(uint64_t now) {
  playing_ = false;
  pacer_.Untie();
  pacer_.StartOnce(now, WallNow());
  // The music went by unrendered; the player renders from here.
  soundRendered_ = pc::AudioFramesAt(now, kAudioRate);
}

void SdlHost::Handle(pc::Machine& machine, const SDL_Event& e, uint64_t now) {
  switch (e.type) {
    case SDL_QUIT:
      machine.RequestQuit();
      break;
    case SDL_KEYDOWN:
      if (!e.key.repeat) KeyDown(machine, e.key.keysym.scancode, e.key.keysym.mod, now);
      break;
    case SDL_KEYUP:
      input_.KeyUp(machine, e.key.keysym.scancode, now);
      break;
    case SDL_MOUSEMOTION:
      MouseAt(machine, e.motion.x, e.motion.y, now);
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      uint8_t bit = e.button.button == SDL_BUTTON_LEFT    ? 1
                    : e.button.button == SDL_BUTTON_RIGHT ? 2
                                                          : 0;
      if (!bit) break;
      MouseAt(machine, e.button.x, e.button.y, now);
      input_.Button(machine, bit, e.type == SDL_MOUSEBUTTONDOWN, now);
      break;
    }
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN:
          drawPending_ = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          input_.ReleaseAll(machine, now);
          break;
        case SDL_WINDOWEVENT_LEAVE:
          ShowCursor(true);
          break;
        default:
          break;
      }
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      if (e.type == SDL_RENDER_DEVICE_RESET) {
        // Every texture is gone with the device.
        native_ = prescaled_ = nullptr;
        nativeSize_ = prescaledSize_ = {};
      }
      uploadPending_ = prescalePending_ = drawPending_ = true;
      break;
    default:
      break;
  }
}

bool SdlHost::HoldPicture() {
  // Input from before the picture came is not an answer to it.
  events_.clear();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEBUTTONUP);
  ShowCursor(true);
  Draw(WallNow());
  SDL_Event e;
  uint64_t asked = WallNow();
  for (;;) {
    if (!options_.stopWhen) {
      if (!SDL_WaitEvent(&e)) return false;
    } else {
      // Asked once a second, however busy the mouse keeps the window.
      const bool got = SDL_WaitEventTimeout(&e, 1000) == 1;
      const uint64_t wall = WallNow();
      if (!got || wall - asked >= 1'000'000'000) {
        asked = wall;
        if (options_.stopWhen()) return true;
      }
      if (!got) continue;
    }
    switch (e.type) {
      case SDL_KEYDOWN:
        if (e.key.repeat || HostKey(e.key.keysym.scancode, e.key.keysym.mod)) {
          Draw(WallNow());
          break;
        }
        return false;
      case SDL_QUIT:
      case SDL_MOUSEBUTTONDOWN:
        return false;
      case SDL_RENDER_DEVICE_RESET:
        native_ = prescaled_ = nullptr;
        nativeSize_ = prescaledSize_ = {};
        [[fallthrough]];
      case SDL_RENDER_TARGETS_RESET:
        uploadPending_ = prescalePending_ = true;
        Draw(WallNow());
        break;
      case SDL_WINDOWEVENT:
        Draw(WallNow());
        break;
      default:
        break;
    }
  }
}

bool SdlHost::HostKey(SDL_Scancode key, uint16_t mod) {
  if ((key == SDL_SCANCODE_RETURN && (mod & KMOD_ALT)) || key == SDL_SCANCODE_F11) {
    ToggleFullscreen();
    return true;
  }
  if (key == SDL_SCANCODE_F12 && (mod & KMOD_CTRL)) {
    ToggleRecording();
    return true;
  }
  if (key == SDL_SCANCODE_F12) {
    Screenshot();
    return true;
  }
  return false;
}

void SdlHost::KeyDown(pc::Machine& machine, SDL_Scancode key, uint16_t mod, uint64_t now) {
  // The host's own keys; neither their presses nor their releases reach the machine.
  if (HostKey(key, mod)) return;
  input_.KeyDown(machine, key, now);
}

void SdlHost::MouseAt(pc::Machine& machine, int wx, int wy, uint64_t now) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  mouse_ = WindowToScreen(PlacePicture(w, h), wx, wy);
  // The program draws its own pointer over the picture; the host's shows over the bars.
  ShowCursor(!(mouse_.inside && options_.mouseDriver));
  input_.MoveMouse(machine, mouse_.x, mouse_.y, now);
}

}  // namespace host::sdl
