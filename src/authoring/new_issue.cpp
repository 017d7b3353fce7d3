/*
 * Builds a complete starter issue in memory, from text constants and pictures drawn in code, and
 * puts it into a new or empty folder. NewIssueFiles draws the pictures as palette indices, encodes
 * them as PNG and joins them with the manifest, contents, score, font and article texts;
 * WriteNewIssue writes that list to a staging folder and then moves it into place. The palette
 * text is both written out and parsed for the section, logo, panel and frame pictures, so the two
 * agree. One section table feeds the contents, the article files and the labels on the section
 * pictures.
 */
#include "authoring/new_issue.h"

#include <stdio.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "authoring/font.h"
#include "authoring/pictures.h"
#include "util/atomic_file.h"
#include "util/folder_swap.h"
#include "util/png.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

// The sample issue's colours, with the roles the reader gives them.
constexpr const char* kPaletteText =
    "# The issue's 16 colours, entry 0 first: red green blue, 0..255 each (or #rrggbb).\n"
    "# The reader shows entry 0 with entry 3's values and entry 1 (the text) as a fixed light\n"
    "# grey-blue, whatever they hold here; so they are set that way.\n"
    " 28  36  81    #  0  shown as colour 3\n"
    "195 195 223    #  1  text\n"
    " 12  16  44    #  2  page ground behind the text\n"
    " 28  36  81    #  3  screen ground; fills most pictures\n"
    " 56  28   8    #  4  bar trough, dark end of the page bars' ramp\n"
    "138  65  12    #  5  menu highlight, bar ramp\n"
    "211 121  24    #  6  bar ramp\n"
    "255 211  89    #  7  bar ramp peak\n"
    " 44  60 121    #  8  blue\n"
    " 73  97 170    #  9  steel\n"
    "113 146 219    # 10  sky\n"
    "178 203 251    # 11  frost\n"
    " 89  48 138    # 12  violet\n"
    " 20  77 105    # 13  dark teal\n"
    " 48 162 178    # 14  teal\n"
    "255 255 255    # 15  mouse pointer\n";

// Each source named here has to be a path in the list NewIssueFiles returns. The score has no
// entry: its module is made by the separate convert command in the header.
constexpr const char* kManifest =
    R"(# A new lumo issue: every entry of lumo.prg and the source it is made from, in directory order.
# Paths are relative to this file. Build and read it:
#   lumo-issue build . -o reader/lumo.prg
#   lumo-issue convert module music/tune.score -o reader/happy.mod
#   lumo-setup reader --music on
#   lumo reader
# Every key and converter: lumo-issue build --help. The guide: docs/editing.md.

# The menu's index, from the contents; it brings the articles along (their sources are listed
# there), so they follow it in the directory.
[[entry]]
name = "artspis.dat"
source = "contents.toml"
convert = "index"
options = { articles = true }

# The bottom panel under the split (640x100), with the troughs of the page bars.
[[entry]]
name = "dol.raw"
source = "art/dol.png"
convert = "picture"

# The six section pictures of the menu pages (320x50 each, stacked).
[[entry]]
name = "dzial.raw"
source = "art/dzial.png"
convert = "picture"

# The 16 colours of the reading screen; every 16-colour picture is matched against them.
[[entry]]
name = "ega.pal"
source = "art/palette.txt"
convert = "palette"

# The font: 256 glyphs of 8x16 (12 rows drawn), code page 852.
[[entry]]
name = "fnt.fnt"
source = "font/font.png"
convert = "font"

# The logo strip across the top of the reading screen (640x28).
[[entry]]
name = "logo.raw"
source = "art/logo.png"
convert = "picture"

# The title pictures (320x200, up to 256 colours of their own): the second, then the first.
[[entry]]
name = "lumo.ovp"
source = "art/lumo.png"
convert = "packed"

[[entry]]
name = "mag.ovp"
source = "art/mag.png"
convert = "packed"

# The page frame behind every page (320x221).
[[entry]]
name = "szp.raw"
source = "art/szp.png"
convert = "picture"
)";

