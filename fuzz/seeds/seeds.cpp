// lumo-fuzz-seeds OUTDIR: writes each fuzz target's seed inputs into OUTDIR/<target>/, made with
// our own authoring library from the demonstration issue, so that no binary needs keeping in
// the repository. Seeds are inputs the parsers accept (or the defined failures), so that
// fuzzing starts from inputs that reach deep.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/demo_issue.h"
#include "authoring/font.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "support/harness.h"
#include "support/reader_input.h"
#include "util/png.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using fuzzing::ReaderInput;

class Seeds {
 public:
  Seeds(const fs::path& root, const std::string& target) : dir_(root / target) {
    fs::create_directories(dir_);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  }
  void Add(const Bytes& bytes) {
    char name[32];
    std::snprintf(name, sizeof name, "seed-%02d", count_++);
    fuzzing::WriteFile(dir_ / name, bytes);
  }
  void Add(uint8_t prefix, const Bytes& bytes) {
    Bytes b{prefix};
    b.insert(b.end(), bytes.begin(), bytes.end());
    Add(b);
  }
  void Add(uint8_t prefix, const std::string& text) {
    Add(prefix, Bytes(text.begin(), text.end()));
  }

 private:
  fs::path dir_;
  int count_ = 0;
};

// A file of the source tree (the sample issue's sources).
std::string SourceText(const fs::path& relative) {
  const Bytes b = authoring::ReadFileBytes(fs::path(LUMO_SOURCE_DIR) / relative);
  return {b.begin(), b.end()};
}

authoring::IssueEntry Entry(std::string name, Bytes data) {
  return {std::move(name), std::move(data), std::nullopt};
}

Bytes DemoFile() { return authoring::BuildIssue(authoring::DemoIssueEntries()); }

Bytes SmallIssue(std::optional<uint32_t> directoryAt = std::nullopt) {
  authoring::IssueLayout layout;
  layout.directoryAt = directoryAt;
  return authoring::BuildIssue(
      {Entry("FNT.FNT", authoring::DemoFont()), Entry("EGA.PAL", authoring::DemoPalette()),
       Entry("POMOC.TXT", authoring::DemoArticleText(30, 1))},
      layout);
}

void Archive(const fs::path& root) {
  Seeds s(root, "archive");
  s.Add(DemoFile());
  s.Add(SmallIssue());
  s.Add(SmallIssue(17600));  // the header words 192 and 35
}

void Export(const fs::path& root) {
  Seeds s(root, "export");
  s.Add(DemoFile());
  s.Add(SmallIssue());
  // The sample's articles, wrapped and hyphenated by the builder, under the demo's index.
  std::vector<authoring::IssueEntry> entries = authoring::DemoIssueEntries();
  for (authoring::IssueEntry& e : entries)
    if (e.name == "pomoc.txt")
      e.data = authoring::ArticleFromText(SourceText("sample/texts/kurs.txt"), "kurs.txt");
  s.Add(authoring::BuildIssue(entries));
}

void Packed(const fs::path& root) {
  Seeds s(root, "packed");
  for (int variant = 0; variant < 2; ++variant) {
    Bytes b{0, 0};
    Bytes picture = authoring::DemoTitlePicture(variant);
    b.insert(b.end(), picture.begin(), picture.end());
    s.Add(b);
  }
  s.Add(Bytes{0x00, 0xFF, 0xF9, 0x00, 0x01, 0x07, 0xFA, 0x01, 0xFA, 0x33,
              0xFA});  // long run at the end
}

void Index(const fs::path& root) {
  Seeds s(root, "index");
  const Bytes index = authoring::DemoIndex(authoring::DemoArticles());
  s.Add(index);
  s.Add(Bytes(index.begin(), index.begin() + 39 * 5));
  Bytes missing = index;  // the first article names an entry the archive lacks
  const std::string name = "brak.txt";
  std::copy(name.begin(), name.end(), missing.begin() + 78 * 5 + 40);
  s.Add(missing);
}

void Article(const fs::path& root) {
  Seeds s(root, "article");
  s.Add(0, authoring::DemoArticleText(30, 1));
  s.Add(0, authoring::DemoArticleText(750, 2));  // 29998 bytes: the last spread passes the buffer
  Bytes big{1, 0xFF, 0xFF, 0, 0};                // declared 65535 bytes
  Bytes text = authoring::DemoArticleText(760, 3);  // more than the buffer
  big.insert(big.end(), text.begin(), text.end());
  s.Add(big);
}

