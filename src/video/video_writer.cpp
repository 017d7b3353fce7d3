/*
 * Checks a request for a film, loads the encoder module and passes frames and sound on to it. The
 * format, scale and rate are checked before anything is loaded or a file is made. The encoder
 * writes to the temporary path, and Finish puts the file in place; it also destroys the encoder,
 * so no frame or sound may follow it.
 */
#include "video/video_writer.h"

#include <dlfcn.h>

#include <cctype>
#include <stdexcept>

#include "util/atomic_file.h"
#include "video/encoder.h"

namespace video {
namespace fs = std::filesystem;
namespace {

// Loaded once and kept: its libraries may hold threads and exit handlers.
OpenEncoderFn LoadEncoder(std::string& error) {
  // These keep the outcome of the first attempt, a failure too: later calls give the same message
  // without trying again.
  static OpenEncoderFn open = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    std::error_code ec;
    // The module is sought from the executable's real place, so the current folder does not
    // matter.
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    fs::path module = (self.parent_path() / kModulePath).lexically_normal();
    if (void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL)) {
      open = reinterpret_cast<OpenEncoderFn>(dlsym(handle, kOpenEncoderSymbol));
      if (!open) failure = module.string() + ": not lumo's video encoder";
    } else {
      const char* why = dlerror();
      failure = why ? why : module.string() + ": cannot load";
    }
  }
  error = failure;
  return open;
}

}  // namespace

std::optional<Format> FormatFor(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ext == ".mkv") return Format::Mkv;
  if (ext == ".mp4") return Format::Mp4;
  if (ext == ".webm") return Format::Webm;
  return std::nullopt;
}

int DefaultScale(Format format) { return format == Format::Mkv ? 1 : 2; }

VideoWriter::VideoWriter(const fs::path& target, Settings settings) : target_(target) {
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(target.string() + ": " + what);
  };
  std::optional<Format> format = FormatFor(target);
  if (!format) fail("a film is .mkv, .mp4 or .webm");
  if (settings.scale == 0) settings.scale = DefaultScale(*format);
  if (settings.scale < 1 || settings.scale > kMaxScale) {
    fail("the scale must be 1 to " + std::to_string(kMaxScale));
  }
  if (settings.rateNum <= 0 || settings.rateDen <= 0) fail("no frame rate");
  std::string error;
  OpenEncoderFn open = LoadEncoder(error);
  if (!open) fail("no video encoder: " + error);
  file_ = std::make_unique<util::AtomicFile>(target);
  // The scale passed on is settled by now, from 1 to kMaxScale, with 0 already replaced.
  encoder_.reset(open(target, file_->TempPath(), *format, settings));
}

VideoWriter::~VideoWriter() = default;

void VideoWriter::AddFrame(const pc::Frame& frame) {
  encoder_->AddFrame(frame);
  ++frames_;
}

void VideoWriter::AddAudio(const int16_t* samples, size_t frames) {
  // An empty call stops here, as the encoder would take a null pointer with no samples for the end
  // of the sound and flush its resampler.
  if (frames) encoder_->AddAudio(samples, frames);
}

void VideoWriter::Finish() {
  encoder_->Finish();
  encoder_.reset();
  // Reached only if the encoder completed and closed the file without throwing.
  file_->Commit();
}

}  // namespace video
