#pragma once
// A film of a session: the machine's frames at its own refresh as a constant frame rate, and its
// sound, encoded and muxed by FFmpeg's libraries into one file. The container and codecs follow
// the file's extension: .mkv lossless RGB and FLAC, .mp4 H.264 and AAC, .webm VP9 and Opus.
// The file is written under a temporary name beside the target and renamed into place by
// Finish, so a failed or abandoned film leaves nothing under the name asked for.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/frame.h"

namespace util {
class AtomicFile;
}

namespace video {

class Encoder;
enum class Format { Mkv, Mp4, Webm };

// The format of `path`'s extension (".mkv", ".mp4", ".webm", any case), if it is one of them.
std::optional<Format> FormatFor(const std::filesystem::path& path);
// The pixel size the format enlarges to unless told: lossless films keep the machine's pixels,
// lossy ones double them so that a video site's own scaling keeps text sharp.
int DefaultScale(Format format);
inline constexpr int kMaxScale = 8;

// Every frame of a stream has the reading screen's size (times the scale): other pictures (the
// 320x200 title screens) are enlarged to it by whole pixels, as a monitor showed both at 4:3.
inline constexpr int kStreamWidth = 640;
inline constexpr int kStreamHeight = 350;
// Its pixels are taller than wide: 640x350 shown at 4:3.
inline constexpr int kAspectNum = 35;
inline constexpr int kAspectDen = 48;

// Nearest pixel, no smoothing: output pixel (x, y) shows source pixel (x' * w / 640,
// y' * h / 350) where x' = x / scale and y' = y / scale. A 320x200 title pixel covers 2
// columns and, in turn, 2, 2, 2 and 1 lines. `rgb` becomes (640 * scale) x (350 * scale) x 3.
void FitFrame(const pc::Frame& frame, int scale, std::vector<uint8_t>& rgb);

struct Settings {
  int scale = 0;        // 0: the format's default
  int64_t rateNum = 0;  // frames a second, exactly: rateNum / rateDen
  int64_t rateDen = 1;
  int audioRate = 48000;  // AddAudio's interleaved stereo 16-bit samples a second
};

class VideoWriter {
 public:
  // Opens the encoders and the temporary file and writes the header. Throws std::runtime_error
  // naming the target.
  VideoWriter(const std::filesystem::path& target, Settings settings);
  ~VideoWriter();  // unfinished: the temporary is removed
  VideoWriter(const VideoWriter&) = delete;
  VideoWriter& operator=(const VideoWriter&) = delete;

  // The next frame of the constant-rate stream. A frame equal to the one before costs little.
  void AddFrame(const pc::Frame& frame);
  // Interleaved stereo samples, following those before without a gap.
  void AddAudio(const int16_t* samples, size_t frames);
  // Flushes the encoders, completes the file and renames it into place. Throws
  // std::runtime_error naming the target (the temporary is removed then).
  void Finish();

  uint64_t Frames() const { return frames_; }
  const std::filesystem::path& Target() const { return target_; }

 private:
  std::filesystem::path target_;
  std::unique_ptr<util::AtomicFile> file_;
  std::unique_ptr<Encoder> encoder_;
  uint64_t frames_ = 0;
};

}  // namespace video
