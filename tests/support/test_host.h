#pragma once
// A host for in-process tests: keeps standard output, the frames and the sound; feeds nothing.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"

namespace testing_support {

class TestHost : public pc::Host {
 public:
  void Present(const pc::Frame& frame) override {
    ++presented;
    last = frame;
    if (onFrame) onFrame(frame);
  }
  uint64_t Service(pc::Machine& machine, uint64_t now, bool idle) override {
    if (idle) ++idles;
    if (onService) return onService(machine, now, idle);
    return UINT64_MAX;
  }
  bool FollowsIdleFrames() const override { return followsIdleFrames; }
  bool WantsPictures() const override { return wantsPictures; }
  bool TakesAudioOnAnyThread() const override { return takesAudioOnAnyThread; }
  void Stdout(const uint8_t* data, size_t size) override {
    out.append(reinterpret_cast<const char*>(data), size);
  }
  void Audio(const int16_t* samples, size_t frames) override {
    audio.insert(audio.end(), samples, samples + frames * 2);
  }
  void Note(const std::string& text) override { notes.push_back(text); }

  std::string out;
  std::vector<std::string> notes;
  std::vector<int16_t> audio;
  pc::Frame last;
  uint64_t presented = 0;
  uint64_t idles = 0;
  bool followsIdleFrames = true;
  bool wantsPictures = true;
  bool takesAudioOnAnyThread = false;  // then `audio` and `notes` are whole after the Drain
  std::function<void(const pc::Frame&)> onFrame;
  // Lets a test drive input: called at every frame start and idle point.
  std::function<uint64_t(pc::Machine&, uint64_t, bool)> onService;
};

}  // namespace testing_support