// One menu page with its single article. The entry does double duty, as the article's name in the
// issue and as its file name under texts/.
struct Section {
  const char* name;
  const char* title;
  const char* entry;
  const char* text;
};

// One article on each menu page; the first tells the editor what to do.
constexpr Section kSections[] = {
    {"Na początek", "Słowo wstępne", "wstep.txt",
     "= Słowo wstępne\n\n"
     "To jest nowy numer. Każdy artykuł to osobny plik tekstowy w UTF-8 (ten leży w "
     "texts/wstep.txt); spis treści (contents.toml) mówi, na której stronie menu stoi i pod "
     "jakim tytułem.\n\n"
     "Akapity oddziela pusty wiersz. Wiersze są łamane co 38 znaków, a strona ma 17 wierszy. "
     "Zmień ten tekst, zbuduj numer i przeczytaj go.\n"},
    {"Kultura", "Kino i książki", "kultura.txt",
     "= Kultura\n\nTu będzie artykuł o kulturze: kino, książki, muzyka.\n"},
    {"Technika", "Warsztat", "warsztat.txt",
     "= Warsztat\n\nTu będzie artykuł o technice. Ta strona menu nie ma obrazka działu.\n"},
    {"Rozrywka", "Dowcipy", "dowcipy.txt", "= Dowcipy\n\nTu będą dowcipy.\n"},
    {"Listy", "Listy do redakcji", "listy.txt", "= Listy\n\nTu będą listy czytelników.\n"},
    {"Gry", "Recenzje gier", "gry.txt", "= Gry\n\nTu będą recenzje gier.\n"},
    {"Na koniec", "Do zobaczenia", "koniec.txt",
     "= Do zobaczenia\n\nTu będzie pożegnanie z czytelnikami.\n"},
};

// The menu page each section picture lands on, picture 1 first.
constexpr int kSectionPage[] = {0, 1, 3, 5, 4, 6};

// The section strings go between TOML quotes without escaping, so none of them may hold a double
// quote or a backslash.
std::string ContentsText() {
  std::string out =
      "# The contents: the menu's seven pages in order, one [[section]] each, and the articles\n"
      "# listed on them. Rows 0 to 4 of a page are its section picture's; articles follow from\n"
      "# row 5, 12 at most on a page (11 on page 6). Every article is made from its source.\n";
  // The loop has to bind by reference: the test for the first section compares addresses, which a
  // copy would never match. The row line is appended directly after that article's keys, so it
  // still belongs to the article's table.
  for (const Section& s : kSections) {
    out += std::string("\n[[section]]\nname = \"") + s.name + "\"\n\n[[section.article]]\n" +
           "title = \"" + s.title + "\"\nauthor = \"Redakcja\"\nentry = \"" + s.entry +
           "\"\nsource = \"texts/" + s.entry + "\"\n";
    // The menu's bar starts on row 6 of the first page: Enter opens the first article at once.
    if (&s == &kSections[0]) out += "row = 6\n";
  }
  return out;
}

// The instruments come before the pattern because ParseScore refuses a row whose instrument is not
// yet defined. The 16 rows last 16 x 6 x 2.5 / 125 = 1.92 seconds. The pattern is shorter than 64
// rows, so its last row must keep an effect field free for the break, and its first row two for
// speed and tempo.
constexpr const char* kScore =
    R"(# The issue's music: a short loop. lumo-issue convert module turns it into the module the
# music player loads ("happy.mod", beside lumo.prg). The format: the guide, docs/editing.md.
title new issue
tempo 125
speed 6

instrument 1 lead wave=square duty=25 volume=40 attack=4 decay=350 sustain=45
instrument 2 bass wave=triangle octave=-1 volume=60 attack=2 decay=250 sustain=55

pattern 0
C-2 01 ... | C-1 02
.
.
.
E-2 01 ... | ...
.
.
.
G-2 01 ... | G-1 02
.
.
.
E-2 01 ... | ...
.
.
.

order 0
)";

