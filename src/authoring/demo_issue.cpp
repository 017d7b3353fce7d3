/*
 * Computes a whole demo issue in memory and writes it out as lumo.prg with its lumo.cfg.
 * DemoIssueEntries gathers the font, palette, index, pictures and article texts from the makers
 * above it. One article list feeds both the index and the text entries, so the file names in the
 * menu match the entries. Everything comes from coordinates, counts and fixed tables, so the same
 * arguments give the same entries.
 */
#include "authoring/demo_issue.h"

#include <algorithm>
#include <cstdio>

#include "authoring/packed.h"

namespace authoring {
namespace {

// Seven pages of 17 rows would be 119, so the last page is one row short of full.
constexpr int kRecords = 118, kRowsPerPage = 17, kTextWidth = 38;

// One byte per pixel, row after row. The colour is a plain function pointer, so the lambdas passed
// in cannot capture anything.
std::vector<uint8_t> Picture(int width, int height, int (*colour)(int x, int y)) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      out[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(colour(x, y));
  return out;
}

// A field takes 39 bytes: the length byte, which is 38 whatever the text, then the text cut or
// padded with spaces to 38. Two fields make a 78-byte record.
void PutField(std::vector<uint8_t>& out, const std::string& text) {
  out.push_back(kTextWidth);
  std::string padded = text.substr(0, kTextWidth);
  padded.resize(kTextWidth, ' ');
  out.insert(out.end(), padded.begin(), padded.end());
}

}  // namespace

// Several line counts sit around the 17-row page: 17 fills one page, 18 spills one line onto a
// second, 35 is one line past two pages.
std::vector<DemoArticle> DemoArticles() {
  return {
      {"pomoc.txt", "How to read this issue", 30},
      {"wstep.txt", "A word from the editors", 12},
      {"dlugi.txt", "A long story", 400},
      {"krotki.txt", "Ten lines", 10},
      {"rowno.txt", "Exactly one page", 17},
      {"dwie.txt", "Eighteen lines", 18},
      {"trzy.txt", "Thirty-five lines", 35},
      {"news.txt", "News", 60},
      {"gry.txt", "Games", 80},
      {"muzyka.txt", "Music", 45},
      {"koniec.txt", "The last page", 20},
  };
}

std::vector<uint8_t> DemoFont() {
  // A plain font: every printable glyph an outlined cell with the character's code as a dot
  // pattern inside, so that pictures of text are easy to tell apart. Glyph 0 and the space stay
  // empty, rows 12..15 zero.
  std::vector<uint8_t> font(4096, 0);
  for (int g = 33; g < 256; ++g) {
    uint8_t* glyph = &font[16 * g];
    glyph[1] = 0x7E;
    for (int k = 2; k <= 9; ++k) {
      // Rows 2 to 9 show bits 0 to 7 of the code, lowest first. For "A" (65) bits 0 and 6 are set,
      // so rows 2 and 8 become 0x5A and the others stay 0x42.
      uint8_t inner = static_cast<uint8_t>(((g >> ((k - 2) % 8)) & 1) ? 0x18 : 0x00);
      glyph[k] = static_cast<uint8_t>(0x42 | inner);
    }
    glyph[10] = 0x7E;
  }
  return font;
}

std::vector<uint8_t> DemoPalette() {
  // Colour components run from 0 to 63, not 255; 16 colours of 3 make the 48 bytes of the entry.
  static constexpr uint8_t kColours[16][3] = {
      {0, 0, 0},    {63, 63, 63}, {10, 20, 40}, {6, 10, 24},  {12, 12, 20}, {50, 30, 10},
      {60, 45, 20}, {63, 58, 40}, {40, 10, 10}, {10, 40, 10}, {20, 30, 50}, {50, 50, 20},
      {30, 20, 45}, {40, 40, 40}, {25, 25, 25}, {63, 63, 50},
  };
  std::vector<uint8_t> out;
  for (const auto& c : kColours) out.insert(out.end(), c, c + 3);
  return out;
}

std::vector<uint8_t> DemoIndex(const std::vector<DemoArticle>& articles) {
  // Five blank rows at the top of every page for its picture, then that page's articles.
  std::vector<std::string> titles(kRecords, "---"), names(kRecords, "empty");
  size_t next = 0;
  // Page 0 takes three articles and the others two, so the 11 demo articles end on page 4. Seven
  // pages hold 15; articles beyond that get no record.
  for (int page = 0; page < 7 && next < articles.size(); ++page) {
    int perPage = page == 0 ? 3 : 2;
    for (int i = 0; i < perPage && next < articles.size(); ++i, ++next) {
      // The first article of page 1 lands on record 17 + 5 = 22.
      int record = page * kRowsPerPage + 5 + i;
      std::string title = articles[next].title;
      std::string author = "Redakcja";
      // The title is cut or padded to 30 characters, so that with the 8 of the author the field is
      // exactly 38 wide.
      title.resize(kTextWidth - author.size(), ' ');
      titles[record] = title + author;
      names[record] = articles[next].fileName;
    }
  }
  std::vector<uint8_t> out;
  for (int n = 0; n < kRecords; ++n) {
    PutField(out, titles[n]);
    PutField(out, names[n]);
  }
  return out;
}

std::vector<uint8_t> ArticleText(const std::vector<std::string>& lines) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string line = lines[i].substr(0, kTextWidth);
    // A line followed by another takes 40 bytes, so line n starts at 40 * n. The last line keeps
    // its own length and has no line end.
    if (i + 1 < lines.size()) {
      line.resize(kTextWidth, ' ');
      line += "\r\n";
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<uint8_t> DemoArticleText(int lines, int seed) {
  std::vector<std::string> text;
  for (int i = 0; i < lines; ++i) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "Page %d line %d of article %d.", i / kRowsPerPage,
                  i % kRowsPerPage, seed);
    text.emplace_back(buf);
  }
  return ArticleText(text);
}

