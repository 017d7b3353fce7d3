#pragma once
// PNG files in and out: frames and snapshots as 8-bit RGB, pictures for the converters in
// whatever form a drawing program saved them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace util {

// A PNG that cannot be read or written. The message begins with the file's name.
class PngError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using Rgb = std::array<uint8_t, 3>;

// A decoded picture. Palette and grey pictures come back as indices with a palette (a grey
// picture's palette holds its grey levels, so a 1-bit grey picture has indices 0 and 1 and the
// palette black and white); true-colour pictures as RGB. 16-bit samples keep their high byte.
struct PngImage {
  enum class Kind { Indexed, Rgb };
  enum class Source { Palette, Grey, GreyAlpha, Rgb, RgbAlpha };

  int width = 0;
  int height = 0;
  Kind kind = Kind::Rgb;
  Source source = Source::Rgb;
  int bitDepth = 8;             // bits a sample in the file: 1, 2, 4, 8 or 16
  std::vector<uint8_t> pixels;  // Indexed: one index a pixel; Rgb: 3 bytes a pixel; rows top down
  std::vector<Rgb> palette;     // Indexed only: as many entries as the file has (grey: 2^depth)
  std::vector<uint8_t> paletteAlpha;  // Indexed only: per entry (from tRNS); empty when opaque
  std::vector<uint8_t> alpha;         // one byte a pixel when the file has an alpha channel or a
                                      // transparent true colour; empty otherwise

  // The colour of pixel (x, y), whatever the kind.
  Rgb At(int x, int y) const;
};

// Largest picture accepted, in either direction and in pixels; nothing this system reads or
// writes comes close, and a hostile header cannot make the reader reserve much memory.
inline constexpr int kPngMaxSide = 8192;
inline constexpr int64_t kPngMaxPixels = int64_t{1} << 24;
// Such a picture stored uncompressed at 16 bits a channel with alpha, and room for its chunks.
inline constexpr uint64_t kPngMaxFileBytes = uint64_t{256} << 20;

// Writes `rgb` (width * height * 3 bytes, rows top down) as an 8-bit RGB PNG: a picture of the
// screen (a frame, a snapshot). The file appears complete or not at all: it is written beside
// the target and renamed over it, without waiting for the disk.
void WritePngRgb(const std::filesystem::path& path, int width, int height,
                 std::span<const uint8_t> rgb);
// Writes an 8-bit palette PNG: one index a pixel, up to 256 palette entries.
void WritePngIndexed(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> indices, std::span<const Rgb> palette);

// Encodes to memory (what the writers above put in the file).
std::vector<uint8_t> EncodePngRgb(int width, int height, std::span<const uint8_t> rgb);
std::vector<uint8_t> EncodePngIndexed(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb> palette);

// Reads any PNG: palette at 1, 2, 4 or 8 bits, grey at 1 to 16, grey with alpha, RGB, RGBA,
// interlaced or not. Throws PngError naming the file.
PngImage ReadPng(const std::filesystem::path& path);
// The same from bytes in memory; `name` is used in messages.
PngImage DecodePng(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace util