// A canvas of one palette index per pixel, stored row by row from the top. It starts filled with
// the ground colour.
struct Picture {
  int width, height;
  std::vector<uint8_t> pixels;
  Picture(int w, int h, uint8_t ground)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, ground) {}
  // Nothing is clipped here, unlike in Label, so the rectangle must lie inside the picture.
  // Fill(0, 25, 640, 27, 10) paints rows 25 and 26.
  void Fill(int x0, int y0, int x1, int y1, uint8_t colour) {  // x1, y1 exclusive
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) pixels[static_cast<size_t>(y) * width + x] = colour;
  }
  void Label(int x, int y, std::string_view text, uint8_t colour, std::span<const uint8_t> font) {
    DrawLabel(pixels, width, x, y, text, colour, font);
  }
};

// Pixel values are entries of the 16-colour palette, so they must stay within 0..15.
std::vector<uint8_t> Png(const Picture& p, const Palette16& palette) {
  return PictureToPng(p.pixels, {p.width, p.height, 1}, palette);
}

// A frame's bevel: the lit outer line, the steel face.
void Bevel(Picture& p, int x0, int y0, int x1, int y1) {
  // The second fill covers all but a one-pixel outline, so the order matters: on the 640x100
  // panel, colour 10 survives only on the edge, around x 1..638 and y 1..98.
  p.Fill(x0, y0, x1, y1, 10);
  p.Fill(x0 + 1, y0 + 1, x1 - 1, y1 - 1, 9);
}

// A placeholder title picture with 33 colours of its own: a ramp of 32 shades, then white for the
// text. A label starting at x 16 has room for (320 - 16) / 8 = 38 characters before it is cut off.
std::vector<uint8_t> TitlePng(const char* label, bool warm, std::span<const uint8_t> font) {
  std::vector<util::Rgb> palette;
  for (int i = 0; i < 32; ++i) {
    // The last step gives 31 * 8 = 248, so the ramp stays within a byte.
    const auto v = static_cast<uint8_t>(i * 8);
    palette.push_back(warm ? util::Rgb{v, static_cast<uint8_t>(v / 2), 40}
                           : util::Rgb{20, static_cast<uint8_t>(v / 2), v});
  }
  // This becomes entry 32, the colour passed to DrawLabel below.
  palette.push_back({255, 255, 255});
  std::vector<uint8_t> pixels(320 * 200);
  // Diagonal bands, 10 pixels wide and 7 high at each step. The bottom right pixel gets (31 + 28)
  // % 32 = 27; the remainder keeps the ground off entry 32, so the white text stands out
  // everywhere.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) pixels[y * 320 + x] = static_cast<uint8_t>((x / 10 + y / 7) % 32);
  DrawLabel(pixels, 320, 16, 80, label, 32, font);
  DrawLabel(pixels, 320, 16, 100, "320x200, up to 256 colours", 32, font);
  return util::EncodePngIndexed(320, 200, pixels, palette);
}

}  // namespace

Palette16 NewIssuePalette() { return PaletteFromText(kPaletteText, "palette"); }

// Each byte of the text selects one glyph, so UTF-8 letters beyond ASCII would come out as several
// glyphs. Only set bits are painted and the ground shows through the rest. The result is the full
// advance, 8 pixels a byte, even where the text was clipped.
int DrawLabel(std::vector<uint8_t>& pixels, int width, int x, int y, std::string_view text,
              uint8_t colour, std::span<const uint8_t> font) {
  // The height follows from the buffer: 17920 pixels at width 640 make 28 rows. The width must
  // therefore not be zero.
  const int height = static_cast<int>(pixels.size() / static_cast<size_t>(width));
  for (size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, a byte above 127 would otherwise become a negative index into the
    // font.
    const auto g = static_cast<uint8_t>(text[i]);
    for (int row = 0; row < 12; ++row)
      for (int bit = 0; bit < 8; ++bit) {
        const int px = x + static_cast<int>(i) * 8 + bit, py = y + row;
        // Clipping is done pixel by pixel, so a glyph across an edge keeps its visible part.
        if (px < 0 || py < 0 || px >= width || py >= height) continue;
        // A glyph takes 16 bytes, of which the first 12 are drawn: 'L' (76) starts at byte 1216.
        // The highest bit is the leftmost pixel.
        if (font[16 * g + row] & (0x80 >> bit))
          pixels[static_cast<size_t>(py) * width + px] = colour;
      }
  }
  return static_cast<int>(text.size()) * 8;
}

