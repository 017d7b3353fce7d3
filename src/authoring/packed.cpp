/*
 * Converts title pictures between three forms: a palette PNG, the plain 64768 bytes of pixels and
 * 6-bit palette, and the run-length packed entry. Building goes through PictureFromPng and
 * PackPicture, extracting through UnpackPicture and PictureToPng. The plain form links both ways,
 * and its exact size is checked wherever it is taken in or unpacked.
 */
#include "authoring/packed.h"

#include <stdexcept>
#include <string>

namespace authoring {
namespace {

// Followed by one count byte and the value to repeat.
constexpr uint8_t kShortRun = 0xFA;
// Followed by a two-byte count, low byte first, and the value.
constexpr uint8_t kLongRun = 0xF9;
constexpr size_t kMinRun = 4;  // shorter runs cost no more as plain bytes
constexpr size_t kMaxCount = 255;
constexpr int kPaletteEntries = 256;

// The two token bytes can only be produced by a run, whatever its length.
bool NeedsRun(uint8_t value) { return value == kShortRun || value == kLongRun; }

// Adding 127 rounds to the nearest step: 128 becomes 8191 / 255 = 32, and 255 becomes 63.
uint8_t SixBits(uint8_t v) { return static_cast<uint8_t>((v * 63 + 127) / 255); }
// Repeating the top two bits at the bottom makes 63 reach the full 255. SixBits turns each widened
// value back into the one it came from, so extracting and rebuilding keeps the palette.
uint8_t EightBits(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace

std::vector<uint8_t> PackPicture(std::span<const uint8_t> picture) {
  if (picture.size() != kTitlePictureBytes) {
    throw std::runtime_error("a title picture is " + std::to_string(kTitlePictureBytes) +
                             " bytes, not " + std::to_string(picture.size()));
  }
  std::vector<uint8_t> out;
  out.reserve(picture.size());
  // There is no step in the header: the body moves `i` past a whole run at a time.
  for (size_t i = 0; i < picture.size();) {
    const uint8_t value = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == value) ++run;
    i += run;
    // A run of 600 becomes two tokens of 255 here, and the remaining 90 are handled below.
    for (; run >= kMaxCount; run -= kMaxCount) {
      out.insert(out.end(), {kShortRun, static_cast<uint8_t>(kMaxCount), value});
    }
    // Needed for runs that are an exact multiple of 255: a token value would otherwise get a run
    // with count 0.
    if (run == 0) continue;
    // A single 0xFA is written as FA 01 FA, since as a plain byte it would be read as the start of
    // a run.
    if (run >= kMinRun || NeedsRun(value)) {
      out.insert(out.end(), {kShortRun, static_cast<uint8_t>(run), value});
    } else {
      out.insert(out.end(), run, value);
    }
  }
  // Packing can enlarge a picture: a lone token byte takes three bytes, and there are only 767
  // bytes to spare above the unpacked size.
  if (out.size() > kMaxPackedBytes) {
    throw std::runtime_error("the packed picture is " + std::to_string(out.size()) +
                             " bytes; the reader loads at most " + std::to_string(kMaxPackedBytes));
  }
  return out;
}

std::vector<uint8_t> UnpackPicture(std::span<const uint8_t> packed) {
  std::vector<uint8_t> out;
  out.reserve(kTitlePictureBytes);
  for (size_t i = 0; i < packed.size();) {
    const uint8_t first = packed[i++];
    size_t count = 1;
    uint8_t value = first;
    if (first == kShortRun || first == kLongRun) {
      const size_t countBytes = first == kShortRun ? 1 : 2;
      // What is left must hold the count and the value. The subtraction cannot wrap, because `i`
      // is at most the size after the step past the token.
      if (packed.size() - i < countBytes + 1) {
        throw std::runtime_error("the packed picture ends inside a run at byte " +
                                 std::to_string(i - 1));
      }
      count = packed[i];
      // The bytes F9 2C 01 05 give a count of 0x012C, so 300 fives.
      if (countBytes == 2) count |= static_cast<size_t>(packed[i + 1]) << 8;
      value = packed[i + countBytes];
      i += countBytes + 1;
    }
    // Tested before the insert, so output never grows past one picture, however many runs follow.
    if (out.size() + count > kTitlePictureBytes) {
      throw std::runtime_error("the packed picture unpacks to more than " +
                               std::to_string(kTitlePictureBytes) + " bytes");
    }
    out.insert(out.end(), count, value);
  }
  if (out.size() != kTitlePictureBytes) {
    throw std::runtime_error("the packed picture unpacks to " + std::to_string(out.size()) +
                             " bytes, not " + std::to_string(kTitlePictureBytes));
  }
  return out;
}

std::vector<uint8_t> PictureFromPng(const util::PngImage& png) {
  if (png.width != kTitleWidth || png.height != kTitleHeight) {
    throw std::runtime_error("a title picture is 320x200, not " + std::to_string(png.width) + "x" +
                             std::to_string(png.height));
  }
  if (png.kind != util::PngImage::Kind::Indexed || png.palette.size() > kPaletteEntries) {
    throw std::runtime_error("a title picture must be a palette PNG of at most 256 colours");
  }
  std::vector<uint8_t> picture(kTitlePictureBytes, 0);
  for (size_t i = 0; i < kTitlePixelBytes; ++i) {
    // An index past the palette's end would otherwise silently turn black, as missing entries stay
    // 0 in the picture.
    if (png.pixels[i] >= png.palette.size()) {
      throw std::runtime_error("pixel " + std::to_string(i % kTitleWidth) + "," +
                               std::to_string(i / kTitleWidth) +
                               " uses a colour the palette lacks");
    }
    picture[i] = png.pixels[i];
  }
  for (size_t e = 0; e < png.palette.size(); ++e) {
    for (int c = 0; c < 3; ++c) picture[kTitlePixelBytes + 3 * e + c] = SixBits(png.palette[e][c]);
  }
  return picture;
}

util::PngImage PictureToPng(std::span<const uint8_t> picture) {
  if (picture.size() != kTitlePictureBytes) {
    throw std::runtime_error("a title picture is " + std::to_string(kTitlePictureBytes) +
                             " bytes, not " + std::to_string(picture.size()));
  }
  util::PngImage png;
  png.width = kTitleWidth;
  png.height = kTitleHeight;
  png.kind = util::PngImage::Kind::Indexed;
  png.source = util::PngImage::Source::Palette;
  png.pixels.assign(picture.begin(), picture.begin() + kTitlePixelBytes);
  png.palette.resize(kPaletteEntries);
  for (int e = 0; e < kPaletteEntries; ++e) {
    for (int c = 0; c < 3; ++c) {
      const uint8_t v = picture[kTitlePixelBytes + 3 * e + c];
      // EightBits only has room for 6 bits: a larger value would lose its top bits in the shift.
      if (v > 63) {
        throw std::runtime_error("palette entry " + std::to_string(e) + " holds " +
                                 std::to_string(v) + ", more than 6 bits");
      }
      png.palette[e][c] = EightBits(v);
    }
  }
  return png;
}

std::vector<uint8_t> ConvertPackedPicture(const std::filesystem::path& source,
                                          const ConvertOptions& options) {
  (void)options;
  try {
    return PackPicture(PictureFromPng(util::ReadPng(source)));
  } catch (const util::PngError&) {
    throw;  // already names the file
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(source.string() + ": " + e.what());
  }
}

void WritePackedPicturePng(std::span<const uint8_t> packed, const std::filesystem::path& path) {
  // Both steps finish before the file is written, so a damaged entry throws without touching
  // `path`.
  const util::PngImage png = PictureToPng(UnpackPicture(packed));
  util::WritePngIndexed(path, png.width, png.height, png.pixels, png.palette);
}

}  // namespace authoring
