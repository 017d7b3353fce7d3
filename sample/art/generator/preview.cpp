/*
 * Composes mock-up screens as 640×350 grids of palette indices and saves them as RGB PNGs. A
 * Screen starts with the logo and the bottom panel in place. Page then lays a frame, an optional
 * header and text over one half, Text can highlight a row, Bars fills the two gauges, and Write
 * turns indices into colours. Later calls paint over earlier ones, so Page has to come before the
 * highlight on its half, and Write comes last. Each picture starts from a fresh Screen, so nothing
 * carries over.
 */
#include "preview.h"

#include <string>

#include "authoring/codepage852.h"
#include "util/png.h"

namespace art {
namespace {

constexpr int kScreenW = 640, kScreenH = 350;

// Keeps a reference to the parts, so the ScreenParts passed in must outlive the Screen.
struct Screen {
  Canvas pixels{kScreenW, kScreenH, kAsBase};
  const ScreenParts& parts;

  explicit Screen(const ScreenParts& p) : parts(p) {
    for (int y = 0; y < 27; ++y)
      for (int x = 0; x < kScreenW; ++x) pixels.Set(x, y, p.logo.At(x, y));
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < kScreenW; ++x) pixels.Set(x, 250 + y, p.panel.At(x, y));
  }

  // Page `side` (0 left, 1 right): its frame, the header of a menu page, and 17 lines of text.
  void Page(int side, int menuPage, const std::vector<std::string>& lines) {
    const int x0 = 320 * side;
    for (int line = 27; line <= 245; ++line) {
      const int row = line - 27 < 200 ? line - 27 : line - 27 + 2;
      for (int x = 0; x < 320; ++x) pixels.Set(x0 + x, line, parts.frame.At(x, row));
    }
    // A negative menuPage means no header. Menu page 5 is picture 3, rows 150 to 199 of the stack;
    // page 2 is not in kSectionPage and gets none.
    for (int i = 0; i < 6 && menuPage >= 0; ++i)
      if (kSectionPage[i] == menuPage)
        for (int y = 0; y < 50; ++y)
          for (int x = 0; x < 320; ++x) pixels.Set(x0 + x, 27 + y, parts.headers.At(x, 50 * i + y));
    for (int r = 0; r < 17 && r < static_cast<int>(lines.size()); ++r)
      Text(side, r, lines[r], false);
  }

  // Draws glyph pixels without touching the background, or, when inverted, the background without
  // touching the glyphs. A highlight therefore needs the same string already drawn on that row.
  void Text(int side, int row, const std::string& utf8, bool inverted) {
    std::vector<uint8_t> bytes = authoring::Utf8ToCp852(utf8, "preview");
    // Pads or cuts to the full 38 columns, so that the loop below stays in range and a highlight
    // spans the whole line.
    bytes.resize(38, ' ');
    for (int c = 0; c < 38; ++c)
      for (int k = 0; k < 12; ++k) {
        // A glyph takes 16 bytes in the font, of which the first 12 are drawn, one for each line
        // of a text row.
        const uint8_t bits = parts.font[16 * bytes[c] + k];
        for (int b = 0; b < 8; ++b) {
          const bool set = (bits >> (7 - b)) & 1;
          const int x = 320 * side + 8 + 8 * c + b, y = 36 + 12 * row + k;
          if (set && !inverted) pixels.Set(x, y, kText);
          if (!set && inverted) pixels.Set(x, y, kAmber1);
        }
      }
  }

  // The upper gauge shows `total` and the lower one `current`, in cells 4 pixels wide. There are
  // 45 cells, so larger values just fill the gauge; a total of 27 lights x 48 to 155.
  void Bars(int total, int current) {
    const uint8_t ramp[8] = {kAmber0, kAmber1, kAmber2, kAmber3,
                             kAmber3, kAmber2, kAmber1, kAmber0};
    for (int k = 0; k < 45; ++k)
      for (int i = 0; i < 8; ++i)
        for (int x = 48 + 4 * k; x < 52 + 4 * k; ++x) {
          pixels.Set(x, 250 + 15 + i, k < total ? ramp[i] : kAmber0);
          pixels.Set(x, 250 + 26 + i, k < current ? ramp[i] : kAmber0);
        }
  }

