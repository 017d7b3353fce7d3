// lumo-guide-pictures ISSUE_DIR OUT_DIR: the pictures of the editor's guide. The reader itself,
// on the headless host, shows the issue in ISSUE_DIR (lumo.prg, lumo.cfg); its menu and an
// article are taken as frames, and every region of the screen gets a frame line and the name of
// the entry that fills it. The title pictures and the palette come from the entries.
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "authoring/font.h"
#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/new_issue.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "host/headless/headless_host.h"
#include "startup/entry.h"
#include "util/png.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;

  void Set(int x, int y, util::Rgb c) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    std::copy(c.begin(), c.end(), rgb.begin() + (static_cast<size_t>(y) * width + x) * 3);
  }
  void Fill(int x0, int y0, int x1, int y1, util::Rgb c) {  // inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
};

constexpr util::Rgb kLine = {255, 226, 0}, kInk = {255, 255, 255}, kGround = {0, 0, 0};
constexpr int kScreenWidth = 640, kMargin = 330;  // the names go right of the screen

// The screen with room for the names beside it.
Picture WithMargin(const util::PngImage& screen) {
  Picture p{screen.width + kMargin, screen.height,
            std::vector<uint8_t>(static_cast<size_t>(screen.width + kMargin) * screen.height * 3)};
  for (int y = 0; y < screen.height; ++y)
    for (int x = 0; x < screen.width; ++x) p.Set(x, y, screen.At(x, y));
  return p;
}

class Labeller {
 public:
  Labeller()
      : font_(authoring::FontFromSheet(util::DecodePng(authoring::BuiltInFontPng(), "font"),
                                       "font")) {}

  // Text on a dark ground, so that it reads over any picture.
  void Text(Picture& p, int x, int y, const std::string& text) const {
    p.Fill(x - 2, y - 1, x + static_cast<int>(text.size()) * 8 + 1, y + 12, kGround);
    for (size_t i = 0; i < text.size(); ++i)
      for (int row = 0; row < 12; ++row)
        for (int bit = 0; bit < 8; ++bit)
          if (font_[16 * static_cast<uint8_t>(text[i]) + row] & (0x80 >> bit))
            p.Set(x + static_cast<int>(i) * 8 + bit, y + row, kInk);
  }

  // A region's outline, and its name in the margin right of the screen at height `ty`, with a
  // line from the region's right edge (at `from`, a height inside it) to the name.
  void Region(Picture& p, int x0, int y0, int x1, int y1, const std::string& name, int from,
              int ty) const {
    for (int x = x0; x <= x1; ++x) p.Set(x, y0, kLine), p.Set(x, y1, kLine);
    for (int y = y0; y <= y1; ++y) p.Set(x0, y, kLine), p.Set(x1, y, kLine);
    const int ly = ty + 5;
    for (int x = x1; x < kScreenWidth + 8; ++x) p.Set(x, from, kLine);
    for (int y = std::min(from, ly); y <= std::max(from, ly); ++y)
      p.Set(kScreenWidth + 8, y, kLine);
    for (int x = kScreenWidth + 8; x < kScreenWidth + 14; ++x) p.Set(x, ly, kLine);
    Text(p, kScreenWidth + 16, ty, name);
  }

 private:
  std::vector<uint8_t> font_;
};

// The reader's menu and first article of the issue in `dir`, as frames.
std::vector<Picture> Screens(const fs::path& dir) {
  std::string pattern = (fs::temp_directory_path() / "lumo-guide-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  const fs::path shots = pattern;
  host::headless::Options options;
  options.dir = dir;
  options.script = host::headless::ParseScript(
      "wait\nsnap menu.png\nkey up\nwait\nkey enter\nwait\nsnap article.png\nkey esc\nwait\n"
      "key esc\n");
  options.snapshots = shots;
  options.snapshotsGiven = true;
  options.mouseDriver = false;
  options.strict = true;
  host::headless::HeadlessHost host(std::move(options), stdout, stderr);
  host.Prepare();
  if (host.Run(lumo::RunReader) != 0) throw std::runtime_error("the reader's run failed");
  std::vector<Picture> out;
  for (const char* name : {"menu.png", "article.png"})
    out.push_back(WithMargin(util::ReadPng(shots / name)));
  fs::remove_all(shots);
  return out;
}

std::span<const uint8_t> Entry(const std::vector<uint8_t>& file, const std::string& name) {
  for (const authoring::RecordView& r : authoring::ReadDirectory(file).records)
    if (r.Name() == name)
      return std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                    static_cast<size_t>(r.size));
  throw std::runtime_error("the issue has no " + name);
}