std::string BdfSample() {
  std::string bdf =
      "STARTFONT 2.1\nFONT -lumo-seed-medium-r-normal--12-120-75-75-c-80-iso10646-1\n"
      "SIZE 12 75 75\nFONTBOUNDINGBOX 8 12 0 -2\nSTARTPROPERTIES 2\nFONT_ASCENT 10\n"
      "FONT_DESCENT 2\nENDPROPERTIES\nCHARS 2\n";
  for (int code : {65, 0x105}) {  // A and a with ogonek (in code page 852)
    bdf += "STARTCHAR c" + std::to_string(code) + "\nENCODING " + std::to_string(code) +
           "\nSWIDTH 500 0\nDWIDTH 8 0\nBBX 8 12 0 -2\nBITMAP\n";
    for (int row = 0; row < 12; ++row) bdf += row % 3 ? "42\n" : "7E\n";
    bdf += "ENDCHAR\n";
  }
  return bdf + "ENDFONT\n";
}

std::string ManifestSample() {
  return "stub = \"stub.exe\"\ndirectory_at = 17600\ncheck_names = true\n\n"
         "[[entry]]\nname = \"fnt.fnt\"\nfile = \"fnt.fnt\"\nname_bytes = "
         "\"464E542E464E540000000000\"\n\n"
         "[[entry]]\nname = \"logo.raw\"\nsource = \"logo.png\"\nconvert = \"picture\"\n"
         "options = { width = 640, height = 28, count = 1, palette = \"ega.txt\" }\n\n"
         "[[entry]]\nname = \"x.bin\"\nsource = \"x.src\"\nconvert = \"text\"\n"
         "options = { ratio = 1.5, loud = true, \"odd key\" = \"\\u0001\" }\n";
}

// What FuzzedDataProvider::ConsumeRandomLengthString reads back as `bytes`.
void PutString(Bytes& out, const Bytes& bytes) {
  for (uint8_t b : bytes) {
    out.push_back(b);
    if (b == '\\') out.push_back('\\');
  }
  out.push_back('\\');
  out.push_back('x');
}

void Authoring(const fs::path& root) {
  // The kinds of fuzz/targets/authoring.cpp, in its order.
  enum : uint8_t { kManifest, kPng, kPalette, kBdf, kUtf8, kPacked, kDirectory, kBuild };
  Seeds s(root, "authoring");
  // The text seeds must parse, or fuzzing would start outside their formats.
  authoring::ParseManifest(ManifestSample(), root, "seed manifest");
  authoring::ParseBdf(BdfSample(), "seed font");
  s.Add(kManifest, ManifestSample());
  s.Add(kManifest, SourceText("sample/issue.toml"));

  const Bytes picture = authoring::UnpackPicture(authoring::DemoTitlePicture(0));
  const util::PngImage title = authoring::PictureToPng(picture);
  const Bytes titlePng =
      util::EncodePngIndexed(title.width, title.height, title.pixels, title.palette);
  s.Add(kPng, titlePng);
  s.Add(kPng, authoring::FontToSheetPng(authoring::DemoFont()));
  std::vector<util::Rgb> sixteen;
  authoring::Palette16 palette{};
  const Bytes demoPalette = authoring::DemoPalette();
  std::copy(demoPalette.begin(), demoPalette.end(), palette.begin());
  for (int i = 0; i < 16; ++i) sixteen.push_back(authoring::PaletteColour(palette, i));
  Bytes logo(64 * 28);
  for (size_t i = 0; i < logo.size(); ++i) logo[i] = static_cast<uint8_t>(i / 7 % 16);
  const Bytes logoPng = util::EncodePngIndexed(64, 28, logo, sixteen);
  s.Add(kPng, logoPng);
  Bytes rgb(16 * 4 * 3);
  for (size_t i = 0; i < 16 * 4; ++i) {
    util::Rgb c = sixteen[i % 16];
    std::copy(c.begin(), c.end(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * i));
  }
  s.Add(kPng, util::EncodePngRgb(16, 4, rgb));

  s.Add(kPalette, authoring::PaletteToText(palette));
  s.Add(kPalette, std::string("# hex and decimal\n#2c3c5c\n0 0 0 # black\n") +
                      std::string(14 * 6, ' ') + "\n");
  s.Add(kBdf, BdfSample());
  s.Add(kUtf8,
        std::string(
            "\xEF\xBB\xBF"
            "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84\n"
            "\xE2\x80\x9E"
            "cytat"
            "\xE2\x80\x9D"));
  s.Add(kPacked, authoring::DemoTitlePicture(1));
  s.Add(kDirectory, SmallIssue(17600));

  // A build: four files (a PNG, a palette text, a BDF font, raw bytes), then its manifest.
  Bytes build{kBuild};
  PutString(build, logoPng);
  const std::string paletteText = authoring::PaletteToText(palette), bdf = BdfSample();
  PutString(build, Bytes(paletteText.begin(), paletteText.end()));
  PutString(build, Bytes(bdf.begin(), bdf.end()));
  PutString(build, authoring::DemoArticleText(20, 4));
  const std::string manifest =
      "[[entry]]\nname = \"logo.raw\"\nsource = \"a.png\"\nconvert = \"picture\"\n"
      "options = { width = 64, height = 28 }\n\n"
      "[[entry]]\nname = \"ega.pal\"\nsource = \"b.txt\"\nconvert = \"palette\"\n\n"
      "[[entry]]\nname = \"fnt.fnt\"\nsource = \"c.bdf\"\nconvert = \"font\"\n\n"
      "[[entry]]\nname = \"pomoc.txt\"\nfile = \"d.bin\"\n";
  build.insert(build.end(), manifest.begin(), manifest.end());
  s.Add(build);
}

