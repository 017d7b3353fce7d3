#pragma once
// The desktop host: the machine's screen in a resizable window at a monitor's 4:3 shape, its
// keyboard and mouse from SDL, its sound to the sound card, its clock paced to the wall clock.
#include <SDL.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/common/input_feed.h"
#include "host/common/pacing.h"
#include "host/sdl/keymap.h"
#include "host/sdl/placement.h"
#include "pc/host.h"
#include "pc/machine.h"
#include "video/video_writer.h"

namespace host::sdl {

using host::common::AudioPlan;
using host::common::AudioQueue;
using host::common::Pacer;

struct SdlOptions {
  std::string title = "lumo";
  bool fullscreen = false;
  std::optional<int> scale;  // initial window size as a multiple of 640x480; none: fit the display
  Filter filter = Filter::Sharp;
  bool mouseDriver = true;  // the machine has a mouse driver, so the program draws a pointer
  bool mute = false;
  std::filesystem::path screenshots = ".";
  std::filesystem::path icon;  // a PNG for the window's icon; none: the system's
  // Asked about once a second while the program runs, also while it waits for input: true
  // ends the run (EndReason::Stopped), so that the caller can start it again.
  std::function<bool()> stopWhen;
  // Input played before the window's own (a session's log, the way to a position), asked at
  // the start of every Service call as lumo-headless's feed is. While `playing` the machine runs
  // at its own speed: no picture is drawn or shown, the window's input other than closing it is
  // dropped, and the music keeps its time without being rendered (it goes on where it would be).
  std::function<uint64_t(pc::Machine&, uint64_t now, bool idle, bool& playing)> feed;
  // Told when input ends the machine's wait before its time, at that virtual time: the program
  // looks at the input from there, so a replay must wake it there too.
  std::function<void(uint64_t)> onEarlyWake;
};

class SdlHost : public pc::Host {
 public:
  explicit SdlHost(SdlOptions options);
  ~SdlHost() override;
  SdlHost(const SdlHost&) = delete;
  SdlHost& operator=(const SdlHost&) = delete;

  // Opens the window and, unless muted, the sound device. False, with the reason in `error`,
  // when there is no display to open a window on.
  bool Open(std::string& error);

  // After the program's end with a message on its screen: keeps the last picture in the
  // window, as a DOS screen kept it, until a key, a click or closing the window (false), or
  // until stopWhen, asked about once a second, wants the program run again (true).
  bool HoldPicture();

