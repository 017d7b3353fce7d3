#include "host/headless/wav_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace host::headless {
namespace {

constexpr uint32_t kHeaderBytes = 44;
constexpr uint32_t kFrameBytes = 4;  // two channels of 16 bits
// The RIFF size field counts everything after its own 8 bytes in 32 bits.
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Header(uint8_t* h, uint32_t rate, uint32_t dataBytes) {
  std::memcpy(h, "RIFF", 4);
  Put32(h + 4, kHeaderBytes - 8 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);  // the format chunk's size
  Put16(h + 20, 1);   // PCM
  Put16(h + 22, 2);   // channels
  Put32(h + 24, rate);
  Put32(h + 28, rate * kFrameBytes);
  Put16(h + 32, kFrameBytes);
  Put16(h + 34, 16);  // bits a sample
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, dataBytes);
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, uint32_t rate)
    : out_(std::make_unique<util::AtomicFile>(path)), file_(out_->File()), rate_(rate) {
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  uint8_t h[kHeaderBytes];
  Header(h, rate_, 0);
  ok_ = std::fwrite(h, 1, sizeof h, file_) == sizeof h;
}

WavWriter::~WavWriter() = default;

void WavWriter::Append(const int16_t* samples, size_t frames) {
  if (!file_ || frames == 0) return;
  if ((frames_ + frames) * kFrameBytes > kMaxDataBytes) {
    tooLong_ = true;
    return;
  }
  std::vector<uint8_t> bytes(frames * kFrameBytes);
  for (size_t i = 0; i < frames * 2; ++i) Put16(&bytes[i * 2], static_cast<uint16_t>(samples[i]));
  ok_ = std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() && ok_;
  frames_ += frames;
}

void WavWriter::Finish() {
  if (!file_) return;
  uint8_t h[kHeaderBytes];
  Header(h, rate_, static_cast<uint32_t>(frames_ * kFrameBytes));
  bool ok =
      ok_ && std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h;
  file_ = nullptr;
  std::unique_ptr<util::AtomicFile> out = std::move(out_);
  if (tooLong_)
    throw std::runtime_error(out->Target().string() + ": the sound is too long for a WAV file");
  if (!ok) throw std::runtime_error(out->Target().string() + ": cannot write the file");
  // Whole under its name or not there, as the run's frames are; not waited onto the disk, as
  // they are not either: running again makes it again.
  out->Commit(false);
}

}  // namespace host::headless
