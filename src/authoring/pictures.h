#pragma once
// The raw pictures of an issue ("logo.raw", "dol.raw", "szp.raw", "dzial.raw"): one byte a
// pixel, rows top down, the low four bits the colour; and their editable form, PNG.
//
// A PNG source may be of any kind; every pixel is the colour it shows, looked up in the issue's
// palette: a colour matches entry i when its channels, scaled to 6 bits, equal the entry's
// values (alpha is ignored). Where two entries hold the same colour, a palette PNG's own index
// wins when it is one of them, else the lowest. So a picture saved with its palette in another
// order (a paint program, a remap) keeps its colours, and the palette PNGs the reverse writes,
// with the palette in order, come back index for index.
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

// How a picture's pixels become the colours: by the colour each shows (exactly, or
// else the nearest, or dithered), or by a palette PNG's own indices; transparent pixels are
// refused unless a background colour stands for them.
enum class Remap { None, Nearest, Dither };
struct PictureMatch {
  Remap remap = Remap::None;
  bool byIndex = false;
  std::optional<uint8_t> background;
  size_t* moved = nullptr;  // when set, counts the pixels of colours off the palette
};

// The entry's bytes from either one PNG of width × (height · count), the pictures stacked top
// to bottom, or `count` PNGs of width × height in order, matched against `palette` (none: an
// error). Throws std::runtime_error naming the file: a size that does not fit (with the size
// found and the size expected), a colour not in the palette (with the colour, the pixel where
// it first occurs and the nearest colour of the palette).
std::vector<uint8_t> PictureFromPngs(std::span<const PictureSource> sources,
                                     const PictureShape& shape, const Palette16* palette,
                                     const PictureMatch& how = {});

// Whether `raw` has the shape's size and only bytes 0..15, so that a PNG holds it exactly.
bool IsPlainPicture(std::span<const uint8_t> raw, const PictureShape& shape);
// A palette PNG of width × (height · count), the pictures stacked. `raw` must be plain.
std::vector<uint8_t> PictureToPng(std::span<const uint8_t> raw, const PictureShape& shape,
                                  const Palette16& palette);

// Converter "picture": PNG -> raw picture. The shape comes from the options "width",
// "height" and "count" (default 1) or else from the entry's name. The source is one PNG, or a
// folder whose PNG files, in name order, are the `count` pictures. The colours are matched
// against the palette as the build makes it ("ega.pal", `options.issuePalette`), or the
// palette that option "palette" names (text, PNG or 48-byte .pal).
std::vector<uint8_t> ConvertPicture(const std::filesystem::path& source,
                                    const ConvertOptions& options);

}  // namespace authoring
