// The window's film: Ctrl+F12 records the session as the machine shows and plays it, each frame
// once at the machine's rate with its sound, into the screenshots folder, until Ctrl+F12 again
// or the window closes.
#include <ctime>

#include "host/sdl/sdl_host.h"
#include "pc/audio_clock.h"

namespace host::sdl {

void SdlHost::ToggleRecording() {
  if (recording_ || recordingAsked_) {
    StopRecording();
  } else {
    recordingAsked_ = true;
    ShowTitle();
  }
}

void SdlHost::StartRecording(uint64_t now) {
  recordingAsked_ = false;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(options_.screenshots, ec);
  std::time_t clock = std::time(nullptr);
  std::tm local{};
  localtime_r(&clock, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  fs::path path = options_.screenshots / (std::string("lumo-") + stamp + ".mp4");
  for (int n = 2; fs::exists(path, ec); ++n) {  // a second recording within the second
    path = options_.screenshots / ("lumo-" + std::string(stamp) + "-" + std::to_string(n) + ".mp4");
  }
  video::Settings settings;
  settings.rateNum = pc::VgaTiming::kDotClockHz;
  settings.rateDen = pc::VgaTiming::kDotsPerLine * pc::VgaTiming::kLinesPerFrame;
  settings.audioRate = kAudioRate;
  try {
    recording_ = std::make_unique<video::VideoWriter>(path, settings);
    Note("lumo: recording " + path.string());
  } catch (const std::exception& e) {
    Note(std::string("lumo: no recording: ") + e.what());
  }
  ShowTitle();
  if (!recording_) return;
  // The film begins with the frame of this retrace, `now`, and the sound from the same moment:
  // what the machine has rendered beyond it already, then what comes.
  Record(shown_);
  const uint64_t start = pc::AudioFramesAt(now, kAudioRate);
  soundSkip_ = start > soundRendered_ ? start - soundRendered_ : 0;
  if (start < soundRendered_) {
    std::vector<int16_t> ahead = soundHistory_.Newest(soundRendered_ - start);
    if (!ahead.empty()) RecordFilmSound(ahead.data(), ahead.size() / 2);
  }
}

void SdlHost::StopRecording() {
  recordingAsked_ = false;
  if (recording_) {
    try {
      recording_->Finish();
      Note("lumo: recorded " + recording_->Target().string() + " (" +
           std::to_string(recording_->Frames()) + " frames)");
    } catch (const std::exception& e) {
      Note(std::string("lumo: the recording is lost: ") + e.what());
    }
    recording_.reset();
  }
  ShowTitle();
}

void SdlHost::Record(const pc::Frame& frame) {
  if (!recording_) return;
  try {
    recording_->AddFrame(frame);
  } catch (const std::exception& e) {
    RecordingFailed(e.what());
  }
}

void SdlHost::RecordAudio(const int16_t* samples, size_t frames) {
  soundRendered_ += frames;
  soundHistory_.Add(samples, frames);
  if (!recording_) return;
  size_t skip = static_cast<size_t>(std::min<uint64_t>(soundSkip_, frames));
  soundSkip_ -= skip;
  RecordFilmSound(samples + skip * 2, frames - skip);
}

void SdlHost::RecordFilmSound(const int16_t* samples, size_t frames) {
  try {
    recording_->AddAudio(samples, frames);
  } catch (const std::exception& e) {
    RecordingFailed(e.what());
  }
}

void SdlHost::RecordingFailed(const std::string& what) {
  recording_.reset();  // nothing is left under its name
  Note("lumo: the recording is lost: " + what);
  ShowTitle();
}

void SdlHost::ShowTitle() {
  if (!window_) return;
  std::string title = options_.title;
  if (recording_ || recordingAsked_) title += " (recording)";
  SDL_SetWindowTitle(window_, title.c_str());
}

}  // namespace host::sdl
