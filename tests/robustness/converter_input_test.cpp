// Hostile inputs of lumo-issue build (converter sources, the manifest), from what fuzzing found:
// each is refused with a message naming the file and the line, and none is read outside its
// data (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "authoring/font.h"
#include "authoring/manifest.h"

namespace {

std::string Glyph(const std::string& body) {
  return "STARTFONT 2.1\nFONTBOUNDINGBOX 8 12 0 -2\nSTARTCHAR A\nENCODING 65\n" + body +
         "ENDCHAR\nENDFONT\n";
}

std::string Rows(int n, const char* row) {
  std::string s = "BITMAP\n";
  for (int i = 0; i < n; ++i) s += std::string(row) + "\n";
  return s;
}

TEST(BdfSource, BadBoxesAndBitmapsAreRefusedNamingTheLine) {
  struct Case {
    std::string what, text, message;
  } cases[] = {
      // Rows read for a box 0 pixels wide, then a box 8 wide: the rows were empty.
      {"a box after the bitmap", Glyph("BBX 0 12 0 -2\n" + Rows(12, "7E") + "BBX 8 12 0 -2\n"),
       "f.bdf:19: BBX after BITMAP"},
      {"a second bitmap", Glyph("BBX 8 2 0 0\n" + Rows(2, "7E") + Rows(2, "7E")),
       "f.bdf:9: a second BITMAP"},
      {"an offset that overflows when negated", Glyph("BBX 8 2 -2147483648 0\n" + Rows(2, "7E")),
       "f.bdf:5: glyph size or offset out of range"},
      {"a font box whose ascent would overflow",
       "STARTFONT 2.1\nFONTBOUNDINGBOX 8 2147483647 0 2147483647\nENDFONT\n",
       "f.bdf:2: FONTBOUNDINGBOX out of range"},
      {"a font box whose descent would overflow",
       "STARTFONT 2.1\nFONTBOUNDINGBOX 8 12 0 -2147483648\nENDFONT\n",
       "f.bdf:2: FONTBOUNDINGBOX out of range"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      authoring::FontFromBdf(authoring::ParseBdf(c.text, "f.bdf"));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// An empty converter kind was taken, and written back as an entry of a file named "".
TEST(ManifestSource, AnEmptyConverterKindIsRefusedNamingThePlace) {
  try {
    authoring::ParseManifest(
        "[[entry]]\nname = \"dol.raw\"\nsource = \"dol.png\"\nconvert = \"\"\n", "/b", "m.toml");
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "m.toml:4:11: entry \"dol.raw\": convert names no converter");
  }
}

}  // namespace
