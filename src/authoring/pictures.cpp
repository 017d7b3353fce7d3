/*
 * Converts PNG images into raw pictures of one colour index a byte, and such pictures back into
 * indexed PNGs. ConvertPicture settles the shape, the palette, the list of PNGs and the matching
 * options, then hands them to PictureFromPngs, which checks the number and size of the images and
 * has AppendIndices add each one's pixels to a single output buffer. Every index written is 0 to
 * 15, the same rule IsPlainPicture tests before PictureToPng encodes anything. Problems are thrown
 * as std::runtime_error, so a caller gets a whole picture or none.
 */
#include "authoring/pictures.h"

#include <algorithm>
#include <cctype>
#include <cmath>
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

// Eight bytes hold '#', six hex digits and the closing zero exactly.
std::string HexColour(const util::Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

// For six pictures of 320x50 this reads "320x300 (6 pictures of 320x50 stacked), or 6 PNGs of
// 320x50"; a single picture has just its size.
std::string Expected(const PictureShape& shape) {
  if (shape.count == 1) return Size(shape.width, shape.height);
  return Size(shape.width, shape.height * shape.count) + " (" + std::to_string(shape.count) +
         " pictures of " + Size(shape.width, shape.height) + " stacked), or " +
         std::to_string(shape.count) + " PNGs of " + Size(shape.width, shape.height);
}

// The issue's colour nearest to `c`, for a message about a colour it lacks.
std::string Nearest(const Palette16& palette, const util::Rgb& c) {
  int best = 0;
  // A negative distance means nothing has been measured yet, so entry 0 is taken first; the strict
  // comparison below then keeps the lower index on a tie.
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
  // The comparison is made in 6 bits, so nearby 8-bit values can match the same entry: 128 and 130
  // both scale to 32 (31.6 and 32.1 before rounding).
  const std::array<uint8_t, 3> six = {Scale8To6(c[0]), Scale8To6(c[1]), Scale8To6(c[2])};
  auto shows = [&](int i) { return std::equal(six.begin(), six.end(), palette.begin() + 3 * i); };
  // The range check comes first because a palette PNG may have more than 16 entries; an index past
  // 15, or the -1 for no preference, falls through to the search.
  if (preferred >= 0 && preferred < kPaletteColours && shows(preferred))
    return static_cast<uint8_t>(preferred);
  for (int i = 0; i < kPaletteColours; ++i)
    if (shows(i)) return static_cast<uint8_t>(i);
  return std::nullopt;
}

[[noreturn]] void Lacks(const PictureSource& source, const Palette16& palette, const util::Rgb& c,
                        int x, int y) {
  throw std::runtime_error(source.name + ": colour " + HexColour(c) + " (first at " + Pixel(x, y) +
                           ") is none of the issue's 16 colours; " + Nearest(palette, c));
}

// OKLab, where distances follow what the eye sees: nearest colours and dithering's errors are
// measured there.
using Lab = std::array<float, 3>;

// Undoes the sRGB curve to get linear light, mixes the channels into three cone responses, takes
// their cube roots and mixes those into lightness and two colour axes. White gives 1, 1, 1 for the
// responses, hence a lightness of about 1 and axes near 0; black gives three zeros.
Lab ToLab(const util::Rgb& c) {
  float l[3];
  for (int k = 0; k < 3; ++k) {
    const float v = c[k] / 255.0f;
    l[k] = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
  }
  const float lm = std::cbrt(0.4122214708f * l[0] + 0.5363325363f * l[1] + 0.0514459929f * l[2]);
  const float mm = std::cbrt(0.2119034982f * l[0] + 0.6806995451f * l[1] + 0.1073969566f * l[2]);
  const float sm = std::cbrt(0.0883024619f * l[0] + 0.2817188376f * l[1] + 0.6299787005f * l[2]);
  return {0.2104542553f * lm + 0.7936177850f * mm - 0.0040720468f * sm,
          1.9779984951f * lm - 2.4285922050f * mm + 0.4505937099f * sm,
          0.0259040371f * lm + 0.7827717662f * mm - 0.8086757660f * sm};
}

// Squared distance is enough to rank the entries, so no root is taken. On a tie the lowest index
// wins, as in Nearest.
uint8_t NearestLab(const std::array<Lab, kPaletteColours>& colours, const Lab& c) {
  int best = 0;
  float bestDistance = -1;
  for (int i = 0; i < kPaletteColours; ++i) {
    float d = 0;
    for (int k = 0; k < 3; ++k) d += (colours[i][k] - c[k]) * (colours[i][k] - c[k]);
    if (bestDistance < 0 || d < bestDistance) best = i, bestDistance = d;
  }
  return static_cast<uint8_t>(best);
}

// Whether the pixel shows through: a transparent one has no colour to match.
bool Transparent(const util::PngImage& image, int x, int y) {
  const size_t at = static_cast<size_t>(y) * image.width + x;
  // Alpha stored per pixel decides alone when there is any. Everything below 255 counts, so a half
  // transparent pixel is treated like a fully clear one.
  if (!image.alpha.empty()) return image.alpha[at] < 255;
  if (image.kind == util::PngImage::Kind::Indexed && !image.paletteAlpha.empty()) {
    const uint8_t index = image.pixels[at];
    // The list of palette alphas may be shorter than the palette; an index past its end is opaque.
    return index < image.paletteAlpha.size() && image.paletteAlpha[index] < 255;
  }
  return false;
}

// Appends the issue's colour of every pixel of `source` to `out`: whatever form the PNG has,
// a pixel is the colour it shows (or, by `how`, its own index, or the colour nearest it).
void AppendIndices(const PictureSource& source, const Palette16* palette, const PictureMatch& how,
                   std::vector<uint8_t>& out) {
  const util::PngImage& image = source.image;
  // Only matching by index can do without a palette. Past this check a null `palette` implies
  // byIndex, whose branch returns before the palette is dereferenced.
  if (!palette && !how.byIndex)
    throw std::runtime_error(source.name +
                             ": its colours need the issue's palette to be matched against (an "
                             "\"ega.pal\" entry in the manifest, or option \"palette\")");
  // The whole image is searched before any pixel is placed, in both matching modes, so
  // transparency is reported ahead of a wrong colour or index.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x)
      if (!how.background && Transparent(image, x, y))
        throw std::runtime_error(source.name + ": " + Pixel(x, y) +
                                 " is transparent, and an issue's pictures have no transparency: "
                                 "flatten it onto a colour, or give option background = N (the "
                                 "issue's colour 0 to 15 it stands for)");
  auto clear = [&](int x, int y) { return how.background && Transparent(image, x, y); };
  if (how.byIndex) {
    // Both tests are needed: pixels may be held as indices although the PNG's source form was not
    // a palette, and such indices are not ones the file itself chose.
    if (image.kind != util::PngImage::Kind::Indexed ||
        image.source != util::PngImage::Source::Palette)
      throw std::runtime_error(source.name +
                               ": match = \"index\" takes a palette (indexed) PNG's own indices, "
                               "and this PNG has none; save it as indexed, or leave match out");
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t index = image.pixels[static_cast<size_t>(y) * image.width + x];
        // The background is tried before the range check, so a transparent pixel may have an index
        // above 15, as when a paint program keeps its clear colour in entry 255.
        if (clear(x, y)) {
          out.push_back(static_cast<uint8_t>(*how.background));
          continue;
        }
        if (index >= kPaletteColours)
          throw std::runtime_error(source.name + ": " + Pixel(x, y) + " has index " +
                                   std::to_string(index) +
                                   "; with match = \"index\" the indices are the issue's colours, "
                                   "0 to 15");
        out.push_back(index);
      }
    return;
  }
  // The palette is converted once here, since NearestLab compares against all 16 entries for each
  // pixel it places.
  std::array<Lab, kPaletteColours> labs;
  for (int i = 0; i < kPaletteColours; ++i) labs[i] = ToLab(PaletteColour(*palette, i));
  // Dithering's error, carried to the pixels not yet placed.
  std::vector<Lab> carried(
      how.remap == Remap::Dither ? static_cast<size_t>(image.width) * image.height : 0, Lab{});
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t at = static_cast<size_t>(y) * image.width + x;
      if (clear(x, y)) {
        out.push_back(static_cast<uint8_t>(*how.background));
        continue;
      }
      int preferred = -1;
      if (image.kind == util::PngImage::Kind::Indexed) {
        const uint8_t index = image.pixels[at];
        if (index >= image.palette.size())
          throw std::runtime_error(source.name + ": " + Pixel(x, y) + " has palette index " +
                                   std::to_string(index) + ", past the end of its palette");
        // Only a palette the file itself has gives a preference; otherwise the index says nothing
        // about which of two equal entries was meant.
        if (image.source == util::PngImage::Source::Palette) preferred = index;
      }
      const util::Rgb c = image.At(x, y);
      std::optional<uint8_t> m = Match(*palette, c, preferred);
      // An exact colour is placed directly unless dithering has brought error to this pixel. With
      // error waiting it goes through the search below, so even a pixel of a palette colour may
      // come out as another entry.
      if (m && (how.remap != Remap::Dither || carried[at] == Lab{})) {
        out.push_back(*m);
        continue;
      }
      // Without remapping, a matched pixel has already been placed above, so only a colour the
      // palette lacks gets here, and Lacks does not return.
      if (how.remap == Remap::None) Lacks(source, *palette, c, x, y);
      // Counts source colours off the palette, not changed results: an exact colour shifted only
      // by carried error is left out, and so are background pixels.
      if (!m && how.moved) ++*how.moved;
      Lab want = ToLab(c);
      if (how.remap == Remap::Nearest) {
        out.push_back(NearestLab(labs, want));
        continue;
      }
      for (int k = 0; k < 3; ++k) want[k] += carried[at][k];
      const uint8_t got = NearestLab(labs, want);
      out.push_back(got);
      Lab error;
      // The error is measured from the wanted colour with the carried part included, so what this
      // pixel cannot show is passed on in full.
      for (int k = 0; k < 3; ++k) error[k] = want[k] - labs[got][k];
      // Every target lies later in the scan, to the right or on the next row, so its error is
      // complete when its turn comes. No test for a negative row is needed as dy is 0 or 1. Shares
      // that fall outside the image are dropped, and those landing on a background pixel are never
      // read.
      auto carry = [&](int dx, int dy, float share) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || nx >= image.width || ny >= image.height) return;
        Lab& to = carried[static_cast<size_t>(ny) * image.width + nx];
        for (int k = 0; k < 3; ++k) to[k] += error[k] * share;
      };
      // These are the Floyd-Steinberg weights, 7 + 3 + 5 + 1 sixteenths, which sum to one. An
      // error of 0.16 in lightness sends 0.07 right, 0.03 down left, 0.05 down and 0.01 down
      // right.
      carry(1, 0, 7 / 16.0f);
      carry(-1, 1, 3 / 16.0f);
      carry(0, 1, 5 / 16.0f);
      carry(1, 1, 1 / 16.0f);
    }
  }
}

