/*
 * Checks PNG reading and writing from both sides. Pictures from the project's writers are read
 * back and compared with their input, while Encode drives libpng directly to turn a RawPng into
 * files of further colour types and depths for the decoder. Both ways end in a PngImage, whose
 * pixels, palette and alpha are compared with the input or with values worked out by hand. Failing
 * calls go through ExpectPngError, which wants a PngError that starts with the file's name. The
 * tests share no state, and those that touch the disk use a TempDir of their own.
 */
#include "util/png.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/support.h"

namespace {

using testing_support::TempDir;
using util::PngImage;
using util::Rgb;

// A PNG of any colour type and depth, from rows already packed as the file stores them: the
// pictures drawing programs save, which the writers of this project never make.
struct RawPng {
  int width = 5, height = 3;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // One entry per picture line, each holding width * channels * bitDepth bits rounded up to whole
  // bytes. Encode does not check this, and libpng reads as many bytes as the header implies, so a
  // short row would be read past its end.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<png_color> palette;
  // May be shorter than the palette; PNG treats the entries without a value as opaque.
  std::vector<uint8_t> paletteAlpha;
  std::optional<png_color_16> transparent;  // tRNS for grey and RGB
};

// libpng requires that an error handler does not return. Ending the process meets that without
// setjmp, and an error here means a wrongly built test picture, not a decoder fault.
void Abort(png_structp, png_const_charp message) {
  std::fprintf(stderr, "test PNG encoder: %s\n", message);
  std::abort();
}

void Append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}

// Builds the file in memory: Append receives the vector through libpng's io pointer. The header,
// palette and transparency must be set before png_write_info, which writes them out ahead of the
// pixels.
std::vector<uint8_t> Encode(const RawPng& r) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Abort, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, Append, nullptr);
  png_set_IHDR(png, info, r.width, r.height, r.bitDepth, r.colourType,
               r.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!r.palette.empty())
    png_set_PLTE(png, info, r.palette.data(), static_cast<int>(r.palette.size()));
  if (!r.paletteAlpha.empty()) {
    png_set_tRNS(png, info, r.paletteAlpha.data(), static_cast<int>(r.paletteAlpha.size()),
                 nullptr);
  }
  // Grey and RGB pictures name one transparent colour instead of a list of alpha values, so the
  // array arguments stay empty.
  if (r.transparent) png_set_tRNS(png, info, nullptr, 0, &*r.transparent);
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  // libpng takes non-const row pointers, though it does not change the rows when writing.
  // png_write_image also runs the passes of an interlaced picture itself, so the rows are given
  // whole either way.
  for (const auto& row : r.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Keeps the low byte of i * step: Range(5, 100) gives 0, 100, 200, 44, 144.
std::vector<uint8_t> Range(size_t n, int step = 1) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * step);
  return v;
}

TEST(PngTest, RgbRoundTripIsExactAndAtomic) {
  TempDir dir;
  const int w = 7, h = 4;
  // 84 bytes in steps of 37. As 37 is odd, no value repeats within 256 bytes, so swapped channels
  // or pixels cannot go unnoticed.
  std::vector<uint8_t> rgb = Range(w * h * 3, 37);
  auto path = dir / "frame.png";
  testing_support::WriteText(path, "old contents");
  util::WritePngRgb(path, w, h, rgb);
  PngImage image = util::ReadPng(path);
  EXPECT_EQ(image.kind, PngImage::Kind::Rgb);
  EXPECT_EQ(image.source, PngImage::Source::Rgb);
  EXPECT_EQ(image.bitDepth, 8);
  EXPECT_EQ(image.width, w);
  EXPECT_EQ(image.height, h);
  EXPECT_EQ(image.pixels, rgb);
  EXPECT_TRUE(image.alpha.empty());
  EXPECT_EQ(image.At(1, 0), (Rgb{rgb[3], rgb[4], rgb[5]}));
  EXPECT_FALSE(std::filesystem::exists(dir / "frame.png.tmp"));
}

TEST(PngTest, IndexedRoundTrip) {
  TempDir dir;
  std::vector<Rgb> palette{{0, 0, 0}, {255, 0, 0}, {1, 2, 3}};
  std::vector<uint8_t> indices{0, 1, 2, 2, 1, 0};
  util::WritePngIndexed(dir / "p.png", 3, 2, indices, palette);
  PngImage image = util::ReadPng(dir / "p.png");
  EXPECT_EQ(image.kind, PngImage::Kind::Indexed);
  EXPECT_EQ(image.source, PngImage::Source::Palette);
  EXPECT_EQ(image.pixels, indices);
  EXPECT_EQ(image.palette, palette);
  EXPECT_TRUE(image.paletteAlpha.empty());
  // At looks the index up in the palette: pixel (2, 0) holds index 2, which is the colour 1, 2, 3.
  EXPECT_EQ(image.At(2, 0), (Rgb{1, 2, 3}));
}