std::vector<uint8_t> DemoTitlePicture(int variant) {
  std::vector<uint8_t> raw(64768);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Variant 0 gives diagonal steps, the other rings around the centre. Rings reach 89 in the
      // corners, so the modulo below is needed to keep pixels within colours 16 to 79.
      int band =
          variant == 0 ? (x / 20 + y / 25) : ((x - 160) * (x - 160) + (y - 100) * (y - 100)) / 400;
      raw[y * 320 + x] = static_cast<uint8_t>(16 + band % 64);
    }
  for (int e = 0; e < 256; ++e) {
    // Colour 16 gives 0 and colour 79 gives 63, one full ramp over the colours the pixels use; the
    // mask keeps components within 0..63 for the rest.
    int t = (e - 16) & 63;
    raw[64000 + 3 * e] = static_cast<uint8_t>(variant == 0 ? t : 63 - t);
    raw[64000 + 3 * e + 1] = static_cast<uint8_t>(variant == 0 ? 63 - t : t / 2);
    raw[64000 + 3 * e + 2] = static_cast<uint8_t>(variant == 0 ? 32 : t);
  }
  return PackPicture(raw);
}

std::vector<IssueEntry> DemoIssueEntries() {
  std::vector<IssueEntry> entries;
  auto add = [&](std::string name, std::vector<uint8_t> data) {
    entries.push_back({std::move(name), std::move(data), std::nullopt});
  };
  add("fnt.fnt", DemoFont());
  add("ega.pal", DemoPalette());
  std::vector<DemoArticle> articles = DemoArticles();
  add("artspis.dat", DemoIndex(articles));
  add("logo.raw", Picture(640, 28, [](int x, int y) {
        return y < 2 || y > 24 ? 2 : 8 + (x / 40 + y / 9) % 8;
      }));
  add("szp.raw", Picture(320, 221, [](int x, int y) {
        if (y == 220) return 0;
        return (x < 3 || x > 316 || y < 3 || y > 216) ? 10 : 3;
      }));
  add("dol.raw", Picture(640, 100, [](int x, int y) {
        bool bars = x >= 46 && x < 600 && ((y >= 14 && y <= 23) || (y >= 25 && y <= 34));
        return bars ? 4 : ((x + y) % 16 == 0 ? 13 : 14);
      }));
  // Six pictures of 50 rows, stacked. Each is a checkerboard of two colours three apart, starting
  // one colour higher than the picture before.
  add("dzial.raw", Picture(320, 300, [](int x, int y) {
        int picture = y / 50;
        return 3 + (picture + (x / 32 + (y % 50) / 10) % 2 * 3) % 10;
      }));
  add("mag.ovp", DemoTitlePicture(0));
  add("lumo.ovp", DemoTitlePicture(1));
  int seed = 1;
  // The seed counts from 1 in list order, so each text names its own article.
  for (const auto& a : articles) add(a.fileName, DemoArticleText(a.lines, seed++));
  return entries;
}

void WriteConfig(const std::filesystem::path& dir, bool music, int colourScheme) {
  // Bytes not set here stay zero, and the colour scheme is cut to one byte.
  std::vector<uint8_t> cfg(12, 0);
  cfg[0] = music ? 1 : 0;
  cfg[10] = static_cast<uint8_t>(colourScheme);
  WriteFileAtomically(dir / "lumo.cfg", cfg);
}

void WriteDemoIssue(const std::filesystem::path& dir, bool music, int colourScheme) {
  // The issue is built in full before the file is written, so a failed build leaves the folder as
  // it was.
  WriteFileAtomically(dir / "lumo.prg", BuildIssue(DemoIssueEntries()));
  WriteConfig(dir, music, colourScheme);
}

}  // namespace authoring
