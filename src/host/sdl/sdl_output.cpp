// The window's output: the program's standard output and the machine's sound.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "host/sdl/sdl_host.h"

namespace host::sdl {
namespace {

constexpr int kBytesPerFrame = 4;  // stereo, 16 bits

}  // namespace
void SdlHost::Stdout(const uint8_t* data, size_t size) {
  std::fwrite(data, 1, size, stdout);
  std::fflush(stdout);
}

void SdlHost::Audio(const int16_t* samples, size_t frames) {
  // This comes before the mute check because the count of rendered frames and the sound history
  // must advance for every block, and a film takes the sound even when none is played.
  RecordAudio(samples, frames);
  if (!audioWanted_ || frames == 0) return;
  if (!audio_) {
    // The device stays closed through blocks of pure silence; the first block with a nonzero
    // sample opens it.
    if (std::all_of(samples, samples + frames * 2, [](int16_t v) { return v == 0; })) return;
    if (!OpenAudioDevice()) {
      // Later blocks now stop at the check above, so the note appears once.
      audioWanted_ = false;
      Note("lumo: the sound device does not open again; reading without music");
      return;
    }
  }
  // SDL counts bytes, the plan counts stereo frames: 19200 queued bytes are 4800 frames, a tenth
  // of a second at 48000.
  size_t queued = SDL_GetQueuedAudioSize(audio_) / kBytesPerFrame;
  AudioPlan plan = audioQueue_.Plan(queued, frames);
  if (plan.silenceFrames) {
    std::vector<int16_t> silence(plan.silenceFrames * 2, 0);
    SDL_QueueAudio(audio_, silence.data(), static_cast<Uint32>(silence.size() * sizeof(int16_t)));
  }
  if (plan.skipFrames < frames) {
    SDL_QueueAudio(audio_, samples + plan.skipFrames * 2,
                   static_cast<Uint32>((frames - plan.skipFrames) * kBytesPerFrame));
  }
}

}  // namespace host::sdl