// Touches no disk: names are paths relative to the issue folder, and the bytes are ready to write.
std::vector<ExtractedFile> NewIssueFiles() {
  const std::span<const uint8_t> fontPng = BuiltInFontPng();
  // The sheet is decoded only to draw the labels; the issue receives the original PNG bytes
  // unchanged.
  const std::vector<uint8_t> font =
      FontFromSheet(util::DecodePng(fontPng, "the built-in font"), "the built-in font");
  const Palette16 palette = NewIssuePalette();

  Picture logo(640, 28, 3);
  // Paints rows 25 and 26 and leaves row 27 in the ground colour.
  logo.Fill(0, 25, 640, 27, 10);
  logo.Label(8, 7, "LUMO", 7, font);
  logo.Label(56, 7, "logo.raw: 640x28, the strip across the top (row 27 is never shown)", 11, font);

  Picture dol(640, 100, 3);
  Bevel(dol, 0, 0, 640, 100);
  dol.Fill(8, 8, 632, 92, 3);
  // Each trough is 180 pixels wide, 45 cells of 4 pixels, and 8 rows high. The 12-row labels
  // beside them start two rows higher, which centres them on the bars. The last label spells out
  // these coordinates, so change them together.
  for (int y : {15, 26}) dol.Fill(48, y, 228, y + 8, 4);  // the page bars' troughs
  dol.Label(240, 13, "<- all pages", 11, font);
  dol.Label(240, 24, "<- this page", 11, font);
  dol.Label(48, 50, "dol.raw: 640x100, the bottom panel under the split", 11, font);
  dol.Label(48, 66, "page bars: cells 4 pixels wide from x 48, rows 15-22 and 26-33", 10, font);

  Picture szp(320, 221, 9);
  szp.Fill(0, 0, 320, 1, 10);
  szp.Fill(0, 0, 1, 220, 10);
  // The ground is 304 pixels wide, which is 38 characters of 8 pixels, the line length the first
  // article states.
  szp.Fill(8, 9, 312, 200, 2);    // the text's ground
  szp.Fill(8, 202, 312, 215, 2);  // rows 200 and 201 are never shown
  szp.Fill(0, 220, 320, 221, 0);

  Picture dzial(320, 300, 9);
  // Strip i covers rows 50 * i to 50 * i + 49. For i = 3 that starts at row 150, and the label
  // reads "4 of 6: menu page 5" with gry.txt below it: pictures count from 1, pages from 0.
  for (int i = 0; i < 6; ++i) {
    const int top = 50 * i;
    dzial.Fill(0, top, 320, top + 1, 10);
    dzial.Fill(0, top, 1, top + 50, 10);
    dzial.Fill(8, top + 9, 312, top + 50, 8);
    const std::string label = "dzial.raw " + std::to_string(i + 1) + " of 6: menu page " +
                              std::to_string(kSectionPage[i]);
    dzial.Label(16, top + 12, label, 11, font);
    dzial.Label(16, top + 28, kSections[kSectionPage[i]].entry, 14, font);
  }

  // Going through string_view measures each constant up to its terminating zero, so that zero does
  // not end up in the file.
  std::vector<ExtractedFile> files = {
      {kManifestName, {kManifest, kManifest + std::string_view(kManifest).size()}},
      {"art/palette.txt", {kPaletteText, kPaletteText + std::string_view(kPaletteText).size()}},
      {"art/logo.png", Png(logo, palette)},
      {"art/dol.png", Png(dol, palette)},
      {"art/szp.png", Png(szp, palette)},
      {"art/dzial.png", Png(dzial, palette)},
      {"art/mag.png", TitlePng("mag.ovp: the first title picture", true, font)},
      {"art/lumo.png", TitlePng("lumo.ovp: the second title picture", false, font)},
      {"font/font.png", {fontPng.begin(), fontPng.end()}},
      {"music/tune.score", {kScore, kScore + std::string_view(kScore).size()}},
  };
  // Held in a variable because both iterators must come from the same string; two calls would give
  // two unrelated ones.
  const std::string contents = ContentsText();
  files.push_back({"contents.toml", {contents.begin(), contents.end()}});
  for (const Section& s : kSections) {
    const std::string_view text = s.text;
    // The path must match the source line ContentsText writes for the same section.
    files.push_back({std::string("texts/") + s.entry, {text.begin(), text.end()}});
  }
  return files;
}

