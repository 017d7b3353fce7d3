// The packer and unpacker of the authoring library, checked against the reader's decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <vector>

#include "authoring/manifest.h"
#include "authoring/packed.h"
#include "display/adapter.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "support/support.h"
#include "support/test_host.h"
#include "title/title.h"
#include "util/png.h"

namespace {

using Bytes = std::vector<uint8_t>;
using authoring::kTitlePictureBytes;
using authoring::kTitlePixelBytes;

// What the reader's decoder makes of `packed` in the 256-colour mode's window.
Bytes DecodeInReader(const Bytes& packed) {
  testing_support::TestHost host;
  pc::Machine machine(host, {});
  lumo::Program p(machine);
  lumo::SetVideoMode(p, 0x13);
  lumo::DecodePacked(p, packed.data(), static_cast<uint16_t>(packed.size()), 0);
  Bytes out(kTitlePictureBytes);
  for (size_t o = 0; o < out.size(); ++o) out[o] = machine.VideoRead(static_cast<uint16_t>(o));
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes WithPalette(Bytes pixels, uint32_t seed) {
  std::mt19937 rng(seed);
  pixels.resize(kTitlePictureBytes);
  for (size_t i = kTitlePixelBytes; i < kTitlePictureBytes; ++i) pixels[i] = rng() % 64;
  return pixels;
}

struct Picture {
  const char* what;
  Bytes bytes;
};

std::vector<Picture> Pictures() {
  std::mt19937 rng(5);
  Bytes noise(kTitlePixelBytes), tokens(kTitlePixelBytes), runs(kTitlePixelBytes),
      edges(kTitlePixelBytes);
  // Noise over most of the screen: with its token bytes it packs to nearly 64 KiB.
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = i < 56000 ? static_cast<uint8_t>(rng()) : 0;
  // Token bytes alone, in pairs, in threes and in long runs, between other bytes.
  for (size_t i = 0; i < 24000; ++i) {
    const size_t block = (i / 7) % 5;
    tokens[i] = block == 4 ? static_cast<uint8_t>(i) : (i % (block + 2) ? 0xFA : 0xF9);
  }
  // Runs of every length around the token threshold and the one-byte count's limit.
  for (size_t i = 0, len = 1; i < runs.size(); len = len % 600 + 1) {
    for (size_t k = 0; k < len && i < runs.size(); ++k) runs[i++] = static_cast<uint8_t>(len);
  }
  // Lengths that land exactly on and around 255 and its multiples.
  const size_t lengths[] = {254, 255, 256, 257, 258, 259, 510, 511, 765, 3, 4};
  for (size_t i = 0, n = 0; i < edges.size(); ++n) {
    const size_t len = lengths[n % std::size(lengths)];
    const uint8_t value = n % 3 == 0 ? 0xFA : n % 3 == 1 ? 0xF9 : static_cast<uint8_t>(n);
    for (size_t k = 0; k < len && i < edges.size(); ++k) edges[i++] = value;
  }
  return {
      {"all one colour", WithPalette(Bytes(kTitlePixelBytes, 0), 1)},
      {"all FAh, palette too", Bytes(kTitlePictureBytes, 0xFA)},
      {"token bytes everywhere", WithPalette(tokens, 2)},
      {"runs of every length", WithPalette(runs, 3)},
      {"runs on the count limit", WithPalette(edges, 4)},
      {"noise", WithPalette(noise, 6)},
  };
}

TEST(PackPicture, RoundTripsThroughTheReadersDecoder) {
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.what);
    const Bytes packed = authoring::PackPicture(picture.bytes);
    EXPECT_EQ(DecodeInReader(packed), picture.bytes);
    EXPECT_EQ(authoring::UnpackPicture(packed), picture.bytes);
  }
}

// The issue's own packing: one-byte-count runs only, of 4 or more equal bytes or of the two
// token values, and no byte a plain byte could not stand for.
TEST(PackPicture, UsesShortRunsAsTheIssueDoes) {
  for (const Picture& picture : Pictures()) {
    SCOPED_TRACE(picture.what);
    const Bytes packed = authoring::PackPicture(picture.bytes);
    int plainRun = 0;  // equal plain bytes in a row; four of them should have been a run
    for (size_t i = 0; i < packed.size();) {
      ASSERT_NE(packed[i], 0xF9) << "at " << i;
      if (packed[i] == 0xFA) {
        ASSERT_LT(i + 2, packed.size());
        const uint8_t count = packed[i + 1], value = packed[i + 2];
        ASSERT_GT(count, 0) << "at " << i;
        if (value != 0xF9 && value != 0xFA) {
          ASSERT_GE(count, 4) << "at " << i;
        }
        plainRun = 0;
        i += 3;
      } else {
        plainRun = i > 0 && plainRun > 0 && packed[i - 1] == packed[i] ? plainRun + 1 : 1;
        ASSERT_LT(plainRun, 4) << "at " << i;
        ++i;
      }
    }
  }
  // 253 runs of 255 and one of 253.
  EXPECT_EQ(authoring::PackPicture(Bytes(kTitlePictureBytes, 7)).size(), 254u * 3);
}

