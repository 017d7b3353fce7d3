#pragma once
// The browser host: the machine's screen in the page's canvas, its keyboard and mouse from DOM
// events, its music through the page's audio worklet, its clock paced to the wall clock. Between
// frames, and while the program waits, the host gives the browser back its thread (the build
// suspends the program there), so a page at rest costs next to nothing.
//
// The page's side is the object `Module.page` (page.js); the host calls only it.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/common/input_feed.h"
#include "host/common/pacing.h"
#include "pc/host.h"
#include "pc/machine.h"

namespace host::web {

class WebHost : public pc::Host {
 public:
  WebHost();

  void Present(const pc::Frame& frame) override;
  uint64_t Service(pc::Machine& machine, uint64_t now, bool idle) override;
  uint64_t Sync(uint64_t now, uint64_t until) override;
  void Stdout(const uint8_t* data, size_t size) override;
  void Note(const std::string& text) override;
  bool WantsAudio() const override { return false; }  // the page plays the module itself
  bool FollowsIdleFrames() const override { return false; }
  bool WantsPictures() const override { return !playing_; }
  bool PlayModule(const std::vector<uint8_t>& module, const pc::MusicSettings& settings) override;
  void StopModule() override;

  // The program's end, for the page to show.
  void Ended(const pc::ProgramEnd& end);
  // Called each time the program starts to wait with its picture shown, before the page hears
  // of the wait.
  void OnWait(std::function<void(pc::Machine&)> watcher) { onWait_ = std::move(watcher); }
  // Input played before the page's own (the way to a position), asked at the start of every
  // Service call. While `playing` the machine runs at its own speed: no picture, no page input.
  using Feed = std::function<uint64_t(pc::Machine&, uint64_t now, bool idle, bool& playing)>;
  void SetFeed(Feed feed) { feed_ = std::move(feed); }
  // The page's input ended the machine's wait early, at that virtual time (for the log).
  void OnEarlyWake(std::function<void(uint64_t)> f) { onEarlyWake_ = std::move(f); }

 private:
  // Hands the page's queued DOM events to the machine; true when there were any.
  bool TakeEvents(pc::Machine& machine, uint64_t now);
  uint64_t WallNow() const;

  host::common::Pacer pacer_;
  host::common::InputFeed input_;
  uint64_t shownSerial_ = UINT64_MAX;
  // lumo-headless's `wait`: the program is idle with nothing pending, and a frame has shown it.
  std::optional<uint64_t> idleFrame_;
  bool waiting_ = false;
  std::function<void(pc::Machine&)> onWait_;
  Feed feed_;
  std::function<void(uint64_t)> onEarlyWake_;
  bool playing_ = false;
};

}  // namespace host::web
