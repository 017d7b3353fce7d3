#pragma once
// Modules turned into samples, for the music player on hosts that take sound as samples.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/music_settings.h"

namespace pc {

class ModuleDecoder {
 public:
  virtual ~ModuleDecoder() = default;
  virtual void Apply(const MusicSettings& settings) = 0;
  // Renders up to `frames` interleaved stereo frames at `rate` into `out`; returns how many.
  // Throws std::exception when the decoder fails on the module.
  virtual size_t Read(uint32_t rate, size_t frames, int16_t* out) = 0;
  // Goes to `seconds` from the module's start, repeats included (to the nearest row).
  virtual void Seek(double seconds) { (void)seconds; }
};

// The module in `data`, repeating for ever; nullptr when it is not a module the decoder plays,
// or in a build without a decoder.
std::unique_ptr<ModuleDecoder> DecodeModule(const std::vector<uint8_t>& data,
                                            const MusicSettings& settings);

// Whether `data` starts as a module the decoder plays: a look at its header, far cheaper than
// DecodeModule. False in a build without a decoder.
bool LooksLikeModule(const std::vector<uint8_t>& data);

// The decoder's first module in a process costs far more than any after it (its tables are
// built then): this builds them with a module of silence, so that a thread can do it while the
// program starts. Safe beside a DecodeModule on another thread.
void PrepareModuleDecoder();

}  // namespace pc
