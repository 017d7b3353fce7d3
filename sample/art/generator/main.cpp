// lumo-art: draws the sample issue's pictures and writes them as the PNG sources the issue is
// built from. The same run gives the same files, byte for byte.
//
//   lumo-art OUTDIR [--contents FILE] [--preview DIR] [--font FONT.png]
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/contents.h"
#include "authoring/font.h"
#include "panels.h"
#include "preview.h"
#include "quantise.h"
#include "titles.h"
#include "util/atomic_file.h"
#include "util/png.h"

namespace {

namespace fs = std::filesystem;

// The section names of the menu pages, from the contents; stand-ins while there are none.
std::vector<std::string> PageSections(const fs::path& contents) {
  // One name for each of the seven pages, indexed by page number. The list's size fixes how many
  // names come back, whatever the contents hold.
  std::vector<std::string> names = {"Na start", "Publicystyka", "Publicystyka", "Scena",
                                    "Muzyka",   "Grafika",      "Na deser"};
  if (!fs::exists(contents)) {
    std::fprintf(stderr, "lumo-art: no %s; the section headers get stand-in names\n",
                 contents.string().c_str());
    return names;
  }
  const authoring::Contents c = authoring::ReadContents(contents);
  for (size_t page = 0; page < names.size(); ++page)
    names[page] = page < c.sections.size() ? c.sections[page].name : "";
  return names;
}

void WriteIndexed(const fs::path& path, const art::Canvas& c, const art::Palette& palette) {
  util::WritePngIndexed(path, c.width, c.height, c.pixels, palette);
}

// The titles don't share the issue palette: Quantise gives each picture its own, and the two are
// stored together.
void WriteTitle(const fs::path& path, const art::Image& scene) {
  const art::Indexed picture = art::Quantise(scene, 240);
  util::WritePngIndexed(path, picture.width, picture.height, picture.pixels, picture.palette);
}

int Usage() {
  std::fprintf(stderr,
               "usage: lumo-art OUTDIR [--contents FILE] [--preview DIR] [--font FONT.png]\n"
               "Writes mag.png, lumo.png, logo.png, dol.png, szp.png, dzial.png and palette.txt\n"
               "into OUTDIR. The section headers take their names from the contents FILE\n"
               "(default OUTDIR/../contents.toml). --preview also writes mock-ups of the\n"
               "reading screen into DIR, with the text in the font sheet FONT.png (default\n"
               "OUTDIR/../font/font.png).\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path out, preview, font, contents;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // The inner conditional picks the path that takes the next argument, and ++i steps over that
    // value. An option given last has no value, so it fails this test, fails the next one on its
    // dash and ends in Usage.
    if ((a == "--preview" || a == "--font" || a == "--contents") && i + 1 < argc) {
      (a == "--preview" ? preview : a == "--font" ? font : contents) = argv[++i];
    } else if (!a.empty() && a[0] != '-' && out.empty()) {
      out = a;
    } else {
      return Usage();
    }
  }
  if (out.empty()) return Usage();
  // Both defaults hang on OUTDIR, so they wait until the arguments are read; options may come
  // before it.
  if (font.empty()) font = out / ".." / "font" / "font.png";
  if (contents.empty()) contents = out / ".." / "contents.toml";

  try {
    fs::create_directories(out);
    const art::Palette palette = art::IssuePalette();
    const std::string text = art::PaletteText();
    util::WriteFileAtomic(out / "palette.txt",
                          {reinterpret_cast<const uint8_t*>(text.data()), text.size()});

    // The fields are filled by position, so this order must match ScreenParts. The font stays
    // empty unless a preview asks for it.
    art::ScreenParts parts{palette,
                           art::LogoStrip(),
                           art::PageFrame(),
                           art::BottomPanel(),
                           art::SectionHeaders(PageSections(contents)),
                           {}};
    WriteIndexed(out / "logo.png", parts.logo, palette);
    WriteIndexed(out / "szp.png", parts.frame, palette);
    WriteIndexed(out / "dol.png", parts.panel, palette);
    WriteIndexed(out / "dzial.png", parts.headers, palette);
    WriteTitle(out / "mag.png", art::CoverScene());
    WriteTitle(out / "lumo.png", art::IssueTitleScene());

    if (!preview.empty()) {
      parts.font = authoring::FontFromSheet(util::ReadPng(font), font.string());
      art::WritePreviews(parts, preview);
      // The titles at twice their size, as a 4:3 screen would show them more or less.
      for (const char* name : {"mag", "lumo"}) {
        // Reads back the file just written, so the mock-up shows the colours after quantising.
        // WriteTitle must have run first.
        const util::PngImage title = util::ReadPng(out / (std::string(name) + ".png"));
        std::vector<uint8_t> rgb;
        for (int y = 0; y < 400; ++y)
          for (int x = 0; x < 640; ++x) {
            // Halving both coordinates makes each title pixel a 2×2 block: x 638 and 639 both read
            // column 319.
            const util::Rgb c = title.At(x / 2, y / 2);
            rgb.insert(rgb.end(), c.begin(), c.end());
          }
        util::WritePngRgb(preview / (std::string(name) + "-x2.png"), 640, 400, rgb);
      }
    }
  } catch (const std::exception& e) {
    // Files written before the failure stay in OUTDIR. Exit code 1 tells a failed run from wrong
    // arguments, which give 2.
    std::fprintf(stderr, "lumo-art: %s\n", e.what());
    return 1;
  }
  return 0;
}
