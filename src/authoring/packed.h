#pragma once
// Packed title pictures: the 64768 bytes of a 320x200 256-colour screen and its palette,
// run-length packed. The packer writes one-byte-count runs only, as the pictures have
// them; the unpacker reads both kinds of run.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "authoring/convert.h"
#include "util/png.h"

namespace authoring {

inline constexpr int kTitleWidth = 320;
inline constexpr int kTitleHeight = 200;
inline constexpr size_t kTitlePixelBytes = 64000;
inline constexpr size_t kTitlePictureBytes = 64768;  // pixels, then 256 x red, green, blue
inline constexpr size_t kMaxPackedBytes = 65535;     // the reader takes the size as 16 bits

// Packs an unpacked picture (exactly 64768 bytes). Throws std::runtime_error on another size,
// or when the packed form would not fit the reader's 16-bit size.
std::vector<uint8_t> PackPicture(std::span<const uint8_t> picture);

// Unpacks an entry, both run kinds. Throws std::runtime_error unless the tokens are whole and
// produce exactly 64768 bytes.
std::vector<uint8_t> UnpackPicture(std::span<const uint8_t> packed);

// A 320x200 palette PNG (at most 256 colours) as an unpacked picture: its indices, and its
// palette scaled to 6 bits with rounding (entries the file lacks are black). Throws
// std::runtime_error naming the problem.
std::vector<uint8_t> PictureFromPng(const util::PngImage& png);
// An unpacked picture as a palette PNG image of 256 entries, 6-bit values widened to 8 bits.
// Throws std::runtime_error when a palette byte is above 63 (a PNG cannot carry it).
util::PngImage PictureToPng(std::span<const uint8_t> picture);

// The "packed" converter of `lumo-issue build`: a PNG file to a packed entry.
std::vector<uint8_t> ConvertPackedPicture(const std::filesystem::path& source,
                                          const ConvertOptions& options);
// The way back, for extracting: a packed entry to a PNG file.
void WritePackedPicturePng(std::span<const uint8_t> packed, const std::filesystem::path& path);

}  // namespace authoring
