#pragma once
// A 16-bit stereo PCM WAV file, written as the sound arrives. The samples go to a temporary
// beside the file; Finish fills in the sizes and renames it into place, so an interrupted run
// leaves no half-written WAV behind.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "util/atomic_file.h"

namespace host::headless {

class WavWriter {
 public:
  // Opens the temporary file. Throws std::runtime_error naming the file.
  WavWriter(const std::filesystem::path& path, uint32_t rate);
  ~WavWriter();  // without Finish, removes the temporary file
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Interleaved stereo frames (left, right).
  void Append(const int16_t* samples, size_t frames);
  // Completes the file. Throws std::runtime_error when anything could not be written, or when
  // the sound is longer than a WAV file can hold (about 6 hours at 48 kHz).
  void Finish();

  uint64_t Frames() const { return frames_; }

 private:
  // The file's buffer, which must outlive the file: a minute of sound is ten megabytes,
  // written in large pieces rather than a page at a time.
  std::vector<char> buffer_ = std::vector<char>(1 << 18);
  std::unique_ptr<util::AtomicFile> out_;
  std::FILE* file_ = nullptr;
  uint32_t rate_;
  uint64_t frames_ = 0;
  bool ok_ = true;
  bool tooLong_ = false;
};

}  // namespace host::headless