// The encoder lays the rows out and deflates them itself: whatever the size, and whether the
// pixels come in runs or as noise that does not compress at all, libpng reads back what went in.
TEST(PngTest, EncodedPicturesDecodeToTheirPixels) {
  struct Case {
    const char* what;
    int width, height;
    bool noise;
  };
  const Case cases[] = {
      {"1x1", 1, 1, false},         {"1x1 noise", 1, 1, true},
      {"odd width", 13, 5, false},  {"one column of noise", 1, 9, true},
      {"a frame", 640, 350, false}, {"a frame of noise", 640, 350, true},
  };
  // The fixed seed gives the same noise on every run, so a failure can be repeated.
  std::minstd_rand rng(7);
  // All 256 entries are filled, so any random byte is a valid index. Blue is 255 - i, which makes
  // the entries differ in two channels.
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), 3, static_cast<uint8_t>(~i)};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> rgb, indices;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // Runs of a few colours, as a page of text has, or every byte at random.
        const auto colour = static_cast<uint8_t>(c.noise ? rng() : (x / 8 + y / 14) % 3 * 90);
        indices.push_back(colour);
        // Without noise the channels are colour, colour + 1 and colour + 2. The colours are 0, 90
        // and 180, so the sum stays within a byte.
        for (int i = 0; i < 3; ++i)
          rgb.push_back(c.noise ? static_cast<uint8_t>(rng()) : colour + i);
      }
    }
    PngImage image = util::DecodePng(util::EncodePngRgb(c.width, c.height, rgb), "rgb");
    EXPECT_EQ(image.source, PngImage::Source::Rgb);
    EXPECT_EQ(image.bitDepth, 8);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_TRUE(image.pixels == rgb);
    image = util::DecodePng(util::EncodePngIndexed(c.width, c.height, indices, palette), "indexed");
    EXPECT_EQ(image.source, PngImage::Source::Palette);
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.palette, palette);
    EXPECT_TRUE(image.pixels == indices);
  }
}