// Throws ExtractTargetError when the folder itself is unsuitable, before anything is written, and
// std::runtime_error when a later step such as writing a file fails.
void WriteNewIssue(const fs::path& dir) {
  std::error_code ec;
  const fs::file_status status = fs::status(dir, ec);
  const bool exists = fs::exists(status);
  if (exists) {
    if (!fs::is_directory(status)) throw ExtractTargetError(dir.string() + " is not a folder");
    // On an error is_empty also returns false, so a folder whose contents cannot be read is
    // refused too.
    if (!fs::is_empty(dir, ec))
      throw ExtractTargetError(dir.string() +
                               " is not empty; a new issue goes into a new or empty folder");
  }
  ec.clear();
  // From here the work is done on target, while messages go on naming dir as the caller gave it.
  const fs::path target = util::FolderToReplace(dir, exists);

  // Made whole beside the target and then renamed into place, so that a failure (a full disk)
  // leaves no half-made issue in the way of the next try.
  util::StagingFolder staging(target);
  for (const ExtractedFile& f : NewIssueFiles()) {
    const fs::path path = staging.path() / f.name;
    // A folder that already exists is no error, so the second file under art/ passes through here
    // as well.
    fs::create_directories(path.parent_path(), ec);
    if (ec)
      throw std::runtime_error((dir / f.name).parent_path().string() +
                               ": cannot make the folder: " + ec.message());
    try {
      util::WriteFileAtomic(path, f.bytes);
    } catch (const std::runtime_error& e) {
      // Said of where the file was to go, not of the hidden folder it is made in.
      const std::string what = e.what(), made = (path).string();
      // Only a message that begins with the staging path is reworded, by swapping that prefix for
      // the final path and keeping the rest. Any other is rethrown as it was.
      if (!what.starts_with(made)) throw;
      throw std::runtime_error((dir / f.name).string() + what.substr(made.size()));
    }
  }
  // The mask can be read only by setting another, so it is put back at once. With a mask of 022 a
  // new folder gets 0755, as a plain mkdir would give; an existing one passes on its own
  // permissions.
  mode_t mask = umask(0);
  umask(mask);
  fs::permissions(staging.path(),
                  exists ? fs::status(target).permissions() : static_cast<fs::perms>(0777 & ~mask));

  // The folder this process (and so, likely, the user's shell) is in stays: there the files
  // move in one by one, the manifest last. An empty folder elsewhere is replaced by the rename.
  const fs::path here = fs::current_path(ec);
  // Compares whole path components: t reaches the end when here is target or lies below it, so
  // /a/b matches /a/b/c but not /a/bc. If the current folder cannot be determined, here is empty
  // and the rename below is used.
  auto [t, h] = std::mismatch(target.begin(), target.end(), here.begin(), here.end());
  if (exists && t == target.end()) {
    for (const fs::directory_entry& e : fs::directory_iterator(staging.path()))
      if (e.path().filename() != kManifestName) fs::rename(e.path(), target / e.path().filename());
    // Subfolders such as art move whole, in one rename each. With the manifest last, its presence
    // means that the other files have already arrived.
    fs::rename(staging.path() / kManifestName, target / kManifestName);
    return;
  }
  util::ClearTemporaryMark(staging.path());
  // A folder is replaced only while it is empty, so files that appeared in it since the check make
  // the rename fail instead of being lost.
  if (rename(staging.path().c_str(), target.c_str()) != 0)
    throw std::runtime_error(dir.string() + ": cannot make the folder: " + std::strerror(errno));
  // Reached only after the rename has succeeded; an exception on the way skips it.
  staging.Keep();
}

}  // namespace authoring