ReaderInput Run(
    std::initializer_list<std::pair<ReaderInput::Command, std::pair<uint8_t, uint8_t>>> steps) {
  ReaderInput in;
  for (const auto& [op, ab] : steps) in.script.push_back({op, ab.first, ab.second});
  return in;
}

void Reader(const fs::path& root) {
  using R = ReaderInput;
  Seeds s(root, "reader");
  const std::pair<uint8_t, uint8_t> none{0, 0};
  // To the menu and out.
  s.Add(Run({{R::kWait, none}, {R::kEsc, none}}).Encode());
  // Enter opens the selected article; turn its pages, back to the menu, down and up, out.
  s.Add(Run({{R::kWait, none},
             {R::kEnter, none},
             {R::kWait, none},
             {R::kRight, none},
             {R::kWait, none},
             {R::kRight, none},
             {R::kWait, none},
             {R::kLeft, none},
             {R::kWait, none},
             {R::kEsc, none},
             {R::kWait, none},
             {R::kDown, none},
             {R::kRight, none},
             {R::kWait, none},
             {R::kRight, none},
             {R::kWait, none},
             {R::kUp, none},
             {R::kEsc, none}})
            .Encode());
  // A click on the first article's line, an edge click in the article, a right click out.
  s.Add(Run({{R::kWait, none},
             {R::kClickLeft, {40, 73}},
             {R::kWait, none},
             {R::kClickLeft, {255, 100}},
             {R::kClickRight, {128, 128}},
             {R::kWait, none},
             {R::kEsc, none}})
            .Encode());
  // No lumo.cfg.
  R noConfig;
  noConfig.flags = R::kNoConfig;
  s.Add(noConfig.Encode());
  // A heap that holds the title pictures but not the section pictures.
  R smallHeap = Run({{R::kWait, none}, {R::kEsc, none}});
  smallHeap.flags = R::kHeap;
  smallHeap.heapParagraphs = 48 * 1024 / 16;
  s.Add(smallHeap.Encode());
  // The first article's line names an entry the archive lacks; Enter on it.
  R missing =
      Run({{R::kWait, none}, {R::kUp, none}, {R::kEnter, none}, {R::kWait, none}, {R::kEsc, none}});
  const std::string name = "brak.txt";
  Bytes field{static_cast<uint8_t>(name.size())};
  field.insert(field.end(), name.begin(), name.end());
  missing.mutations.push_back({0, R::kIndexField, 5, 1, field});
  s.Add(missing.Encode());
  // Music on, without a module; an article cut short and a title picture cut inside a token.
  R music = Run({{R::kWait, none},
                 {R::kEnter, none},
                 {R::kWait, none},
                 {R::kEsc, none},
                 {R::kWait, none},
                 {R::kEsc, none}});
  music.flags = R::kMusic;
  music.config[0] = 1;
  music.mutations.push_back({12, R::kTruncate, 0, 100, {}});
  music.mutations.push_back({7, R::kTruncate, 0, 1001, {}});
  music.patches.push_back({2, R::kSize, 9203});
  s.Add(music.Encode());
}

void Texts(const fs::path& root) {
  // The kinds of fuzz/targets/texts.cpp: article source, article entry, contents, index entry.
  Seeds s(root, "texts");
  for (const char* name : {"sample/texts/pomoc.txt", "sample/texts/kurs.txt"}) {
    const std::string text = SourceText(name);
    s.Add(0, text);
    s.Add(1, authoring::ArticleFromText(text, name));
  }
  s.Add(1, authoring::DemoArticleText(30, 1));
  const std::string contents = SourceText("sample/contents.toml");
  s.Add(2, contents);
  s.Add(3,
        authoring::IndexFromContents(authoring::ParseContents(contents, "contents"), "contents"));
  s.Add(3, authoring::DemoIndex(authoring::DemoArticles()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumo-fuzz-seeds OUTDIR\n");
    return 2;
  }
  try {
    const fs::path root = argv[1];
    Archive(root);
    Export(root);
    Packed(root);
    Index(root);
    Article(root);
    Authoring(root);
    Reader(root);
    Texts(root);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