void Write(const fs::path& path, const Picture& p) {
  util::WritePngRgb(path, p.width, p.height, p.rgb);
  std::printf("%s\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumo-guide-pictures ISSUE_DIR OUT_DIR\n");
    return 2;
  }
  try {
    const fs::path dir = argv[1], out = argv[2];
    const Labeller l;
    std::vector<Picture> screens = Screens(dir);

    Picture& menu = screens[0];
    l.Region(menu, 0, 0, 639, 26, "logo.raw: 640x28 (row 27 unseen)", 13, 4);
    l.Region(menu, 320, 27, 639, 76, "dzial.raw: menu page 1's picture", 50, 34);
    l.Region(menu, 0, 27, 319, 76, "dzial.raw: menu page 0's picture", 60, 52);
    l.Region(menu, 327, 95, 632, 239, "artspis.dat: rows 5-16 of a page", 160, 96);
    l.Region(menu, 7, 107, 312, 118, "the bar: colour 5 under text 1", 112, 118);
    l.Region(menu, 320, 27, 639, 245, "szp.raw: page frame 320x221", 242, 200);
    l.Region(menu, 0, 27, 319, 245, "szp.raw: the same, each page", 244, 218);
    l.Region(menu, 47, 264, 228, 284, "page bars, drawn by the reader", 268, 256);
    l.Region(menu, 0, 250, 639, 349, "dol.raw: bottom panel 640x100", 330, 300);
    Write(out / "menu.png", menu);

    Picture& article = screens[1];
    l.Region(article, 0, 0, 639, 26, "logo.raw", 13, 4);
    l.Region(article, 327, 35, 632, 239, "the next page", 100, 70);
    l.Region(article, 7, 35, 312, 239, "an article: 17 lines of 38", 150, 130);
    l.Region(article, 0, 27, 319, 245, "szp.raw: the frame", 242, 210);
    l.Region(article, 47, 264, 228, 273, "bar: all pages", 268, 250);
    l.Region(article, 47, 275, 228, 284, "bar: this page", 280, 270);
    l.Region(article, 0, 250, 639, 349, "dol.raw", 330, 300);
    Write(out / "article.png", article);

    // The title pictures, side by side.
    const std::vector<uint8_t> file = authoring::ReadFileBytes(dir / "lumo.prg");
    Picture titles{640, 200, std::vector<uint8_t>(640 * 200 * 3)};
    int x = 0;
    for (const char* name : {"MAG.OVP", "LUMO.OVP"}) {
      const util::PngImage t = authoring::PictureToPng(authoring::UnpackPicture(Entry(file, name)));
      for (int py = 0; py < 200; ++py)
        for (int px = 0; px < 320; ++px) titles.Set(x + px, py, t.At(px, py));
      std::string label = std::string(name) + "  320x200, 256 colours";
      for (char& c : label) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      l.Text(titles, x + 12, 182, (x == 0 ? "1st: " : "2nd: ") + label);
      x += 320;
    }
    Write(out / "titles.png", titles);

    // The palette: each colour with its number.
    const std::optional<authoring::Palette16> palette =
        authoring::PaletteFromEntry(Entry(file, "EGA.PAL"));
    if (!palette) throw std::runtime_error("the issue's palette is no palette");
    Picture swatches{640, 64, std::vector<uint8_t>(640 * 64 * 3)};
    for (int i = 0; i < authoring::kPaletteColours; ++i) {
      swatches.Fill(40 * i, 0, 40 * i + 39, 63, authoring::PaletteColour(*palette, i));
      l.Text(swatches, 40 * i + 8, 44, std::to_string(i));
    }
    Write(out / "palette.png", swatches);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-guide-pictures: %s\n", e.what());
    return 1;
  }
  return 0;
}