TEST(PngTest, DecodesEveryKind) {
  struct Case {
    const char* what;
    RawPng png;
    PngImage::Kind kind;
    std::vector<uint8_t> pixels;  // first row
    std::vector<Rgb> palette;     // empty: not checked
    std::vector<uint8_t> paletteAlpha, alpha;
  };
  std::vector<png_color> pal4(4);
  for (int i = 0; i < 4; ++i) pal4[i] = {static_cast<uint8_t>(i * 10), 7, 9};
  std::vector<png_color> pal16(16, png_color{1, 1, 1});
  std::vector<png_color> pal256(256, png_color{2, 2, 2});
  auto rows = [](std::vector<uint8_t> row) { return std::vector<std::vector<uint8_t>>(3, row); };

  std::vector<Case> cases;
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_PALETTE;
    p.bitDepth = 1;
    p.palette = {{0, 0, 0}, {9, 8, 7}};
    // One bit a pixel from the top: 1, 0, 1, 1, 0. The last three bits are padding and must not
    // turn into pixels.
    p.rows = rows({0b10110000});
    cases.push_back({"palette 1-bit",
                     p,
                     PngImage::Kind::Indexed,
                     {1, 0, 1, 1, 0},
                     {{0, 0, 0}, {9, 8, 7}},
                     {},
                     {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_PALETTE;
    p.bitDepth = 2;
    p.palette = pal4;
    // Two alpha values for four colours: the decoder is expected to fill the list up with 255.
    p.paletteAlpha = {0, 128};
    // Two bits a pixel: the first byte gives 0, 1, 2, 3 and the top of the second gives 2.
    p.rows = rows({0b00011011, 0b10000000});
    cases.push_back({"palette 2-bit with tRNS",
                     p,
                     PngImage::Kind::Indexed,
                     {0, 1, 2, 3, 2},
                     {{0, 7, 9}, {10, 7, 9}, {20, 7, 9}, {30, 7, 9}},
                     {0, 128, 255, 255},
                     {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_PALETTE;
    p.bitDepth = 4;
    p.palette = pal16;
    p.rows = rows({0x0F, 0x3C, 0x50});
    cases.push_back({"palette 4-bit", p, PngImage::Kind::Indexed, {0, 15, 3, 12, 5}, {}, {}, {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_PALETTE;
    p.palette = pal256;
    p.rows = rows({0, 255, 128, 1, 2});
    cases.push_back({"palette 8-bit", p, PngImage::Kind::Indexed, {0, 255, 128, 1, 2}, {}, {}, {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_GRAY;
    p.bitDepth = 1;
    p.rows = rows({0b01001000});
    cases.push_back({"grey 1-bit",
                     p,
                     PngImage::Kind::Indexed,
                     {0, 1, 0, 0, 1},
                     {{0, 0, 0}, {255, 255, 255}},
                     {},
                     {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_GRAY;
    p.bitDepth = 4;
    // The last field is the grey level, here 15 of 0 to 15. Grey pictures decode to indices, so
    // the transparent level shows up as entry 15 of a 16-entry palette alpha.
    p.transparent = png_color_16{0, 0, 0, 0, 15};
    p.rows = rows({0xF0, 0x1E, 0x20});
    std::vector<uint8_t> alpha(16, 255);
    alpha[15] = 0;
    cases.push_back(
        {"grey 4-bit with tRNS", p, PngImage::Kind::Indexed, {15, 0, 1, 14, 2}, {}, alpha, {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_GRAY;
    p.bitDepth = 16;
    // The high byte of each sample is kept: 0x1234 becomes 0x12 and 0x0001 becomes 0.
    p.rows = rows({0x12, 0x34, 0xFF, 0xFF, 0, 1, 0x80, 0, 0x7F, 0xFF});  // big-endian samples
    cases.push_back(
        {"grey 16-bit", p, PngImage::Kind::Indexed, {0x12, 0xFF, 0, 0x80, 0x7F}, {}, {}, {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    p.rows = rows({10, 255, 20, 0, 30, 1, 40, 2, 50, 3});
    cases.push_back({"grey with alpha",
                     p,
                     PngImage::Kind::Indexed,
                     {10, 20, 30, 40, 50},
                     {},
                     {},
                     {255, 0, 1, 2, 3}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_RGB;
    p.bitDepth = 16;
    std::vector<uint8_t> row;
    for (int i = 0; i < 15; ++i) {
      row.push_back(static_cast<uint8_t>(i * 16));
      // A low byte that has to be dropped, not rounded: 0x00EE scaled to eight bits would round to
      // 1, but the expected value is 0.
      row.push_back(0xEE);
    }
    p.rows = rows(row);
    cases.push_back({"RGB 16-bit", p, PngImage::Kind::Rgb, Range(15, 16), {}, {}, {}});
  }
  {
    RawPng p;
    p.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    std::vector<uint8_t> row;
    for (int i = 0; i < 5; ++i) {
      for (int c = 0; c < 3; ++c) row.push_back(static_cast<uint8_t>(i * 3 + c));
      row.push_back(static_cast<uint8_t>(200 + i));
    }
    p.rows = rows(row);
    cases.push_back({"RGBA", p, PngImage::Kind::Rgb, Range(15), {}, {}, {200, 201, 202, 203, 204}});
  }
  {
    RawPng p;
    p.transparent = png_color_16{0, 3, 4, 5, 0};
    // Transparency needs all three channels to match: pixels 1 and 4 are exactly 3, 4, 5 and get
    // alpha 0, while pixel 2 differs by one in blue and stays 255.
    p.rows = rows({3, 4, 5, 3, 4, 6, 0, 0, 0, 3, 4, 5, 9, 9, 9});
    cases.push_back({"RGB with a transparent colour",
                     p,
                     PngImage::Kind::Rgb,
                     {3, 4, 5, 3, 4, 6, 0, 0, 0, 3, 4, 5, 9, 9, 9},
                     {},
                     {},
                     {0, 255, 255, 0, 255}});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PngImage image = util::DecodePng(Encode(c.png), c.what);
    EXPECT_EQ(image.kind, c.kind);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 3);
    // The depth reported is that of the file, although the decoded samples take one byte each,
    // whether the file packs them in one bit or in sixteen.
    EXPECT_EQ(image.bitDepth, c.png.bitDepth);
    size_t perPixel = c.kind == PngImage::Kind::Rgb ? 3 : 1;
    ASSERT_EQ(image.pixels.size(), 15 * perPixel);
    EXPECT_EQ(std::vector<uint8_t>(image.pixels.begin(), image.pixels.begin() + 5 * perPixel),
              c.pixels);
    if (!c.palette.empty()) {
      EXPECT_EQ(image.palette, c.palette);
    }
    EXPECT_EQ(image.paletteAlpha, c.paletteAlpha);
    // An empty expectation is a check of its own: a picture without alpha per pixel must not come
    // back with a list of 255s.
    if (c.alpha.empty()) {
      EXPECT_TRUE(image.alpha.empty());
    } else {
      ASSERT_EQ(image.alpha.size(), 15u);
      EXPECT_EQ(std::vector<uint8_t>(image.alpha.begin(), image.alpha.begin() + 5), c.alpha);
    }
  }
}

TEST(PngTest, InterlacedReadsLikePlain) {
  RawPng p;
  p.width = 11;
  p.height = 9;
  // The step grows with y, so the rows differ and a line put in the wrong place shows. 11 by 9 is
  // no multiple of 8, which leaves the interlace passes with incomplete blocks.
  for (int y = 0; y < p.height; ++y) p.rows.push_back(Range(p.width * 3, y + 3));
  PngImage plain = util::DecodePng(Encode(p), "plain");
  p.interlaced = true;
  PngImage interlaced = util::DecodePng(Encode(p), "interlaced");
  EXPECT_EQ(plain.pixels, interlaced.pixels);
  EXPECT_EQ(plain.pixels.size(), 11u * 9 * 3);
}

// Runs f and wants a PngError whose text begins with name (rfind at position 0) and contains says.
// An empty says accepts any wording. Other exception types are not caught here.
void ExpectPngError(const std::function<void()>& f, const std::string& name,
                    const std::string& says) {
  try {
    f();
    ADD_FAILURE() << "no error, expected: " << says;
  } catch (const util::PngError& e) {
    std::string what = e.what();
    EXPECT_EQ(what.rfind(name, 0), 0u) << what;
    EXPECT_NE(what.find(says), std::string::npos) << what;
  }
}

TEST(PngTest, ReadErrorsNameTheFile) {
  TempDir dir;
  ExpectPngError([&] { util::ReadPng(dir / "missing.png"); }, (dir / "missing.png").string(),
                 "cannot read");
  testing_support::WriteText(dir / "text.png", "hello, not a picture");
  ExpectPngError([&] { util::ReadPng(dir / "text.png"); }, (dir / "text.png").string(),
                 "not a PNG file");

  RawPng p;
  p.rows.assign(3, Range(15));
  std::vector<uint8_t> whole = Encode(p);
  std::vector<uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
  testing_support::WriteBytes(dir / "cut.png", cut);
  ExpectPngError([&] { util::ReadPng(dir / "cut.png"); }, (dir / "cut.png").string(), "");

  RawPng bad;
  bad.colourType = PNG_COLOR_TYPE_PALETTE;
  bad.bitDepth = 4;
  bad.palette = {{0, 0, 0}, {1, 1, 1}};
  // Four bits a pixel give the indices 0, 1, 2, 3, 0; with two colours in the palette, 2 and 3 are
  // out of range.
  bad.rows.assign(3, {0x01, 0x23, 0x00});
  ExpectPngError([&] { util::DecodePng(Encode(bad), "bad.png"); }, "bad.png", "beyond the palette");

  RawPng huge;
  // One pixel beyond the limit, with a height of 1, so that the width alone is at fault and the
  // picture stays small.
  huge.width = util::kPngMaxSide + 1;
  huge.height = 1;
  huge.rows.assign(1, std::vector<uint8_t>(huge.width * 3));
  ExpectPngError([&] { util::DecodePng(Encode(huge), "huge.png"); }, "huge.png", "");
}

TEST(PngTest, WriteErrorsLeaveNothing) {
  TempDir dir;
  // 12 bytes are right for 2 by 2, so the first call can fail for its missing folder alone. For 3
  // by 2 they are too few, as 18 are needed.
  std::vector<uint8_t> rgb(4 * 3);
  ExpectPngError([&] { util::WritePngRgb(dir / "no" / "such.png", 2, 2, rgb); },
                 (dir / "no" / "such.png").string(), "cannot create");
  ExpectPngError([&] { util::WritePngRgb(dir / "short.png", 3, 2, rgb); },
                 (dir / "short.png").string(), "bytes of pixels");
  ExpectPngError([&] { util::WritePngRgb(dir / "empty.png", 0, 2, {}); },
                 (dir / "empty.png").string(), "out of range");
  std::vector<Rgb> palette{{0, 0, 0}};
  std::vector<uint8_t> indices{0, 1};
  ExpectPngError([&] { util::WritePngIndexed(dir / "i.png", 2, 1, indices, palette); },
                 (dir / "i.png").string(), "beyond the palette");
  // Holds for temporary files as well: a refused write must leave no trace in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

}  // namespace