TEST(PackPicture, RefusesWrongSizesAndOversizedResults) {
  EXPECT_THROW(authoring::PackPicture(Bytes(64000, 0)), std::runtime_error);
  // Alternating token bytes cost three bytes each: far past the reader's 16-bit size.
  Bytes worst(kTitlePictureBytes);
  for (size_t i = 0; i < worst.size(); ++i) worst[i] = i % 2 ? 0xFA : 0xF9;
  EXPECT_THROW(authoring::PackPicture(worst), std::runtime_error);
}

TEST(UnpackPicture, RefusesEntriesThatAreNotOnePicture) {
  const Bytes whole = authoring::PackPicture(Bytes(kTitlePictureBytes, 1));
  const std::vector<std::pair<const char*, Bytes>> bad = {
      {"empty", {}},
      {"short", Bytes(whole.begin(), whole.end() - 3)},
      {"too long", Concat(whole, {1})},
      {"ends inside a token", Concat(whole, {0xFA, 0x02})},
  };
  for (const auto& [what, packed] : bad) {
    SCOPED_TRACE(what);
    EXPECT_THROW(authoring::UnpackPicture(packed), std::runtime_error);
  }
  // The long-count run the packer never writes is still understood.
  Bytes longRuns = {0xF9, 0x00, 0xFA, 0x01};  // 64000 bytes of 01
  longRuns.insert(longRuns.end(), {0xF9, 0x00, 0x03, 0x02});
  EXPECT_EQ(authoring::UnpackPicture(longRuns), [] {
    Bytes b(kTitlePictureBytes, 1);
    std::fill(b.begin() + kTitlePixelBytes, b.end(), 2);
    return b;
  }());
}

TEST(PictureFromPng, ScalesThePaletteAndKeepsTheIndices) {
  util::PngImage png;
  png.width = 320;
  png.height = 200;
  png.kind = util::PngImage::Kind::Indexed;
  png.source = util::PngImage::Source::Palette;
  png.pixels.resize(kTitlePixelBytes);
  for (size_t i = 0; i < png.pixels.size(); ++i) png.pixels[i] = static_cast<uint8_t>(i % 3);
  png.palette = {{0, 255, 128}, {4, 3, 2}, {130, 125, 1}};
  const Bytes picture = authoring::PictureFromPng(png);
  ASSERT_EQ(picture.size(), kTitlePictureBytes);
  EXPECT_TRUE(std::equal(png.pixels.begin(), png.pixels.end(), picture.begin()));
  const Bytes palette(picture.begin() + kTitlePixelBytes, picture.begin() + kTitlePixelBytes + 12);
  EXPECT_EQ(palette, (Bytes{0, 63, 32, 1, 1, 0, 32, 31, 0, 0, 0, 0}));  // missing entries black

  png.pixels[5] = 3;
  EXPECT_THROW(authoring::PictureFromPng(png), std::runtime_error);  // no such colour
  png.pixels[5] = 0;
  png.height = 199;
  EXPECT_THROW(authoring::PictureFromPng(png), std::runtime_error);
  png.height = 200;
  png.kind = util::PngImage::Kind::Rgb;
  EXPECT_THROW(authoring::PictureFromPng(png), std::runtime_error);
}

// Every 6-bit value survives widening for the PNG and narrowing back.
TEST(PictureToPng, PngAndBackIsExact) {
  Bytes picture(kTitlePictureBytes);
  for (size_t i = 0; i < kTitlePixelBytes; ++i) picture[i] = static_cast<uint8_t>(i / 4 * 7);
  for (size_t i = kTitlePixelBytes; i < kTitlePictureBytes; ++i) picture[i] = i % 64;
  testing_support::TempDir dir;
  authoring::WritePackedPicturePng(authoring::PackPicture(picture), dir / "pic.png");
  const util::PngImage png = util::ReadPng(dir / "pic.png");
  EXPECT_EQ(png.palette[0], (util::Rgb{0, 4, 8}));
  EXPECT_EQ(png.palette[21], (util::Rgb{255, 0, 4}));  // 63 widens to 255
  // The way in, as `lumo-issue build` takes it from a manifest.
  const auto entries = authoring::LoadEntries(authoring::ParseManifest(
      "[[entry]]\nname = \"mag.ovp\"\nsource = \"pic.png\"\nconvert = \"packed\"\n", dir.path()));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].data, authoring::PackPicture(picture));

  picture[kTitlePixelBytes + 5] = 64;
  EXPECT_THROW(authoring::PictureToPng(picture), std::runtime_error);
}

}  // namespace
