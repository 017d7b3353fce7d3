#include "authoring/pictures.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "util/input_file.h"

namespace authoring {
namespace {

namespace fs = std::filesystem;

std::string Size(int width, int height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

std::string Pixel(int x, int y) {
  return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

std::string HexColour(const util::Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

std::string Expected(const PictureShape& shape) {
  if (shape.count == 1) return Size(shape.width, shape.height);
  return Size(shape.width, shape.height * shape.count) + " (" + std::to_string(shape.count) +
         " pictures of " + Size(shape.width, shape.height) + " stacked), or " +
         std::to_string(shape.count) + " PNGs of " + Size(shape.width, shape.height);
}

// The issue's colour nearest to `c`, for a message about a colour it lacks.
std::string Nearest(const Palette16& palette, const util::Rgb& c) {
  int best = 0;
  long bestDistance = -1;
  for (int i = 0; i < kPaletteColours; ++i) {
    const util::Rgb p = PaletteColour(palette, i);
    long d = 0;
    for (int k = 0; k < 3; ++k) d += long{p[k] - c[k]} * (p[k] - c[k]);
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return "the nearest is colour " + std::to_string(best) + ", " +
         HexColour(PaletteColour(palette, best));
}

// The issue colour showing `c`: `preferred` when it shows it (a palette PNG's own index, so
// that two entries of the same colour keep apart), else the lowest entry that does.
std::optional<uint8_t> Match(const Palette16& palette, const util::Rgb& c, int preferred) {
  const std::array<uint8_t, 3> six = {Scale8To6(c[0]), Scale8To6(c[1]), Scale8To6(c[2])};
  auto shows = [&](int i) { return std::equal(six.begin(), six.end(), palette.begin() + 3 * i); };
  if (preferred >= 0 && preferred < kPaletteColours && shows(preferred))
    return static_cast<uint8_t>(preferred);
  for (int i = 0; i < kPaletteColours; ++i)
    if (shows(i)) return static_cast<uint8_t>(i);
  return std::nullopt;
}

[[noreturn]] void Lacks(const PictureSource& source, const Palette16& palette, const util::Rgb& c,
                        int x, int y) {
  throw std::runtime_error(source.name + ": colour " + HexColour(c) + " (first at " +
                           Pixel(x, y) + ") is none of the issue's 16 colours; " +
                           Nearest(palette, c));
}

// Appends the issue's colour of every pixel of `source` to `out`: whatever form the PNG has,
// a pixel is the colour it shows.
void AppendIndices(const PictureSource& source, const Palette16* palette,
                   std::vector<uint8_t>& out) {
  const util::PngImage& image = source.image;
  if (!palette)
    throw std::runtime_error(source.name +
                             ": its colours need the issue's palette to be matched against (an "
                             "\"ega.pal\" entry in the manifest, or option \"palette\")");
  if (image.kind == util::PngImage::Kind::Indexed) {
    // Each palette entry the picture uses, looked up once.
    std::vector<int> colourOf(image.palette.size(), -1);
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t index = image.pixels[static_cast<size_t>(y) * image.width + x];
        if (index >= colourOf.size())
          throw std::runtime_error(source.name + ": " + Pixel(x, y) + " has palette index " +
                                   std::to_string(index) + ", past the end of its palette");
        if (colourOf[index] < 0) {
          const int preferred = image.source == util::PngImage::Source::Palette ? index : -1;
          std::optional<uint8_t> m = Match(*palette, image.palette[index], preferred);
          if (!m) Lacks(source, *palette, image.palette[index], x, y);
          colourOf[index] = *m;
        }
        out.push_back(static_cast<uint8_t>(colourOf[index]));
      }
    }
    return;
  }
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const util::Rgb c = image.At(x, y);
      std::optional<uint8_t> m = Match(*palette, c, -1);
      if (!m) Lacks(source, *palette, c, x, y);
      out.push_back(*m);
    }
  }
}

bool IsPng(const fs::path& p) {
  std::string ext = p.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

}  // namespace

std::optional<PictureShape> PictureShapeFor(std::string_view entryName) {
  std::string name(entryName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (name == "logo.raw") return PictureShape{640, 28, 1};
  if (name == "dol.raw") return PictureShape{640, 100, 1};
  if (name == "szp.raw") return PictureShape{320, 221, 1};
  if (name == "dzial.raw") return PictureShape{320, 50, 6};
  return std::nullopt;
}

std::vector<uint8_t> PictureFromPngs(std::span<const PictureSource> sources,
                                     const PictureShape& shape, const Palette16* palette) {
  if (sources.empty()) throw std::runtime_error("a picture needs at least one PNG");
  std::vector<uint8_t> out;
  out.reserve(shape.Bytes());
  const bool stacked = sources.size() == 1;
  if (!stacked && sources.size() != static_cast<size_t>(shape.count))
    throw std::runtime_error(sources[0].name + " and the others: " +
                             std::to_string(sources.size()) + " PNGs; expected " + Expected(shape));
  const int height = stacked ? shape.height * shape.count : shape.height;
  for (const PictureSource& s : sources) {
    if (s.image.width != shape.width || s.image.height != height)
      throw std::runtime_error(s.name + ": the picture is " + Size(s.image.width, s.image.height) +
                               "; expected " +
                               (stacked ? Expected(shape) : Size(shape.width, height)));
    AppendIndices(s, palette, out);
  }
  return out;
}

bool IsPlainPicture(std::span<const uint8_t> raw, const PictureShape& shape) {
  return raw.size() == shape.Bytes() &&
         std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b < kPaletteColours; });
}

std::vector<uint8_t> PictureToPng(std::span<const uint8_t> raw, const PictureShape& shape,
                                  const Palette16& palette) {
  if (!IsPlainPicture(raw, shape))
    throw std::runtime_error("the picture is not " + std::to_string(shape.Bytes()) +
                             " bytes of colours 0..15");
  std::array<util::Rgb, kPaletteColours> colours;
  for (int i = 0; i < kPaletteColours; ++i) colours[i] = PaletteColour(palette, i);
  return util::EncodePngIndexed(shape.width, shape.height * shape.count, raw, colours);
}

std::vector<uint8_t> ConvertPicture(const fs::path& source, const ConvertOptions& options) {
  PictureShape shape;
  if (options.Has("width") || options.Has("height") || options.Has("count")) {
    const int64_t width = options.Int("width", 0), height = options.Int("height", 0),
                  count = options.Int("count", 1);
    if (width <= 0 || height <= 0 || count <= 0 || width > util::kPngMaxSide ||
        height > util::kPngMaxSide || count > util::kPngMaxSide ||
        height * count > util::kPngMaxSide)
      throw std::runtime_error(source.string() + ": options width and height (and count) " +
                               "must be given, positive, and within " +
                               std::to_string(util::kPngMaxSide) + " pixels");
    shape = {static_cast<int>(width), static_cast<int>(height), static_cast<int>(count)};
  } else if (std::optional<PictureShape> known = PictureShapeFor(options.entryName)) {
    shape = *known;
  } else {
    throw std::runtime_error(source.string() + ": entry \"" + options.entryName +
                             "\" is no picture of known size; give options width and height");
  }

  std::optional<Palette16> palette = options.issuePalette;
  if (options.Has("palette")) palette = ReadPaletteSource(options.Path("palette"));

  std::vector<PictureSource> sources;
  if (fs::is_directory(source)) {
    util::NoteFolderListed(source);  // a picture added to it changes the build
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(source))
      if (e.is_regular_file() && IsPng(e.path())) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error(source.string() + ": a folder with no PNG files");
    for (const fs::path& f : files) sources.push_back({f.string(), util::ReadPng(f)});
  } else {
    sources.push_back({source.string(), util::ReadPng(source)});
  }
  return PictureFromPngs(sources, shape, palette ? &*palette : nullptr);
}

}  // namespace authoring