bool IsPng(const fs::path& p) {
  std::string ext = p.extension().string();
  // The lambda takes an unsigned char because std::tolower is undefined for negative values, which
  // a plain char may hold for letters outside ASCII.
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".png";
}

}  // namespace

// The match is on the whole name in lower case, so a name with a folder in front finds no shape.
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
                                     const PictureShape& shape, const Palette16* palette,
                                     const PictureMatch& how) {
  if (sources.empty()) throw std::runtime_error("a picture needs at least one PNG");
  std::vector<uint8_t> out;
  out.reserve(shape.Bytes());
  // A single source is always read as the full stack: for six pictures of 320x50, one PNG of
  // 320x50 is refused because 320x300 is expected. With a count of 1 the two readings are the
  // same.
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
    // Pictures land in the entry in the order of `sources`, so the caller's order is the order of
    // the stack.
    AppendIndices(s, palette, how, out);
  }
  return out;
}

bool IsPlainPicture(std::span<const uint8_t> raw, const PictureShape& shape) {
  return raw.size() == shape.Bytes() &&
         std::all_of(raw.begin(), raw.end(), [](uint8_t b) { return b < kPaletteColours; });
}

std::vector<uint8_t> PictureToPng(std::span<const uint8_t> raw, const PictureShape& shape,
                                  const Palette16& palette) {
  // The PNG gets just 16 palette entries, so a byte of 16 or more would point past them.
  if (!IsPlainPicture(raw, shape))
    throw std::runtime_error("the picture is not " + std::to_string(shape.Bytes()) +
                             " bytes of colours 0..15");
  std::array<util::Rgb, kPaletteColours> colours;
  for (int i = 0; i < kPaletteColours; ++i) colours[i] = PaletteColour(palette, i);
  return util::EncodePngIndexed(shape.width, shape.height * shape.count, raw, colours);
}