  void Write(const std::filesystem::path& path) const {
    std::vector<uint8_t> rgb;
    rgb.reserve(kScreenW * kScreenH * 3);
    Palette shown = parts.palette;
    // Done on a copy of the palette, so the caller's parts stay unchanged.
    shown[kAsBase] = shown[kBase];
    for (uint8_t i : pixels.pixels) rgb.insert(rgb.end(), shown[i].begin(), shown[i].end());
    util::WritePngRgb(path, kScreenW, kScreenH, rgb);
  }
};

// Lengths are counted in code points, since a Polish letter takes two bytes in UTF-8. "Słowo
// wstępne" (13) and "Redakcja" (8) get 17 spaces between them. The two together must not exceed
// 38, as the subtraction is unsigned.
std::string Pad(const std::string& left, const std::string& right) {
  const std::u32string l = authoring::DecodeUtf8(left, "preview");
  const std::u32string r = authoring::DecodeUtf8(right, "preview");
  std::u32string line = l + std::u32string(38 - l.size() - r.size(), U' ') + r;
  return authoring::EncodeUtf8(line);
}

std::vector<std::string> MenuLines(const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::string> lines(5, "");
  for (const auto& [title, author] : items) lines.push_back(Pad(title, author));
  return lines;
}

}  // namespace

void WritePreviews(const ScreenParts& parts, const std::filesystem::path& dir) {
  std::filesystem::create_directories(dir);
  {
    Screen s(parts);
    s.Page(0, 0,
           MenuLines({{"Słowo wstępne", "Redakcja"},
                      {"Jak czytać LUMO", "Redakcja"},
                      {"Listy od czytelników", "różni"},
                      {"Zima w mieście", "K. Zawada"},
                      {"Kalendarz party", "Ola"},
                      {"Konkurs", "Redakcja"}}));
    s.Page(1, 1,
           MenuLines({{"Dyskietka pełna pomysłów", "M. Lis"},
                      {"Czy modem to przyszłość?", "P. Bury"},
                      {"Komputer w szkole", "A. Nowak"},
                      {"Z archiwum X-tremalnego", "J. Wrona"}}));
    // Row 6 is the second item, since the list starts at row 5. The text must match that item
    // exactly.
    s.Text(0, 6, Pad("Jak czytać LUMO", "Redakcja"), true);
    s.Bars(5, 0);
    s.Write(dir / "menu.png");
  }
  {
    Screen s(parts);
    s.Page(0, 5, MenuLines({{"Tracker krok po kroku", "DJ Mróz"}, {"Sample z niczego", "Bit"}}));
    s.Page(1, 6, MenuLines({{"Na zakończenie", "Redakcja"}, {"Kącik humoru", "Żak"}}));
    s.Bars(5, 5);
    s.Write(dir / "menu-5-6.png");
  }
  {
    Screen s(parts);
    // Seventeen lines fill a page exactly. The "Zażółć" line holds all nine Polish accented
    // letters in both cases.
    const std::vector<std::string> text = {"Zima przyszła w tym roku wcześnie.",
                                           "Za oknem pada śnieg, a my siedzimy",
                                           "przy monitorach i piszemy dla Was",
                                           "kolejny numer. Jest w nim wszystko,",
                                           "czego można chcieć od dyskietki:",
                                           "teksty, muzyka i trochę grafiki.",
                                           "",
                                           "Strzałkami w lewo i w prawo",
                                           "przewracacie kartki, klawisz Esc",
                                           "wraca do spisu treści. Myszą też",
                                           "można: lewy przycisk na brzegu",
                                           "ekranu przewraca stronę, prawy",
                                           "wraca. Życzymy miłej lektury!",
                                           "",
                                           "Zażółć gęślą jaźń. ZAŻÓŁĆ GĘŚLĄ JAŹŃ.",
                                           "0123456789 !?()-.,:; \"cytat\"",
                                           "                              -- red."};
    s.Page(0, -1, text);
    s.Page(1, -1, text);
    s.Bars(27, 3);
    s.Write(dir / "article.png");
  }
}

}  // namespace art
