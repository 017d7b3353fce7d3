/*
 * Ties a running machine to a browser page through small JavaScript bridges, each calling
 * Module.page. Service drains the page's event queue into the input feed, answers with the next
 * virtual time at which input is due, and tracks whether the program is waiting. Sync then holds
 * virtual time to the wall clock, sleeping in the page and waking early for input, which stays
 * queued until a later Service call. While a feed reports that it is playing, both skip the page's
 * input and the pacing.
 */
#include "host/web/web_host.h"

#include <emscripten.h>

#include <algorithm>
#include <cmath>

#include "host/web/dom_input.h"

namespace {

// The page's side. Events come as [kind, x, y, w, h, button, code]: a key's DOM code, or a place
// on the canvas with the canvas's shown size (CSS pixels) and a DOM button number.
enum EventKind { kKeyDown = 1, kKeyUp, kMouseMove, kMouseDown, kMouseUp, kBlur, kQuit };

// Copies one event into the caller's buffers and returns its kind; 0 ends the caller's loop, so no
// kind may be 0. values is a byte address, and >> 3 turns it into an index of 8-byte doubles.
// Missing fields read as 0 or an empty code.
EM_JS(int, page_next_event, (double* values, char* code, int codeSize), {
  const e = Module.page.nextEvent();
  if (!e) return 0;
  for (let i = 0; i < 5; ++i) HEAPF64[(values >> 3) + i] = e[i + 1] || 0;
  stringToUTF8(e[6] || "", code, codeSize);
  return e[0];
});
EM_JS(int, page_has_events, (), { return Module.page.hasEvents() ? 1 : 0; });
// Resolves after `ms`, or sooner when an event arrives (then with 1).
EM_ASYNC_JS(int, page_sleep, (double ms), { return await Module.page.sleep(ms); });
// subarray is a view of the program's memory, not a copy, so the pixels hold only until that
// memory is written again; page_play and page_stdout hand over copies with slice.
EM_JS(void, page_present, (const uint8_t* rgb, int w, int h),
      { Module.page.present(HEAPU8.subarray(rgb, rgb + w * h * 3), w, h); });
EM_JS(void, page_state, (int waiting, double frame), { Module.page.state(!!waiting, frame); });
EM_JS(void, page_play,
      (const uint8_t* data, int size, int millibel, int separation, int taps, int amiga,
       int ramping),
      {
        Module.page.play(HEAPU8.slice(data, data + size), {
          volumeMillibel : millibel,
          separationPercent : separation,
          filterTaps : taps,
          amiga : !!amiga,
          ramping : ramping
        });
      });
EM_JS(void, page_stop, (), { Module.page.stop(); });
EM_JS(void, page_stdout, (const uint8_t* data, int size),
      { Module.page.stdout(HEAPU8.slice(data, data + size)); });
EM_JS(void, page_note, (const char* text), { Module.page.note(UTF8ToString(text)); });
EM_JS(void, page_ended, (int code, int closed), { Module.page.ended(code, !!closed); });

}  // namespace

namespace host::web {

WebHost::WebHost() : input_(WebKeyCodes()) {}

// Nanoseconds, from the browser's millisecond clock: 2.5 ms becomes 2,500,000.
uint64_t WebHost::WallNow() const {
  return static_cast<uint64_t>(std::llround(emscripten_get_now() * 1e6));
}

void WebHost::Present(const pc::Frame& frame) {
  // Serial 0 never counts as already shown, so such a frame is drawn each time it has a width.
  if ((frame.serial != 0 && frame.serial == shownSerial_) || frame.width == 0) return;
  shownSerial_ = frame.serial;
  page_present(frame.rgb.data(), frame.width, frame.height);
}

bool WebHost::TakeEvents(pc::Machine& machine, uint64_t now) {
  bool any = false;
  double v[5];
  char code[32];
  while (int kind = page_next_event(v, code, sizeof code)) {
    any = true;
    switch (kind) {
      case kKeyDown:
        input_.KeyDown(machine, KeyNumber(code), now);
        break;
      case kKeyUp:
        input_.KeyUp(machine, KeyNumber(code), now);
        break;
      case kMouseMove:
      case kMouseDown:
      case kMouseUp: {
        ScreenPoint p = CanvasToScreen(v[0], v[1], v[2], v[3]);
        input_.MoveMouse(machine, p.x, p.y, now);
        if (kind != kMouseMove) {
          // DOM buttons: 0 left, 2 right.
          uint8_t bit = v[4] == 0 ? 1 : v[4] == 2 ? 2 : 0;
          // Another button, such as the middle one (1), gives bit 0 and only moves the mouse.
          if (bit) input_.Button(machine, bit, kind == kMouseDown, now);
        }
        break;
      }
      case kBlur:
        input_.ReleaseAll(machine, now);
        break;
      case kQuit:
        machine.RequestQuit();
        break;
      default:
        break;
    }
  }
  return any;
}

uint64_t WebHost::Service(pc::Machine& machine, uint64_t now, bool idle) {
  uint64_t fed = UINT64_MAX;
  if (feed_) {
    const bool was = playing_;
    fed = feed_(machine, now, idle, playing_);
    if (playing_) return fed;
    // Live from here: the wall clock ties to this virtual time, not to the start.
    if (was) pacer_.Untie();
  }
  pacer_.StartOnce(now, WallNow());
  bool input = TakeEvents(machine, now);
  uint64_t next = std::min(input_.Service(machine, now), fed);
  if (input || next != UINT64_MAX) {
    idleFrame_.reset();
    waiting_ = false;
  } else if (idle) {
    // The first idle call only notes the frame number; the wait begins once a later frame exists.
    // Noted at 120, it begins at 121 or after, and onWait_ runs once until input, taken or still
    // due, resets both fields.
    if (!idleFrame_) {
      idleFrame_ = machine.FrameNumber();
    } else if (machine.FrameNumber() > *idleFrame_ && !waiting_) {
      waiting_ = true;
      if (onWait_) onWait_(machine);
    }
  }
  page_state(waiting_, static_cast<double>(machine.FrameNumber()));
  return next;
}

uint64_t WebHost::Sync(uint64_t now, uint64_t until) {
  if (playing_) return until;
  uint64_t target = pacer_.WaitUntil(now, until, WallNow());
  for (;;) {
    uint64_t wall = WallNow();
    // Checked again after each sleep, since one that ends without input may fall short of the
    // target.
    if (wall >= target) return until;
    // Input wakes the machine at the virtual time the wall clock has reached.
    if (page_has_events() || page_sleep(static_cast<double>(target - wall) / 1e6)) {
      // The clamp keeps the answer within this call's span, neither before now nor past until; it
      // needs now <= until.
      const uint64_t at = std::clamp(pacer_.VirtualFor(WallNow()), now, until);
      if (at < until && onEarlyWake_) onEarlyWake_(at);
      return at;
    }
  }
}

void WebHost::Stdout(const uint8_t* data, size_t size) {
  page_stdout(data, static_cast<int>(size));
}

void WebHost::Note(const std::string& text) { page_note(text.c_str()); }

bool WebHost::PlayModule(const std::vector<uint8_t>& module, const pc::MusicSettings& s) {
  page_play(module.data(), static_cast<int>(module.size()), pc::VolumeMillibel(s.volumePercent),
            s.separationPercent, s.filterTaps, s.amiga, s.ramping);
  return true;
}

void WebHost::StopModule() { page_stop(); }

void WebHost::Ended(const pc::ProgramEnd& end) {
  page_ended(end.code, end.reason == pc::EndReason::Closed);
}

}  // namespace host::web
