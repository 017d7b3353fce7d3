#include <cmath>
#include <cstring>
#include <libopenmpt/libopenmpt.hpp>
#include <map>
#include <ostream>
#include <streambuf>
#include <string>

#include "pc/module_decoder.h"

namespace pc {
namespace {

// libopenmpt reports what it notices while loading and playing; a reader has no use for it.
class DiscardBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class OpenmptDecoder : public ModuleDecoder {
 public:
  explicit OpenmptDecoder(const std::vector<uint8_t>& data)
      // No dither: the same run gives the same sound, sample for sample.
      : module_(data, log_, std::map<std::string, std::string>{{"dither", "0"}}) {
    module_.set_repeat_count(-1);
  }

  void Apply(const MusicSettings& s) override {
    module_.set_render_param(openmpt::module::RENDER_MASTERGAIN_MILLIBEL,
                             VolumeMillibel(s.volumePercent));
    module_.set_render_param(openmpt::module::RENDER_STEREOSEPARATION_PERCENT, s.separationPercent);
    module_.set_render_param(openmpt::module::RENDER_INTERPOLATIONFILTER_LENGTH, s.filterTaps);
    module_.set_render_param(openmpt::module::RENDER_VOLUMERAMPING_STRENGTH, s.ramping);
    module_.ctl_set_boolean("render.resampler.emulate_amiga", s.amiga);
  }

  void Seek(double seconds) override {
    const double length = module_.get_duration_seconds();
    module_.set_position_seconds(length > 0 ? std::fmod(seconds, length) : 0);
  }

  size_t Read(uint32_t rate, size_t frames, int16_t* out) override {
    return module_.read_interleaved_stereo(static_cast<int32_t>(rate), frames, out);
  }

 private:
  DiscardBuffer discard_;
  std::ostream log_{&discard_};  // outlives module_, which keeps writing to it
  openmpt::module module_;
};

}  // namespace

std::unique_ptr<ModuleDecoder> DecodeModule(const std::vector<uint8_t>& data,
                                            const MusicSettings& settings) {
  try {
    auto d = std::make_unique<OpenmptDecoder>(data);
    d->Apply(settings);
    return d;
  } catch (const std::exception&) {
    return nullptr;
  }
}

void PrepareModuleDecoder() {
  // Four channels, no samples, one pattern of empty rows: the smallest module there is.
  std::vector<uint8_t> silence(1084 + 64 * 4 * 4, 0);
  silence[950] = 1;  // the song: one position, pattern 0
  std::memcpy(&silence[1080], "M.K.", 4);
  if (auto d = DecodeModule(silence, MusicSettings{})) {
    int16_t frames[2 * 64];
    d->Read(48000, 64, frames);
  }
}

bool LooksLikeModule(const std::vector<uint8_t>& data) {
  return openmpt::probe_file_header(openmpt::probe_file_header_flags_default2, data.data(),
                                    data.size()) == openmpt::probe_file_header_result_success;
}

}  // namespace pc
