/*
 * Checks the conversions between editable text or pictures and the bytes an issue stores: UTF-8 to
 * and from code page 852, and 16-colour palettes to and from text, raw entries and PNG. Most
 * conversions are run both ways, so a wrong table entry or rounding step shows as a failed round
 * trip. Text errors must carry the source name with the line and, for characters, the column. Raw
 * palette data of the wrong shape gives an empty result, while bad palette text or a PNG with too
 * few colours throws.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/palette.h"
#include "util/png.h"

namespace authoring {
namespace {

TEST(Cp852, PolishLettersBothWays) {
  struct Case {
    const char* utf8;
    uint8_t byte;
  };
  // The literals must reach the program as UTF-8, since DecodeUtf8 has to turn each into exactly
  // one character.
  const Case cases[] = {
      {"ą", 0xA5}, {"ć", 0x86}, {"ę", 0xA9}, {"ł", 0x88}, {"ń", 0xE4}, {"ó", 0xA2},
      {"ś", 0x98}, {"ź", 0xAB}, {"ż", 0xBE}, {"Ą", 0xA4}, {"Ć", 0x8F}, {"Ę", 0xA8},
      {"Ł", 0x9D}, {"Ń", 0xE3}, {"Ó", 0xE0}, {"Ś", 0x97}, {"Ź", 0x8D}, {"Ż", 0xBD},
  };
  for (const Case& c : cases) {
    const std::u32string chars = DecodeUtf8(c.utf8, "case");
    ASSERT_EQ(chars.size(), 1u) << c.utf8;
    EXPECT_EQ(ToCp852(chars[0]), c.byte) << c.utf8;
    EXPECT_EQ(FromCp852(c.byte), chars[0]) << c.utf8;
  }
  EXPECT_EQ(Utf8ToCp852("Zażółć gęślą jaźń", "t"),
            (std::vector<uint8_t>{'Z', 'a', 0xBE, 0xA2, 0x88, 0x86, ' ', 'g', 0xA9, 0x98, 'l', 0xA5,
                                  ' ', 'j', 'a', 0xAB, 0xE4}));
}

// Getting each byte back proves the table one to one: if two bytes shared a character, ToCp852
// could return only one of them.
TEST(Cp852, EveryByteHasItsOwnCharacter) {
  std::vector<uint8_t> all(256);
  for (int b = 0; b < 256; ++b) {
    all[b] = static_cast<uint8_t>(b);
    EXPECT_EQ(ToCp852(FromCp852(static_cast<uint8_t>(b))), b);
  }
  EXPECT_EQ(FromCp852(0xC4), U'─');
  EXPECT_EQ(FromCp852(0xFF), U'\u00A0');
  // The same for all 256 bytes as one text, control characters and the zero byte included.
  EXPECT_EQ(Utf8ToCp852(Cp852ToUtf8(all), "all"), all);
}

TEST(Cp852, UnmappableCharacterNamesLineAndColumn) {
  EXPECT_EQ(ToCp852(U'€'), std::nullopt);
  EXPECT_EQ(ToCp852(U'ñ'), std::nullopt);
  try {
    // The euro sign is the fifth character of the second line but starts at its sixth byte, since
    // ł takes two.
    Utf8ToCp852("pierwsza\nzł 5€", "cena.txt");
    FAIL();
  } catch (const TextError& e) {
    EXPECT_EQ(e.line(), 2);
    EXPECT_EQ(e.column(), 5);  // counted in characters, not bytes
    EXPECT_NE(std::string(e.what()).find("cena.txt:2:5"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("U+20AC"), std::string::npos) << e.what();
  }
}

TEST(Utf8, RefusesMalformedText) {
  const std::string cases[] = {
      "ab\xC0\xAF",          // overlong '/'
      "ab\xED\xA0\x80",      // surrogate
      "ab\xF4\x90\x80\x80",  // past U+10FFFF
      "ab\xC5",              // cut off
      "ab\xC5z",             // continuation missing
      "ab\x80",              // stray continuation
  };
  for (const std::string& text : cases) {
    try {
      DecodeUtf8("x\n" + text, "t");
      ADD_FAILURE() << "accepted";
    } catch (const TextError& e) {
      EXPECT_EQ(e.line(), 2);
      EXPECT_EQ(e.column(), 3);
    }
  }
  EXPECT_EQ(DecodeUtf8("\xEF\xBB\xBFż", "t"), U"ż");  // byte-order mark dropped
  EXPECT_EQ(EncodeUtf8(U"aż€😀"), "aż€😀");
}

TEST(Palette, ScalesWithRounding) {
  // Scaling is v * 63 / 255 to the nearest whole number. The pairs sit on either side of a step: 2
  // gives 0.49 and so 0, 3 gives 0.74 and so 1; 252 gives 62.3, 253 gives 62.51 and so 63.
  const std::pair<int, int> cases[] = {{0, 0},    {2, 0},    {3, 1},    {4, 1},    {6, 1},   {7, 2},
                                       {127, 31}, {128, 32}, {252, 62}, {253, 63}, {255, 63}};
  for (auto [v8, v6] : cases) EXPECT_EQ(Scale8To6(static_cast<uint8_t>(v8)), v6) << v8;
  // Widening and narrowing again must lose nothing for any six-bit value.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(Scale8To6(Scale6To8(static_cast<uint8_t>(v))), v);
  EXPECT_EQ(Scale6To8(63), 255);
  EXPECT_EQ(Scale6To8(1), 4);
  // Plain multiplication by four would give 128 here and 252 for 63, short of full brightness.
  EXPECT_EQ(Scale6To8(32), 130);
}

TEST(Palette, EntryToTextAndBackIsIdentical) {
  Palette16 pal;
  // 37 is odd, so the 48 values are all different modulo 64 and any swapped or shifted component
  // is noticed, while each stays within six bits.
  for (size_t i = 0; i < pal.size(); ++i) pal[i] = static_cast<uint8_t>((i * 37 + 5) % 64);
  const std::string text = PaletteToText(pal);
  EXPECT_EQ(PaletteFromText(text, "p"), pal);
  EXPECT_EQ(PaletteFromEntry(std::vector<uint8_t>(pal.begin(), pal.end())), pal);
  // 64 is one above the largest component and 47 bytes are one short of 16 colours.
  EXPECT_EQ(PaletteFromEntry(std::vector<uint8_t>(48, 64)), std::nullopt);
  EXPECT_EQ(PaletteFromEntry(std::vector<uint8_t>(47, 0)), std::nullopt);
}

TEST(Palette, TextForms) {
  // A # followed directly by six hex digits is a colour, otherwise it opens a comment. Components
  // are eight-bit in the text: ff0080 becomes 63, 0, 32 and 128 3 255 becomes 32, 1, 63.
  std::string text = "# our colours\n\n  #ff0080   # hex\n128 3 255\n";
  for (int i = 2; i < 16; ++i) text += "0 0 0 # entry " + std::to_string(i) + "\n";
  const Palette16 pal = PaletteFromText(text, "p");
  EXPECT_EQ(std::vector<uint8_t>(pal.begin(), pal.begin() + 6),
            (std::vector<uint8_t>{63, 0, 32, 32, 1, 63}));

  struct Bad {
    std::string text;
    std::string message;
  };
  const std::string fifteen = [] {
    std::string s;
    for (int i = 0; i < 15; ++i) s += "1 2 3\n";
    return s;
  }();
  const Bad bad[] = {
      {fifteen, "p: 15 colours"},
      {fifteen + "1 2 3\n1 2 3\n", "p:17: more than 16"},
      {fifteen + "1 256 3\n", "p:16: a colour value is above 255"},
      {"1 2\n", "p:1: expected"},
      {"1 2 3 4\n", "p:1: unexpected text"},
      {"1 2 x\n", "p:1: expected"},
  };
  for (const Bad& b : bad) {
    try {
      PaletteFromText(b.text, "p");
      ADD_FAILURE() << b.message;
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
    }
  }
}

TEST(Palette, FromPngPalette) {
  std::vector<util::Rgb> colours;
  for (int i = 0; i < 16; ++i) colours.push_back({uint8_t(i * 17), uint8_t(255 - i * 17), 9});
  // Every pixel uses colour 0, so the other fifteen can only come from the PNG's own palette.
  const std::vector<uint8_t> indices(4, 0);
  const util::PngImage image =
      util::DecodePng(util::EncodePngIndexed(2, 2, indices, colours), "pal.png");
  const Palette16 pal = PaletteFromPng(image, "pal.png");
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(pal[3 * i], Scale8To6(uint8_t(i * 17)));
    EXPECT_EQ(pal[3 * i + 1], Scale8To6(uint8_t(255 - i * 17)));
    // Blue is 9 throughout, and 9 * 63 / 255 is 2.2.
    EXPECT_EQ(pal[3 * i + 2], 2);
  }
  colours.resize(5);
  EXPECT_THROW(
      PaletteFromPng(util::DecodePng(util::EncodePngIndexed(2, 2, indices, colours), "s"), "s"),
      std::runtime_error);
}

}  // namespace
}  // namespace authoring
