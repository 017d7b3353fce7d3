#pragma once
// The raw pictures of an issue ("logo.raw", "dol.raw", "szp.raw", "dzial.raw"): one byte a
// pixel, rows top down, the low four bits the colour; and their editable form, PNG.
//
// A PNG source is either a palette PNG, whose indices are the colours (0..15; its palette is
// not looked at), or a true-colour or grey PNG whose every colour is one of the 16:
// a colour matches entry i when its channels, scaled to 6 bits, equal the entry's values (the
// lowest such entry wins; alpha is ignored). The reverse writes palette PNGs with the issue's
// palette, so that a picture comes back index for index.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/convert.h"
#include "authoring/palette.h"
#include "util/png.h"

namespace authoring {

// `count` pictures of width × height, one after the other in the entry.
struct PictureShape {
  int width = 0;
  int height = 0;
  int count = 1;
  size_t Bytes() const { return static_cast<size_t>(width) * height * count; }
};

// The shape the reader expects of a picture entry, by its name (any case): logo.raw 640×28,
// dol.raw 640×100, szp.raw 320×221, dzial.raw six of 320×50.
std::optional<PictureShape> PictureShapeFor(std::string_view entryName);

struct PictureSource {
  std::string name;  // for messages
  util::PngImage image;
};

// The entry's bytes from either one PNG of width × (height · count), the pictures stacked top
// to bottom, or `count` PNGs of width × height in order. `palette` is needed only for sources
// that are not palette PNGs. Throws std::runtime_error naming the file: a size that does not
// fit (with the size found and the size expected), an index above 15, a colour not in the
// palette (with the pixel and the colour).
std::vector<uint8_t> PictureFromPngs(std::span<const PictureSource> sources,
                                     const PictureShape& shape, const Palette16* palette);

// Whether `raw` has the shape's size and only bytes 0..15, so that a PNG holds it exactly.
bool IsPlainPicture(std::span<const uint8_t> raw, const PictureShape& shape);
// A palette PNG of width × (height · count), the pictures stacked. `raw` must be plain.
std::vector<uint8_t> PictureToPng(std::span<const uint8_t> raw, const PictureShape& shape,
                                  const Palette16& palette);

// Converter "picture": PNG -> raw picture. The shape comes from the options "width",
// "height" and "count" (default 1) or else from the entry's name. The source is one PNG, or a
// folder whose PNG files, in name order, are the `count` pictures. Option "palette" names the
// issue's palette (text, PNG or 48-byte .pal) for sources that are not palette PNGs.
std::vector<uint8_t> ConvertPicture(const std::filesystem::path& source,
                                    const ConvertOptions& options);

}  // namespace authoring
