// The inputs of `lumo-issue build` through the authoring library: the manifest, PNG pictures (as
// title pictures, raw pictures, font sheets and palettes), palette texts, BDF fonts, UTF-8 texts,
// packed pictures and issue directories; then a whole build from a manifest and its files. The
// first byte picks the parser. Every parser either refuses with its error or gives a result
// that converts back to the same thing where a way back exists.
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstring>
#include <exception>
#include <span>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/font.h"
#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "authoring/pictures.h"
#include "support/harness.h"
#include "util/png.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The order is part of the input format: the first byte modulo kKinds picks the parser, so a new
// kind anywhere but just before kKinds changes what saved inputs exercise. With eight kinds, a
// first byte of 10 gives 10 % 8 = 2, the palette texts.
enum Kind : uint8_t { kManifest, kPng, kPalette, kBdf, kUtf8, kPacked, kDirectory, kBuild, kKinds };

// A view over the same bytes, not a copy, so the span's storage must outlive it. The length is
// passed along, so a zero byte does not end the text.
std::string_view Text(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Plain equality would reject a NaN that came back as NaN and would accept -0.0 for 0.0. Doubles
// are therefore compared by their bytes, with any NaN matching any other; the remaining types use
// their own ==.
bool SameValue(const authoring::OptionValue& a, const authoring::OptionValue& b) {
  if (a.index() != b.index()) return false;
  if (const double* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return (std::isnan(*x) && std::isnan(y)) || std::memcmp(x, &y, sizeof y) == 0;
  }
  return a == b;
}

void CheckSameManifest(const authoring::Manifest& a, const authoring::Manifest& b) {
  FUZZ_CHECK(a.stub == b.stub && a.directoryAt == b.directoryAt && a.checkNames == b.checkNames,
             "the manifest's settings come back");
  // Must come before the loop, which indexes b by a's count.
  FUZZ_CHECK(a.entries.size() == b.entries.size(), "the manifest's entries come back");
  for (size_t i = 0; i < a.entries.size(); ++i) {
    const auto &x = a.entries[i], &y = b.entries[i];
    FUZZ_CHECK(x.name == y.name && x.file == y.file && x.source == y.source &&
                   x.convert == y.convert && x.nameBytes == y.nameBytes,
               "entry " + std::to_string(i) + " comes back");
    // Equal counts let the one-way lookup below also rule out an option that only y holds.
    FUZZ_CHECK(x.options.values.size() == y.options.values.size(), "its options come back");
    for (const auto& [key, value] : x.options.values) {
      auto it = y.options.values.find(key);
      FUZZ_CHECK(it != y.options.values.end() && SameValue(value, it->second),
                 "option \"" + key + "\" comes back");
    }
  }
}

void Manifest(std::span<const uint8_t> in) {
  authoring::Manifest m;
  try {
    // Only a runtime_error counts as a refusal. Any other exception leaves the target and is
    // reported as a crash, and the same holds for the other parsers' catch clauses.
    m = authoring::ParseManifest(Text(in), "/fuzz", "fuzz.toml");
  } catch (const std::runtime_error&) {
    return;
  }
  const std::string text = authoring::FormatManifest(m);
  authoring::Manifest again;
  try {
    // Text that the formatter wrote has no right to be refused, so here the error is a failure and
    // the text is printed with it. The two parsed manifests are compared rather than the texts,
    // whose layout may differ.
    again = authoring::ParseManifest(text, "/fuzz", "formatted.toml");
  } catch (const std::runtime_error& e) {
    fuzzing::Fail(std::string("a formatted manifest does not read back: ") + e.what() + "\n" +
                  text);
  }
  CheckSameManifest(m, again);
}

void Png(std::span<const uint8_t> in) {
  util::PngImage image;
  try {
    image = util::DecodePng(in, "fuzz.png");
  } catch (const util::PngError&) {
    return;
  }
  // Widened before multiplying, so that the product is formed in size_t.
  const size_t pixels = static_cast<size_t>(image.width) * image.height;
  FUZZ_CHECK(image.pixels.size() == pixels * (image.kind == util::PngImage::Kind::Rgb ? 3 : 1),
             "the pixels fill the picture");
  FUZZ_CHECK(image.alpha.empty() || image.alpha.size() == pixels, "alpha a pixel");
  (void)image.At(image.width - 1, image.height - 1);
  // Each use the tools make of a picture: refused with a message or converted.
  auto attempt = [](auto&& convert) {
    // A refusal ends one conversion only: a PNG that is no title picture still goes on to the font
    // and raw picture attempts.
    try {
      convert();
    } catch (const std::runtime_error&) {
    }
  };
  attempt([&] {
    Bytes title = authoring::PictureFromPng(image);
    FUZZ_CHECK(title.size() == authoring::kTitlePictureBytes, "a title picture's size");
    Bytes packed = authoring::PackPicture(title);
    FUZZ_CHECK(authoring::UnpackPicture(packed) == title, "a packed title picture unpacks");
  });
  attempt([&] {
    Bytes font = authoring::FontFromSheet(image, "fuzz.png");
    FUZZ_CHECK(font.size() == authoring::kFontBytes, "a font's size");
    // The sheet goes through the PNG encoder and decoder on its way back, so this covers them as
    // well as the glyph layout.
    util::PngImage sheet = util::DecodePng(authoring::FontToSheetPng(font), "sheet.png");
    FUZZ_CHECK(authoring::FontFromSheet(sheet, "sheet.png") == font, "a font sheet reads back");
  });
  attempt([&] {
    authoring::Palette16 palette = authoring::PaletteFromPng(image, "fuzz.png");
    authoring::PictureSource source{"fuzz.png", image};
    authoring::PictureShape shape{image.width, image.height, 1};
    // The palette is taken from this same picture and used again in both later conversions, since
    // the raw bytes are colour numbers that mean nothing without it.
    Bytes raw = authoring::PictureFromPngs({&source, 1}, shape, &palette);
    FUZZ_CHECK(raw.size() == shape.Bytes(), "a raw picture's size");
    FUZZ_CHECK(authoring::IsPlainPicture(raw, shape), "a raw picture holds colours 0..15");
    Bytes png = authoring::PictureToPng(raw, shape, palette);
    util::PngImage back = util::DecodePng(png, "back.png");
    authoring::PictureSource again{"back.png", back};
    FUZZ_CHECK(authoring::PictureFromPngs({&again, 1}, shape, &palette) == raw,
               "a raw picture comes back from its PNG");
  });
}

void PaletteText(std::span<const uint8_t> in) {
  authoring::Palette16 palette;
  try {
    palette = authoring::PaletteFromText(Text(in), "fuzz.txt");
  } catch (const std::runtime_error&) {
    return;
  }
  for (uint8_t v : palette) FUZZ_CHECK(v <= 63, "6-bit palette values");
  FUZZ_CHECK(authoring::PaletteFromText(authoring::PaletteToText(palette), "again") == palette,
             "a palette text reads back");
  FUZZ_CHECK(authoring::PaletteFromEntry(palette) == palette, "a palette entry reads back");
}

void Bdf(std::span<const uint8_t> in) {
  authoring::BdfFont font;
  try {
    font = authoring::ParseBdf(Text(in), "fuzz.bdf");
  } catch (const std::runtime_error&) {
    return;
  }
  // Outside the try: once ParseBdf accepts a font, its conversion may not throw.
  authoring::FontImport import = authoring::FontFromBdf(font);
  // The size is settled first because the loop indexes up to the last glyph's last row. Row 12 of
  // glyph 1, for example, is byte 1 * 16 + 12 = 28.
  FUZZ_CHECK(import.font.size() == authoring::kFontBytes, "a font's size");
  for (int g = 0; g < 256; ++g)
    for (int row = authoring::kGlyphRowsDrawn; row < authoring::kGlyphBytes; ++row)
      FUZZ_CHECK(import.font[g * authoring::kGlyphBytes + row] == 0, "rows 12..15 stay clear");
}

void Utf8(std::span<const uint8_t> in) {
  try {
    const std::u32string chars = authoring::DecodeUtf8(Text(in), "fuzz.txt");
    std::string plain(Text(in));
    // The decoder is expected to drop one leading byte order mark, so the expected text loses it
    // too: EF BB BF 41 must come back as 41. A mark further on stays.
    if (plain.rfind("\xEF\xBB\xBF", 0) == 0) plain.erase(0, 3);
    FUZZ_CHECK(authoring::EncodeUtf8(chars) == plain, "valid UTF-8 comes back");
  } catch (const authoring::TextError&) {
  }
  try {
    const Bytes bytes = authoring::Utf8ToCp852(Text(in), "fuzz.txt");
    const std::string text = authoring::Cp852ToUtf8(bytes);
    // Compared as code page bytes, so the UTF-8 made from them need not match the input's own
    // spelling.
    FUZZ_CHECK(authoring::Utf8ToCp852(text, "again") == bytes, "code page text comes back");
  } catch (const authoring::TextError&) {
  }
  // Every code page byte has a character, and that character has the byte.
  const std::string all = authoring::Cp852ToUtf8(in);
  // No try here: a byte without a character, or two bytes sharing one, would show as an exception
  // or a mismatch.
  FUZZ_CHECK(authoring::Utf8ToCp852(all, "all") == Bytes(in.begin(), in.end()),
             "code page bytes come back");
}

void Packed(std::span<const uint8_t> in) {
  Bytes picture;
  try {
    picture = authoring::UnpackPicture(in);
  } catch (const std::runtime_error&) {
    return;
  }
  FUZZ_CHECK(picture.size() == authoring::kTitlePictureBytes, "an unpacked picture's size");
  try {
    // The pictures are compared, not the packed bytes, since the input may be packed differently
    // from what PackPicture writes. A refusal here also skips the PNG check.
    FUZZ_CHECK(authoring::UnpackPicture(authoring::PackPicture(picture)) == picture,
               "a picture packs and unpacks");
    util::PngImage png = authoring::PictureToPng(picture);
    FUZZ_CHECK(authoring::PictureFromPng(png) == picture, "a picture comes back from its PNG");
  } catch (const std::runtime_error&) {
    // Palette bytes over 63 have no PNG form; a picture that packs past 65535 bytes is refused.
  }
}

void Directory(std::span<const uint8_t> in) {
  const Bytes file(in.begin(), in.end());
  // No try: any bytes at all must give a view, with damage reported in its fields.
  const authoring::DirectoryView d = authoring::ReadDirectory(file);
  // lastIndex counts from zero, so a value of 4 allows at most five records, listed and missing
  // together.
  FUZZ_CHECK(d.records.size() + d.missingRecords <= d.lastIndex + 1u, "records counted once");
  // Only the first byte has to lie in the file, as a record may be cut off by its end.
  for (const auto& r : d.records)
    FUZZ_CHECK(r.at + 1 <= file.size(), "a listed record starts in the file");
}

// A manifest and up to four files in the working folder, then the whole build. Paths that
// leave the folder are skipped: the tool reads what the manifest names, wherever it is.
void Build(std::span<const uint8_t> in) {
  FuzzedDataProvider data(in.data(), in.size());
  // Files left by an earlier input would otherwise be there for this manifest to name, and the
  // result would not depend on this input alone.
  fuzzing::ClearWorkFolder();
  const fs::path dir = fuzzing::WorkFolder();
  const char* names[] = {"a.png", "b.txt", "c.bdf", "d.bin"};
  for (const char* name : names) {
    // Each string ends at a backslash followed by another character, at 70000 bytes or at the end
    // of the data, so the four files are taken in order and may be empty.
    const std::string bytes = data.ConsumeRandomLengthString(70000);
    fuzzing::WriteFile(dir / name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  // Taken last, because it uses up whatever the files left.
  const std::string text = data.ConsumeRemainingBytesAsString();
  authoring::Manifest m;
  try {
    m = authoring::ParseManifest(text, dir, "issue.toml");
  } catch (const std::runtime_error&) {
    return;
  }
  // Judged by the path's text alone. An absolute path would replace the folder when joined to it,
  // and any ".." part is refused, even in "a/../b.txt", which stays inside. An empty path passes.
  auto inside = [](const fs::path& p) {
    if (p.is_absolute()) return false;
    for (const auto& part : p)
      if (part == "..") return false;
    return true;
  };
  bool safe = inside(m.stub);
  for (const auto& e : m.entries) {
    safe = safe && inside(e.file) && inside(e.source);
    // Any string option might name a file, so all of them are held to the path rule, at the cost
    // of skipping some manifests that would have been harmless.
    for (const auto& [key, value] : e.options.values)
      if (const auto* s = std::get_if<std::string>(&value)) safe = safe && inside(*s);
  }
  // The limit of 16 entries bounds the work of one input, as many entries could name the same
  // large file.
  if (!safe || m.entries.size() > 16) return;
  try {
    const Bytes issue = authoring::BuildFromManifest(m);
    const authoring::DirectoryView d = authoring::ReadDirectory(issue);
    // Refusing the build is fine, but an issue that was built must read back with nothing missing.
    FUZZ_CHECK(d.headerWhole && d.lastIndexWhole && d.missingRecords == 0,
               "a built issue has a whole directory");
    FUZZ_CHECK(d.records.size() == m.entries.size(), "a built issue holds every entry");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::span<const uint8_t> in(data + 1, size - 1);
  // The modulo maps every byte value to one of the cases, so no default is needed.
  switch (data[0] % kKinds) {
    case kManifest:
      Manifest(in);
      break;
    case kPng:
      Png(in);
      break;
    case kPalette:
      PaletteText(in);
      break;
    case kBdf:
      Bdf(in);
      break;
    case kUtf8:
      Utf8(in);
      break;
    case kPacked:
      Packed(in);
      break;
    case kDirectory:
      Directory(in);
      break;
    case kBuild:
      Build(in);
      break;
  }
  return 0;
}
