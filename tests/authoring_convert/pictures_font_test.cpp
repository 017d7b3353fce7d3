/*
 * Checks the converters that turn pictures, palettes and fonts into an issue's raw bytes, mostly
 * by making a known input, converting it and comparing bytes. Inputs come from fixed formulas and
 * go as PNG or text files into a temporary directory, then through ConvertSource under the
 * converter's name. Tests that need to set an image's fields or the matching rules directly call
 * PictureFromPngs, FontFromSheet or FontFromBdf instead. A raw picture holds one palette index, 0
 * to 15, per byte, and a raw font 16 bytes per glyph. Refusals are checked by looking for a
 * fragment of the exception's message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/convert.h"
#include "authoring/font.h"
#include "authoring/manifest.h"
#include "authoring/palette.h"
#include "authoring/pictures.h"
#include "support/support.h"
#include "util/png.h"

namespace authoring {
namespace {

using testing_support::ReadBytes;
using testing_support::TempDir;
using testing_support::WriteBytes;
using testing_support::WriteText;

// Sixteen different colours with channels of 6 bits, 0 to 63: entry 5 is 20, 41, 62, and entry 6
// is 24, 45, 2 after the wrap at 64. The first channel alone, 4 times the entry, tells the entries
// apart. The round trips rely on that, since a PNG's pixels are matched by colour.
Palette16 TestPalette() {
  Palette16 pal;
  for (size_t i = 0; i < pal.size(); ++i)
    pal[i] = static_cast<uint8_t>((i / 3 * 4 + i % 3 * 21) % 64);
  return pal;
}

// Repeatable pseudo-random bytes below modulo: 16 gives palette indices, 256 gives any byte. The
// same seed gives the same bytes on every platform because unsigned arithmetic wraps. The value is
// taken from the upper bits, as the low bits of such a generator repeat after a short period.
std::vector<uint8_t> Noise(size_t n, uint32_t seed, int modulo) {
  std::vector<uint8_t> v(n);
  for (auto& b : v) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>((seed >> 16) % modulo);
  }
  return v;
}

// Returns the message of what f throws. When nothing is thrown, the fallback text contains none of
// the fragments looked for, so the check on it fails.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// The options a build gives the converter of `entry`, with the issue's palette.
ConvertOptions ForEntry(const std::string& entry, const Palette16& palette = TestPalette()) {
  ConvertOptions o;
  // The name is what the picture converter derives the size from; a name it does not know needs
  // width and height as options.
  o.entryName = entry;
  o.issuePalette = palette;
  return o;
}

// Every picture entry through the converter table: raw -> PNG -> raw gives the same bytes.
TEST(Pictures, RawToPngToRawIsIdentical) {
  TempDir dir;
  const Palette16 pal = TestPalette();
  // One name is in capitals here and in lower case further down: the shape lookup ignores case.
  for (const char* entry : {"logo.raw", "DOL.RAW", "szp.raw", "dzial.raw"}) {
    const PictureShape shape = *PictureShapeFor(entry);
    // The seed follows from the shape, so the data differ between shapes of different width plus
    // height, and modulo 16 keeps the bytes within the palette, as the next assertion requires.
    const std::vector<uint8_t> raw = Noise(shape.Bytes(), shape.width + shape.height, 16);
    ASSERT_TRUE(IsPlainPicture(raw, shape));
    const std::vector<uint8_t> png = PictureToPng(raw, shape, pal);
    const util::PngImage image = util::DecodePng(png, entry);
    EXPECT_EQ(image.width, shape.width);
    // An entry of several pictures becomes one PNG with them stacked: dzial.raw is six of 320x50,
    // so 320x300.
    EXPECT_EQ(image.height, shape.height * shape.count);
    // The PNG carries the palette widened from 6 to 8 bits a channel, the form PaletteColour
    // returns.
    EXPECT_EQ(image.palette[5], PaletteColour(pal, 5));
    WriteBytes(dir / "p.png", png);
    EXPECT_EQ(ConvertSource("picture", dir / "p.png", ForEntry(entry)), raw) << entry;
  }
  // 640 * 28 bytes, one for each pixel; dzial.raw below is 320 * 50 * 6.
  EXPECT_EQ(PictureShapeFor("logo.raw")->Bytes(), 17920u);
  EXPECT_EQ(PictureShapeFor("dol.raw")->Bytes(), 64000u);
  EXPECT_EQ(PictureShapeFor("szp.raw")->Bytes(), 70720u);
  EXPECT_EQ(PictureShapeFor("dzial.raw")->Bytes(), 96000u);
  // The length is right, but 0x13 is 19, beyond the last colour, 15.
  EXPECT_FALSE(IsPlainPicture(std::vector<uint8_t>(17920, 0x13), *PictureShapeFor("logo.raw")));
}

TEST(Pictures, SectionPicturesAsSixFiles) {
  TempDir dir;
  const Palette16 pal = TestPalette();
  // One section picture, 320 * 50 = 16000 bytes, a sixth of the entry.
  const PictureShape one{320, 50, 1};
  const std::vector<uint8_t> raw = Noise(96000, 7, 16);
  std::filesystem::create_directory(dir / "sections");
  for (int i = 0; i < 6; ++i) {
    const std::vector<uint8_t> part(raw.begin() + 16000 * i, raw.begin() + 16000 * (i + 1));
    const char* names[] = {"s1.png", "s2.png", "s3.png", "s4.png", "s5.png", "s6.png"};
    WriteBytes(dir / "sections" / names[i], PictureToPng(part, one, pal));
  }
  // Given a directory, the converter joins the PNGs in it. Equality with raw also fixes the order,
  // s1 to s6, since the parts hold different noise.
  EXPECT_EQ(ConvertSource("picture", dir / "sections", ForEntry("dzial.raw")), raw);
  // With one file gone the converter must refuse and state the number it found, not return a short
  // entry.
  std::filesystem::remove(dir / "sections" / "s6.png");
  EXPECT_NE(ErrorOf([&] {
              ConvertSource("picture", dir / "sections", ForEntry("dzial.raw"));
            }).find("5 PNGs"),
            std::string::npos);
}

TEST(Pictures, RgbSourceMatchesPaletteColours) {
  TempDir dir;
  const Palette16 pal = TestPalette();
  WriteText(dir / "pal.txt", PaletteToText(pal));
  // A 4×2 true-colour picture of colours 0, 3, 15, 7 / 1, 2, 3, 4, given with 8-bit values
  // that only scale to the palette's 6-bit ones (not the widened values themselves).
  const std::vector<uint8_t> want = {0, 3, 15, 7, 1, 2, 3, 4};
  std::vector<uint8_t> rgb;
  // Colour 3 has a first channel of 12, which goes in as 12 * 255 / 63 = 48 after cutting the
  // fraction, and must be found as colour 3 again.
  for (uint8_t i : want)
    for (int c = 0; c < 3; ++c) rgb.push_back(static_cast<uint8_t>(pal[3 * i + c] * 255 / 63));
  WriteBytes(dir / "rgb.png", util::EncodePngRgb(4, 2, rgb));
  // No entry name and no issue palette are set, so the size and the palette have to come from the
  // options. The palette's relative path is resolved against baseDir.
  ConvertOptions o;
  o.baseDir = dir.path();
  o.values = {{"width", int64_t{4}}, {"height", int64_t{2}}, {"palette", std::string("pal.txt")}};
  EXPECT_EQ(ConvertSource("picture", dir / "rgb.png", o), want);

  // A colour none of the 16 scale to.
  rgb[3 * 6 + 0] ^= 0x40;
  WriteBytes(dir / "rgb.png", util::EncodePngRgb(4, 2, rgb));
  // Room for '#', six hex digits and the terminating zero.
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%02x%02x%02x", rgb[18], rgb[19], rgb[20]);
  const std::string e = ErrorOf([&] { ConvertSource("picture", dir / "rgb.png", o); });
  EXPECT_NE(e.find("rgb.png"), std::string::npos) << e;
  EXPECT_NE(e.find("pixel (2, 1)"), std::string::npos) << e;
  EXPECT_NE(e.find(colour), std::string::npos) << e;

  // Without a palette no source can be matched.
  o.values.erase("palette");
  EXPECT_NE(ErrorOf([&] { ConvertSource("picture", dir / "rgb.png", o); }).find("palette"),
            std::string::npos);
}

// An anti-aliased logo of 282 colours: black to red above, black to blue below, a white dot;
// 278 of its colours are blends the palette lacks.
struct Blended {
  Palette16 pal{};
  PictureSource source;
  size_t blends = 0;  // pixels of a colour off the palette
};

// Builds the picture in memory and counts, apart from the code under test, the pixels that a remap
// will have to move. Row by row the level runs from 0 to 140 and starts again, so a column has one
// level from top to bottom.
Blended AntiAliasedLogo() {
  Blended b;
  // Entry 3 is white and the others black for now. Red, blue and twelve greens then replace the
  // rest except entry 0, so no two entries share a colour and a match has one right answer.
  for (int i = 0; i < 16; ++i)
    for (int k = 0; k < 3; ++k) b.pal[3 * i + k] = static_cast<uint8_t>(i == 3 ? 63 : 0);
  b.pal[3] = 63;                                                                // 1 red
  b.pal[3 * 2 + 2] = 63;                                                        // 2 blue
  for (int i = 4; i < 16; ++i) b.pal[3 * i + 1] = static_cast<uint8_t>(i * 4);  // greens
  const util::Rgb red = PaletteColour(b.pal, 1), blue = PaletteColour(b.pal, 2);
  util::PngImage& im = b.source.image;
  im.width = 640, im.height = 28, im.kind = util::PngImage::Kind::Rgb;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 640; ++x) {
      const int level = x % 141;  // 0 black .. 140 full
      const util::Rgb& to = y < 14 ? red : blue;
      util::Rgb c;
      // Level 0 is black in both halves, 70 is halfway and 140 the full colour, so each half has
      // 140 colours besides black.
      for (int k = 0; k < 3; ++k) c[k] = static_cast<uint8_t>(to[k] * level / 140);
      // Takes the place of a black pixel; black still occurs in the row, next at x 141.
      if (x == 0 && y == 0) c = PaletteColour(b.pal, 3);
      // Compared after scaling down to 6 bits, so a blend that scales onto a palette colour does
      // not count as off the palette. The count must follow the same rule as the converter for the
      // comparison with moved to hold.
      bool shown = false;  // by a palette colour, at the palette's 6 bits a channel
      for (int i = 0; i < 16; ++i)
        shown = shown || (Scale8To6(c[0]) == b.pal[3 * i] && Scale8To6(c[1]) == b.pal[3 * i + 1] &&
                          Scale8To6(c[2]) == b.pal[3 * i + 2]);
      if (!shown) ++b.blends;
      // Three bytes a pixel, appended in row order, so y has to stay the outer loop.
      im.pixels.insert(im.pixels.end(), c.begin(), c.end());
    }
  b.source.name = "logo.png";
  return b;
}

TEST(Pictures, OffPaletteColoursAreRemappedOnlyWhenAsked) {
  const Blended b = AntiAliasedLogo();
  std::set<util::Rgb> colours;
  for (int y = 0; y < 28; ++y)
    for (int x = 0; x < 640; ++x) colours.insert(b.source.image.At(x, y));
  // Black, 140 reds, 140 blues and the white dot. This guards the picture itself: the checks below
  // mean little if the blends are not there.
  ASSERT_EQ(colours.size(), 282u);
  const PictureShape logo{640, 28, 1};
  const std::vector<PictureSource> one{b.source};

  try {
    // No matching rules are given, so the default applies, and it must throw at the first blend it
    // cannot match.
    PictureFromPngs(one, logo, &b.pal);
    ADD_FAILURE() << "off-palette colours were taken without remap";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("is none of the issue's 16 colours"), std::string::npos);
  }
  // Index 0 holds the nearest result, index 1 the dithered one.
  std::vector<uint8_t> raws[2];
  const Remap remaps[2] = {Remap::Nearest, Remap::Dither};
  for (int r = 0; r < 2; ++r) {
    size_t moved = 0;
    // The last field points to a counter that receives the number of pixels changed to another
    // colour. It must agree with the helper's own count in both modes.
    raws[r] = PictureFromPngs(one, logo, &b.pal, {remaps[r], false, std::nullopt, &moved});
    EXPECT_EQ(moved, b.blends) << r;
    ASSERT_EQ(raws[r].size(), 640u * 28);
    // Pixels that already show a palette colour keep it in both modes; dithering must not disturb
    // them with its neighbours' error.
    EXPECT_EQ(raws[r][0], 3) << r;               // the white dot, exact
    EXPECT_EQ(raws[r][140], 1) << r;             // full red, exact
    // Row 14 is the first of the blue half, and x 140 is its full level.
    EXPECT_EQ(raws[r][14 * 640 + 140], 2) << r;  // full blue
  }
  // Nearest: a blend close to black is black, one close to red is red.
  EXPECT_EQ(raws[0][10], 0);
  EXPECT_EQ(raws[0][130], 1);
  // Down a column of one mid blend, the nearest is one colour; dithering mixes black and red.
  std::set<uint8_t> nearest, dithered;
  // The 14 rows of the red half at x 70 hold the same half-level colour, so a difference within
  // the column can come only from dithering.
  for (int y = 0; y < 14; ++y) {
    nearest.insert(raws[0][y * 640 + 70]);
    dithered.insert(raws[1][y * 640 + 70]);
  }
  EXPECT_EQ(nearest.size(), 1u);
  EXPECT_EQ(dithered, (std::set<uint8_t>{0, 1}));

  // A palette PNG's own indices, whatever colours its palette gives them.
  PictureSource indexed{"logo.png", {}};
  indexed.image.width = 640, indexed.image.height = 28;
  indexed.image.kind = util::PngImage::Kind::Indexed;
  // Marks the picture as coming from a palette PNG; taking a picture's own indices is refused for
  // a true-colour source, as the refusal test shows.
  indexed.image.source = util::PngImage::Source::Palette;
  indexed.image.palette.assign(16, util::Rgb{1, 2, 3});
  indexed.image.pixels = raws[1];
  EXPECT_EQ(PictureFromPngs(std::vector<PictureSource>{indexed}, logo, &b.pal,
                            {Remap::None, true, std::nullopt, nullptr}),
            raws[1]);
}

TEST(Pictures, RefusalsSayWhy) {
  const Blended b = AntiAliasedLogo();
  const PictureShape logo{640, 28, 1};
  PictureSource transparent = b.source;
  // One alpha byte a pixel, 255 for opaque. The single transparent pixel is at x 5, the place the
  // message has to name.
  transparent.image.alpha.assign(640 * 28, 255);
  transparent.image.alpha[5] = 0;
  PictureSource wideIndex{"logo.png", {}};
  wideIndex.image.width = 640, wideIndex.image.height = 28;
  wideIndex.image.kind = util::PngImage::Kind::Indexed;
  wideIndex.image.source = util::PngImage::Source::Palette;
  // Twenty colours make index 17 valid within the PNG itself, so the refusal is about the issue's
  // 16 colours and not about a damaged image.
  wideIndex.image.palette.assign(20, util::Rgb{});
  wideIndex.image.pixels.assign(640 * 28, 0);
  wideIndex.image.pixels[7] = 17;
  struct Case {
    const char* what;
    PictureSource source;
    PictureMatch how;
    std::string says;
  } cases[] = {
      {"transparency",
       transparent,
       {Remap::Nearest, false, std::nullopt, nullptr},
       "logo.png: pixel (5, 0) is transparent, and an issue's pictures have no transparency: "
       "flatten it onto a colour, or give option background = N"},
      {"own indices of a true-colour PNG",
       b.source,
       {Remap::None, true, std::nullopt, nullptr},
       "match = \"index\" takes a palette (indexed) PNG's own indices"},
      {"an index past the issue's colours",
       wideIndex,
       {Remap::None, true, std::nullopt, nullptr},
       "pixel (7, 0) has index 17; with match = \"index\" the indices are the issue's colours"},
  };
  for (const Case& c : cases) {
    // Stays in place when nothing is thrown, so a missing refusal fails the search below and shows
    // in the output.
    std::string said = "(nothing)";
    try {
      PictureFromPngs(std::vector<PictureSource>{c.source}, logo, &b.pal, c.how);
    } catch (const std::runtime_error& e) {
      said = e.what();
    }
    EXPECT_NE(said.find(c.says), std::string::npos) << c.what << "\n" << said;
  }
  // A background stands in for the transparent pixel.
  const std::vector<uint8_t> raw = PictureFromPngs(std::vector<PictureSource>{transparent}, logo,
                                                   &b.pal, {Remap::Nearest, false, 9, nullptr});
  // The pixel takes index 9 directly, whatever colour is stored under its zero alpha.
  EXPECT_EQ(raw[5], 9);

  // The options, as the manifest gives them.
  TempDir dir;
  // Options are read by ConvertSource, which takes a path, so the picture has to be on disk from
  // here on.
  util::WritePngRgb(dir / "logo.png", 640, 28, b.source.image.pixels);
  struct Option {
    const char* name;
    OptionValue value;
    std::string says;
  } options[] = {
      {"remap", std::string("blur"), "option remap is \"nearest\" or \"dither\", not \"blur\""},
      {"match", std::string("name"), "option match is \"colour\" or \"index\", not \"name\""},
      {"background", int64_t{16}, "option background is one of the issue's colours, 0 to 15"},
  };
  // Fresh options for each case, with one bad value, so that the message can come from that option
  // alone. Background 16 is the first number past the last colour.
  for (const Option& o : options) {
    ConvertOptions opts;
    opts.entryName = "logo.raw";
    opts.issuePalette = b.pal;
    opts.values[o.name] = o.value;
    std::string said = "(nothing)";
    try {
      ConvertSource("picture", dir / "logo.png", opts);
    } catch (const std::runtime_error& e) {
      said = e.what();
    }
    EXPECT_NE(said.find(o.says), std::string::npos) << o.name << "\n" << said;
  }
  // And built: the pixels moved are said.
  ConvertOptions opts;
  opts.entryName = "logo.raw";
  opts.issuePalette = b.pal;
  opts.values["remap"] = std::string("dither");
  std::vector<std::string> warnings;
  // The converter appends to a vector the caller owns, so the vector must outlive the call.
  opts.warnings = &warnings;
  EXPECT_EQ(ConvertSource("picture", dir / "logo.png", opts).size(), 640u * 28);
  // The remapped pixels are reported together in one warning with their number, not in one warning
  // a pixel.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(
      warnings[0].find(std::to_string(b.blends) + " pixels of colours off the palette dithered"),
      std::string::npos)
      << warnings[0];
}

TEST(Pictures, RefusesWrongSizes) {
  TempDir dir;
  const Palette16 pal = TestPalette();
  // One row short of the 28 that logo.raw needs. The pixels are zero and so match the palette,
  // which leaves the size as the only reason to refuse.
  WriteBytes(dir / "logo.png", PictureToPng(std::vector<uint8_t>(640 * 27), {640, 27, 1}, pal));
  std::string e =
      ErrorOf([&] { ConvertSource("picture", dir / "logo.png", ForEntry("logo.raw")); });
  EXPECT_NE(e.find("logo.png"), std::string::npos) << e;
  EXPECT_NE(e.find("640x27"), std::string::npos) << e;
  EXPECT_NE(e.find("expected 640x28"), std::string::npos) << e;

  // The size expected for several pictures in one PNG is that of the stack: six times 50 rows.
  e = ErrorOf([&] { ConvertSource("picture", dir / "logo.png", ForEntry("dzial.raw")); });
  EXPECT_NE(e.find("expected 320x300"), std::string::npos) << e;

  // A name without a known shape gives no size to compare with, so the message asks for the two
  // options.
  e = ErrorOf([&] { ConvertSource("picture", dir / "logo.png", ForEntry("other.raw")); });
  EXPECT_NE(e.find("width and height"), std::string::npos) << e;
}

// A palette PNG is read by the colours it shows, whatever the order of its palette: the issue's
// palette entry of each colour, its own index where two entries share the colour.
TEST(Pictures, PalettePngsAreReadByTheColoursTheyShow) {
  TempDir dir;
  Palette16 pal = TestPalette();
  // After this, colour alone cannot tell entries 0 and 3 apart, which is the case the test is
  // about.
  std::copy(pal.begin(), pal.begin() + 3, pal.begin() + 9);  // entry 3 shows entry 0's colour
  std::vector<util::Rgb> issue;
  for (int i = 0; i < kPaletteColours; ++i) issue.push_back(PaletteColour(pal, i));
  // Makes a PNG palette that shows, at each place, the issue colour whose number is given.
  auto reorder = [&](std::initializer_list<int> order) {
    std::vector<util::Rgb> out;
    for (int i : order) out.push_back(issue[i]);
    return out;
  };
  // The same indices serve the three palettes; 16 points at the extra seventeenth colour. With the
  // reversed palette, index 3 shows colour 12 and index 16 shows colour 5. Index 15 shows the
  // shared colour, is neither 0 nor 3, and so becomes 0, the lower of the two. In the first case 0
  // and 3 stay themselves, because each is an index of the shared colour.
  const std::vector<uint8_t> indices = {0, 3, 1, 15, 16, 2, 3, 0};
  struct Case {
    const char* what;
    std::vector<util::Rgb> palette;
    std::vector<uint8_t> want;  // the entry's bytes
  } cases[] = {
      {"the issue's order, past 16 too",
       reorder({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 9}),
       {0, 3, 1, 15, 9, 2, 3, 0}},
      {"reversed, as a remap saves it",
       reorder({15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 5}),
       {15, 12, 14, 0, 5, 13, 12, 15}},
      {"the shared colour at an index of neither entry: the lowest",
       reorder({7, 8, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0}),
       {7, 1, 8, 15, 0, 0, 1, 7}},
  };
  for (const Case& c : cases) {
    WriteBytes(dir / "p.png", util::EncodePngIndexed(8, 1, indices, c.palette));
    ConvertOptions o = ForEntry("x", pal);
    // The entry name x has no known shape, so the size of eight pixels by one is given.
    o.values = {{"width", int64_t{8}}, {"height", int64_t{1}}};
    EXPECT_EQ(ConvertSource("picture", dir / "p.png", o), c.want) << c.what;
  }

  // A colour the palette lacks: named with where it first occurs and the nearest colour.
  std::vector<util::Rgb> colours = issue;
  // Colour 6 with its blue moved by 16 of 255: enough to match no entry, little enough that colour
  // 6 remains the nearest.
  colours.push_back({issue[6][0], issue[6][1], static_cast<uint8_t>(issue[6][2] ^ 0x10)});
  std::vector<uint8_t> big(640 * 28, 2);
  // The colour occurs twice, in rows 9 and 20; the message must give the earlier one in row order,
  // x 100, y 9.
  big[640 * 9 + 100] = big[640 * 20 + 3] = 16;
  WriteBytes(dir / "big.png", util::EncodePngIndexed(640, 28, big, colours));
  char shown[8], nearest[8];
  std::snprintf(shown, sizeof shown, "#%02x%02x%02x", colours[16][0], colours[16][1],
                colours[16][2]);
  std::snprintf(nearest, sizeof nearest, "#%02x%02x%02x", issue[6][0], issue[6][1], issue[6][2]);
  const std::string e =
      ErrorOf([&] { ConvertSource("picture", dir / "big.png", ForEntry("logo.raw", pal)); });
  EXPECT_NE(e.find(std::string("big.png: colour ") + shown + " (first at pixel (100, 9))"),
            std::string::npos)
      << e;
  EXPECT_NE(e.find(std::string("nearest is colour 6, ") + nearest), std::string::npos) << e;
}

// The manifest hands a converter the entry's name, so a picture needs no size options there.
TEST(Pictures, ManifestEntryInfersTheShape) {
  TempDir dir;
  const Palette16 pal = TestPalette();
  const std::vector<uint8_t> raw = Noise(17920, 3, 16);
  WriteBytes(dir / "logo.png", PictureToPng(raw, *PictureShapeFor("logo.raw"), pal));
  WriteText(dir / "pal.txt", PaletteToText(pal));
  // The sources are relative and are found through the base directory given to the parser. The
  // entry's name reaches the converter on the way, and the size follows from it.
  const Manifest m = ParseManifest(
      "[[entry]]\nname = \"logo.raw\"\nsource = \"logo.png\"\nconvert = \"picture\"\n"
      "[[entry]]\nname = \"ega.pal\"\nsource = \"pal.txt\"\nconvert = \"palette\"\n",
      dir.path());
  const std::vector<IssueEntry> entries = LoadEntries(m);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].data, raw);
  // A palette entry's bytes are the 6-bit values themselves, 16 times 3, as the text file gave
  // them back.
  EXPECT_EQ(entries[1].data, std::vector<uint8_t>(pal.begin(), pal.end()));
}

TEST(Font, FontToSheetToFontIsIdentical) {
  TempDir dir;
  // Modulo 256 sets any of the eight pixels in a row, so a swapped or lost bit column shows up
  // too.
  const std::vector<uint8_t> font = Noise(kFontBytes, 11, 256);  // rows 12..15 too
  WriteBytes(dir / "sheet.png", FontToSheetPng(font));
  EXPECT_EQ(ConvertSource("font", dir / "sheet.png", {}), font);

  // A sheet is 16 by 16 glyphs in cells of 8x16, hence 128x256. This one has cells 12 rows high,
  // 16 * 12 = 192, the height of the part that letters use.
  WriteBytes(dir / "small.png", util::EncodePngRgb(128, 192, std::vector<uint8_t>(128 * 192 * 3)));
  const std::string e = ErrorOf([&] { ConvertSource("font", dir / "small.png", {}); });
  EXPECT_NE(e.find("small.png"), std::string::npos) << e;
  EXPECT_NE(e.find("128x192; expected 128x256"), std::string::npos) << e;
}

TEST(Font, SheetPixelsByLightness) {
  // An editor's RGBA sheet: light opaque pixels are set, dark or transparent ones clear.
  std::vector<uint8_t> rgb(128 * 256 * 3, 40);
  // Sets the three channels alike, so the pixel is a grey whose lightness is v.
  auto paint = [&](int x, int y, uint8_t v) {
    for (int c = 0; c < 3; ++c) rgb[(y * 128 + x) * 3 + c] = v;
  };
  paint(8 * 5 + 0, 16 * 4 + 2, 200);   // glyph 69 ('E'), row 2, leftmost pixel
  paint(8 * 5 + 7, 16 * 4 + 2, 127);   // too dark
  paint(8 * 5 + 7, 16 * 4 + 13, 255);  // row 13 is kept as painted
  // Encoded and decoded again, so the sheet has the form the PNG reader gives.
  const util::PngImage sheet = util::DecodePng(util::EncodePngRgb(128, 256, rgb), "s");
  const std::vector<uint8_t> font = FontFromSheet(sheet, "s");
  std::vector<uint8_t> want(kFontBytes, 0);
  // A glyph takes 16 bytes, one a row, with the leftmost pixel in the top bit: x 0 is 0x80 and x 7
  // is 0x01. The pixel at 127 leaves no trace in row 2.
  want[69 * 16 + 2] = 0x80;
  want[69 * 16 + 13] = 0x01;
  EXPECT_EQ(font, want);
}

TEST(Font, BdfGlyphsPlacedByCodePage) {
  // A small font, 3 rows below the baseline, with one glyph too tall and one too wide.
  const std::string bdf =
      "STARTFONT 2.1\nFONT -test-tiny\nFONTBOUNDINGBOX 8 14 0 -3\n"
      "STARTPROPERTIES 3\nFONT_ASCENT 11\nFONT_DESCENT 3\nCOPYRIGHT \"none\"\nENDPROPERTIES\n"
      "CHARS 4\n"
      "STARTCHAR space\nENCODING 32\nBBX 8 1 0 0\nBITMAP\nFF\nENDCHAR\n"
      "STARTCHAR lslash\nENCODING 322\nBBX 3 2 2 -3\nBITMAP\nE0\n40\nENDCHAR\n"
      "STARTCHAR tall\nENCODING 65\nBBX 1 11 0 0\nBITMAP\n80\n80\n80\n80\n80\n80\n80\n80\n80\n"
      "80\n80\nENDCHAR\n"
      "STARTCHAR wide\nENCODING 66\nBBX 9 1 0 0\nBITMAP\nFF80\nENDCHAR\n"
      "ENDFONT\n";
  // Glyphs are given by Unicode number: 322 is ł, which code page 852 keeps at 0x88. Its box is 3
  // wide and 2 high, shifted 2 to the right, with the bottom 3 below the baseline.
  const BdfFont parsed = ParseBdf(bdf, "tiny.bdf");
  EXPECT_EQ(parsed.name, "-test-tiny");
  EXPECT_EQ(parsed.copyright, "none");
  EXPECT_EQ(parsed.descent, 3);
  // With a descent of 3, rows 9 to 11 of the 12 used lie below the baseline and rows 0 to 8 above
  // it.
  const FontImport font = FontFromBdf(parsed);
  ASSERT_EQ(font.font.size(), kFontBytes);
  // Baseline after row 8: the ł's lowest row is the cell's last.
  EXPECT_EQ(font.font[0x88 * 16 + 10], 0x38);
  // The rows E0 and 40 move right by the box's offset of 2: 0xE0 >> 2 is 0x38 and 0x40 >> 2 is
  // 0x10.
  EXPECT_EQ(font.font[0x88 * 16 + 11], 0x10);
  // The BDF draws a full row in its space, yet glyph 32 must come out blank.
  for (int r = 0; r < 16; ++r) EXPECT_EQ(font.font[32 * 16 + r], 0) << "space row " << r;
  // 'A' rises 11 rows above the baseline; the cell has 9: two cut.
  for (int r = 0; r < 9; ++r) EXPECT_EQ(font.font['A' * 16 + r], 0x80);
  // The glyph is nine pixels wide, FF80; the ninth is dropped and the row just above the baseline
  // keeps the other eight.
  EXPECT_EQ(font.font['B' * 16 + 8], 0xFF);
  // Looks for s within any of the notes, which the import returns in place of throwing when a
  // glyph is cut or missing.
  auto noted = [&](const std::string& s) {
    for (const std::string& n : font.notes)
      if (n.find(s) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(noted("glyph 65 (U+0041): cut"));
  EXPECT_TRUE(noted("glyph 66 (U+0042): cut"));
  EXPECT_TRUE(noted("glyph 165 (U+0105): not in the font"));
  // The ł fits its cell, so nothing is noted for it.
  EXPECT_FALSE(noted("glyph 136"));

  EXPECT_NE(ErrorOf([] {
              ParseBdf(
                  "STARTFONT 2.1\nSTARTCHAR a\nENCODING 65\nBBX 8 2 0 0\n"
                  "BITMAP\nFF\nENDCHAR\nENDFONT\n",
                  "cut.bdf");
            }).find("cut.bdf:7:"),
            std::string::npos);
}

TEST(Font, SampleSheetDrawsPolishLetters) {
  // LUMO_SOURCE_DIR is set by the build; the test reads the sample from the source tree, not from
  // a temporary directory.
  const std::filesystem::path path =
      std::filesystem::path(LUMO_SOURCE_DIR) / "sample/font/font.png";
  const std::vector<uint8_t> font = FontFromSheet(util::ReadPng(path), path.string());
  // Looks at the first 12 rows, the part letters use; rows 12 to 15 have their own check below.
  auto empty = [&](int g) {
    for (int r = 0; r < 12; ++r)
      if (font[g * 16 + r]) return false;
    return true;
  };
  auto rows = [&](int g) {
    return std::vector<uint8_t>(font.begin() + g * 16, font.begin() + g * 16 + 12);
  };
  // The two strings run in step, letter by letter, so that an accented letter at i is compared
  // with its plain form at i in the next one. A letter added to one must be added to the other at
  // the same place.
  const std::u32string polish = U"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ";
  const std::string plain = "acelnoszzACELNOSZZ";
  for (size_t i = 0; i < polish.size(); ++i) {
    const uint8_t g = *ToCp852(polish[i]);
    EXPECT_FALSE(empty(g)) << "glyph " << int(g);
    // A glyph that is merely a copy of the plain letter would pass the emptiness check, so the
    // shapes must differ as well.
    EXPECT_NE(rows(g), rows(plain[i])) << "glyph " << int(g) << " looks like " << plain[i];
  }
  // These two differ only in the mark above the same letter, and the comparison with a plain z
  // would not notice them being the same.
  EXPECT_NE(rows(0xAB), rows(0xBE));  // ź and ż
  // The sheet format keeps whatever is painted in these rows, so their being clear is a property
  // of the sample and has to be checked here.
  for (int g = 0; g < 256; ++g)
    for (int r = 12; r < 16; ++r) EXPECT_EQ(font[g * 16 + r], 0) << "glyph " << g << " row " << r;
  EXPECT_TRUE(empty(0));
  EXPECT_TRUE(empty(' '));
  for (int g : {int{'A'}, int{'z'}, int{'0'}, 0xC4 /* ─ */, 0xB3 /* │ */})
    EXPECT_FALSE(empty(g)) << g;
}

}  // namespace
}  // namespace authoring
