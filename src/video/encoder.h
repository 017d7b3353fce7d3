#pragma once
// Between VideoWriter and its encoder. The encoder, over FFmpeg's libraries, is a module of its
// own (lib/<architecture>/lumo/lumo-video.so beside the programs' bin/), loaded only when a
// film is made: those libraries bring a hundred more with them, which every other run would pay
// for in start-up time and memory.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "pc/frame.h"
#include "video/video_writer.h"

namespace video {

class Encoder {
 public:
  virtual ~Encoder() = default;
  virtual void AddFrame(const pc::Frame& frame) = 0;
  virtual void AddAudio(const int16_t* samples, size_t frames) = 0;
  virtual void Finish() = 0;  // the file is complete, not yet in place
};

// The module's one entry point: an encoder writing into `file`, whose messages name `target`.
// Throws std::runtime_error.
using OpenEncoderFn = Encoder* (*)(const std::filesystem::path& target,
                                   const std::filesystem::path& file, Format format,
                                   const Settings& settings);
// Named with the interface's version, so that a module of another build is not mistaken for one.
inline constexpr const char* kOpenEncoderSymbol = "lumo_video_open_encoder_1";
#ifndef LUMO_MODULE_DIR
#define LUMO_MODULE_DIR "lib/lumo"  // the build says where, beside bin/
#endif
inline constexpr const char* kModulePath =
    "../" LUMO_MODULE_DIR "/lumo-video.so";  // from the program's folder

}  // namespace video