std::vector<uint8_t> ConvertPicture(const fs::path& source, const ConvertOptions& options) {
  PictureShape shape;
  // Any one of the three options turns the lookup by name off. Giving only count = 6 leaves width
  // and height at 0, which the check below refuses.
  if (options.Has("width") || options.Has("height") || options.Has("count")) {
    const int64_t width = options.Int("width", 0), height = options.Int("height", 0),
                  count = options.Int("count", 1);
    // Each value is bounded before height * count is worked out, and in 64 bits, so a huge option
    // cannot overflow the product or the casts to int below. The product is what a stacked PNG
    // must hold: 50 by 6 is 300 rows.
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
  // The option replaces the issue's palette. If neither is there, `palette` stays empty, which is
  // an error later unless matching is by index.
  if (options.Has("palette")) palette = ReadPaletteSource(options.Path("palette"));

  std::vector<PictureSource> sources;
  if (fs::is_directory(source)) {
    util::NoteFolderListed(source);  // a picture added to it changes the build
    std::vector<fs::path> files;
    for (const fs::directory_entry& e : fs::directory_iterator(source))
      if (e.is_regular_file() && IsPng(e.path())) files.push_back(e.path());
    // A directory is listed in no fixed order, so sorting makes the result repeatable. The order
    // is by characters, not numbers: "10.png" comes before "2.png", so numbered pictures need
    // leading zeros once they pass 9.
    std::sort(files.begin(), files.end());
    if (files.empty()) throw std::runtime_error(source.string() + ": a folder with no PNG files");
    for (const fs::path& f : files) sources.push_back({f.string(), util::ReadPng(f)});
  } else {
    sources.push_back({source.string(), util::ReadPng(source)});
  }
  PictureMatch how;
  const std::string remap = options.String("remap", "none"),
                    match = options.String("match", "colour");
  if (remap == "nearest")
    how.remap = Remap::Nearest;
  else if (remap == "dither")
    how.remap = Remap::Dither;
  else if (remap != "none")
    throw std::runtime_error("option remap is \"nearest\" or \"dither\", not \"" + remap + "\"");
  if (match != "colour" && match != "index")
    throw std::runtime_error("option match is \"colour\" or \"index\", not \"" + match + "\"");
  how.byIndex = match == "index";
  // Tested after both options are parsed, so a misspelt value is reported before the clash between
  // them.
  if (how.byIndex && how.remap != Remap::None)
    throw std::runtime_error(
        "match = \"index\" takes the indices as they are: it has nothing to "
        "remap; give one of the two");
  if (options.Has("background")) {
    const int64_t b = options.Int("background", 0);
    // The range is checked on the 64-bit value, before it is narrowed: 256 would otherwise become
    // colour 0.
    if (b < 0 || b >= kPaletteColours)
      throw std::runtime_error("option background is one of the issue's colours, 0 to 15, not " +
                               std::to_string(b));
    how.background = static_cast<uint8_t>(b);
  }
  // The counter lives here and `how` only points to it, so it must outlast the call to
  // PictureFromPngs. It adds up over all the sources, giving one warning for a whole folder.
  size_t moved = 0;
  how.moved = &moved;
  std::vector<uint8_t> raw = PictureFromPngs(sources, shape, palette ? &*palette : nullptr, how);
  // A count above zero means a remap was chosen, since without one the first such colour throws;
  // so the wording only has to tell dithering from nearest.
  if (moved && options.warnings)
    options.warnings->push_back(source.string() + ": " + std::to_string(moved) +
                                (moved == 1 ? " pixel" : " pixels") +
                                " of colours off the palette " +
                                (how.remap == Remap::Dither ? "dithered" : "moved to the nearest") +
                                " (remap = \"" + remap + "\")");
  return raw;
}

}  // namespace authoring