  void Present(const pc::Frame& frame) override;
  uint64_t Service(pc::Machine& machine, uint64_t now, bool idle) override;
  uint64_t Sync(uint64_t now, uint64_t until) override;
  bool FollowsIdleFrames() const override { return false; }
  // Nothing is shown while a feed plays.
  bool WantsPictures() const override { return !playing_; }
  // Whether stopWhen, asked at most once a second, wants the run ended.
  bool StopWanted(uint64_t wall);
  void Stdout(const uint8_t* data, size_t size) override;
  void Audio(const int16_t* samples, size_t frames) override;
  int AudioRate() const override { return kAudioRate; }
  // Muted: no music is rendered, unless a recording takes it.
  bool WantsAudio() const override { return audioWanted_ || recording_ || recordingAsked_; }
  // While a feed plays, the music keeps its time unrendered and starts where it is after it.
  bool SkipsAudio() const override { return playing_; }
  // While recording, the music comes as the clock passes, so that the film's sound keeps step
  // with its frames.
  uint64_t AudioLeadNs() const override { return recording_ ? 0 : 2'000'000'000; }

 private:
  static constexpr int kAudioRate = 48000;
  // How far ahead of the wall clock the machine may run: three of its frames (at 70.086 a
  // second). Pictures are then shown as soon as the machine has made them, up to that much
  // before their retraces' time, and still one a frame. A page turn's first moved picture comes
  // about three frames after the key (a retrace, the page's drawing, the slide's first step,
  // which shows the spread where it was, and the next), four where the view jumps onto a copy
  // of the spread first: so it comes three frames sooner, every turn within two frames of its
  // key, and the slide keeps its pace. An animation whose first change comes within a frame of
  // the input (a fade) shows its first two steps for less than a frame.
  static constexpr uint64_t kLeadNs = 3 * 14'268'391;
  static constexpr size_t kSoundHistoryFrames = kAudioRate * 11 / 5;  // more than AudioLeadNs

  void OpenAudio();
  bool OpenAudioDevice();
  static bool Wanted(const SDL_Event& e);
  // Moves SDL's queued events to ours; true when one of them was input or a window change.
  bool Drain();
  void Handle(pc::Machine& machine, const SDL_Event& e, uint64_t now);
  // The host's own keys (fullscreen, screenshot): done here, true; the rest are the machine's.
  bool HostKey(SDL_Scancode key, uint16_t mod);
  void KeyDown(pc::Machine& machine, SDL_Scancode key, uint16_t mod, uint64_t now);
  void MouseAt(pc::Machine& machine, int wx, int wy, uint64_t now);
  void ShowCursor(bool show);
  // Fullscreen is a borderless window over the whole display, made and undone by us: it keeps
  // the picture whole and centred with or without a window manager (SDL's own fullscreen,
  // without one, leaves the window where it was at its old size while drawing for the new).
  void SetFullscreen(bool on);
  void ToggleFullscreen() { SetFullscreen(!fullscreen_); }
  void FitToScreen();
  void SetIcon();
  void Screenshot();
  // Ctrl+F12: a film of the session from the next frame on, or the end of it.
  void ToggleRecording();
  void StartRecording(uint64_t now);
  void StopRecording();
  void Record(const pc::Frame& frame);
  // Every rendered sound block: kept for a recording's start, and recorded.
  void RecordAudio(const int16_t* samples, size_t frames);
  void RecordFilmSound(const int16_t* samples, size_t frames);
  void RecordingFailed(const std::string& what);
  void ShowTitle();
  // The feed is over: the window takes over at the machine's time.
  void GoLive(uint64_t now);

  bool CanDraw(uint64_t wall) const;
  void Draw(uint64_t wall);
  bool PrepareNativeTexture();
  uint64_t WallNow() const;

  SdlOptions options_;
  bool videoUp_ = false;
  SDL_Window* window_ = nullptr;
  bool fullscreen_ = false;
  SDL_Rect windowed_{};  // the window's place and size before fullscreen
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* native_ = nullptr;     // the frame at its own size
  SDL_Texture* prescaled_ = nullptr;  // Filter::Sharp: whole-number copies of it
  Size nativeSize_, prescaledSize_;
  bool targets_ = false;            // the renderer can draw into textures
  uint64_t presentIntervalNs_ = 0;  // with vsync: about one refresh of the display
  SDL_AudioDeviceID audio_ = 0;     // open once there is sound to play
  bool audioWanted_ = false;
  AudioQueue audioQueue_;

  pc::Frame shown_;               // the machine's latest picture
  bool uploadPending_ = false;    // shown_ is not in the texture yet
  bool prescalePending_ = false;  // the sharp copy must be redrawn
  bool drawPending_ = false;      // the window does not show shown_ yet
  uint64_t lastDrawWall_ = 0;

  Pacer pacer_{kLeadNs};
  bool playing_ = false;      // the feed plays: no pacing, no pictures, no sound out
  bool stopWanted_ = false;   // stopWhen said so; the next Service ends the run
  uint64_t lastStopAsk_ = 0;  // wall time of the last question

  uint64_t lastPumpWall_ = 0;
  std::deque<SDL_Event> events_;
  uint64_t eventsWall_ = 0;  // when the latest of them was taken
  host::common::InputFeed input_{SdlKeyCodes()};
  ScreenPoint mouse_{kScreenWidth / 2, kScreenHeight / 2, false};
  bool cursorShown_ = true;
  int nextScreenshot_ = 1;
  std::unique_ptr<video::VideoWriter> recording_;
  bool recordingAsked_ = false;  // starts at the next frame, so that sound and picture align
  bool presented_ = false;       // a frame has come since the last Service
  // The latest music, which may run ahead of the clock: where a recording's sound begins.
  host::common::SoundHistory soundHistory_{kSoundHistoryFrames};
  uint64_t soundRendered_ = 0;  // audio frames the machine has rendered (or passed over)
  uint64_t soundSkip_ = 0;      // frames still to come that lie before the recording's start
};

}  // namespace host::sdl
