/*
 * Turns the bytes of an issue file into the model from which the exports are written. The
 * directory is read first, and entries are then looked up in it by name: palette, pictures, font
 * and finally the index, which leads to the articles. Colours come before pictures because the
 * pictures are encoded with them, and the sections must exist before index lines are put into
 * them. A file without a readable directory ends the reading with an exception, whereas a missing
 * or ill-sized entry leaves a line in the model's skipped list and the rest goes on.
 */
#include "export/issue_model.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/issue_format.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "export/web_font.h"
#include "util/text.h"

namespace export_ {
namespace {

using authoring::kIndexFieldChars;
using authoring::kIndexRecords;
using authoring::kMenuPageRows;
using authoring::kMenuPages;
// A length byte and 38 characters make 39 bytes. An index record is two such fields, 78 bytes, so
// 118 records take 9204.
constexpr size_t kFieldBytes = 1 + kIndexFieldChars;

// Menu page (from 0) of each section picture 1..6.
constexpr int kSectionPage[6] = {0, 1, 3, 5, 4, 6};

// A menu text in UTF-8; control bytes, which the menu shows as glyphs, become spaces.
std::string Utf8(std::string_view cp) {
  std::vector<uint8_t> bytes(cp.begin(), cp.end());
  for (uint8_t& b : bytes)
    if (b < 0x20 || b == 0x7F) b = ' ';
  return authoring::Cp852ToUtf8(bytes);
}

// Changes ASCII letters only, whatever the locale; bytes of 0x80 and above pass through.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A file name the outputs can use for an entry: its name before the dot, when that is plain.
std::string SafeStem(std::string_view entry) {
  // "ART01.TXT" gives "art01"; without a dot the whole name is tried. An empty result tells
  // ReadIndex to make up a name from the item number.
  std::string stem = Lower(entry.substr(0, entry.find('.')));
  if (stem.empty() || stem.size() > 8) return {};
  for (char c : stem)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-')) return {};
  return stem;
}

// The standard 16 colours, for an issue without a usable palette.
authoring::Palette16 DefaultPalette() {
  static constexpr uint8_t kEga[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                          {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                          {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                          {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
  // Three bytes a colour, red, green and blue, so colour i starts at byte 3 * i.
  authoring::Palette16 p{};
  for (int i = 0; i < 16; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = kEga[i][c];
  return p;
}

// Serves one call of Read and fills the caller's model in place. The order of the steps there
// matters, as later ones use colours_ and the model's sections.
class ModelReader {
 public:
  ModelReader(const std::vector<uint8_t>& file, IssueModel& m)
      : file_(file), m_(m), d_(authoring::ReadDirectory(file)) {}

  void Read(const IssueMeta& meta) {
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, file_.size(), file_.data());
    sha256_digest(&ctx, m_.sha256.size(), m_.sha256.data());
    // The title "Abc" with number "5" becomes "Abc nr 5". The model's language keeps its default
    // when the metadata gives none.
    m_.title = meta.number.empty() ? meta.title : meta.title + " nr " + meta.number;
    m_.date = meta.date;
    m_.editors = meta.editors;
    if (!meta.language.empty()) m_.language = meta.language;
    if (!d_.headerWhole || !d_.lastIndexWhole)
      throw std::runtime_error("the file has no readable directory: it is no issue file");
    // Has to run before ReadPictures, which encodes pixels with colours_ and may replace the page
    // colour set here.
    ReadPalette();
    ReadPictures();
    if (auto font = Entry("fnt.fnt", "the issue's font (a monospaced one instead)")) {
      if (font->size() == 4096)
        m_.font = BitmapFontTtf(*font, "Lumo Issue");
      else
        Skip("the issue's font (a monospaced one instead): fnt.fnt holds " +
             std::to_string(font->size()) + " bytes, not 4096");
    }
    m_.sections.resize(kMenuPages);
    for (int p = 0; p < kMenuPages; ++p) {
      Section& s = m_.sections[p];
      s.page = p;
      s.name = p < static_cast<int>(meta.sectionNames.size()) && !meta.sectionNames[p].empty()
                   ? meta.sectionNames[p]
                   : "Dział " + std::to_string(p + 1);
      // Pictures count from 1: page index 3 gets picture 3, page 5 picture 4, and page 2 none. A
      // picture that could not be read is not assigned.
      for (int i = 0; i < 6; ++i)
        if (kSectionPage[i] == p && m_.sectionPictures[i].Present()) s.picture = i + 1;
    }
    ReadIndex();
  }

 private:
  void Skip(const std::string& what) { m_.skipped.push_back(what); }

  // The entry's bytes, or nothing (and a line in `skipped` saying what is missing for `what`).
  std::optional<std::span<const uint8_t>> Entry(std::string_view name, const std::string& what) {
    // The span returned owns nothing, so it must not be kept beyond the file's bytes. An entry can
    // be present and still be empty; callers check the size they need.
    const authoring::RecordView* r = authoring::FindRecord(d_, name);
    if (!r) {
      Skip(what + ": the issue has no entry " + std::string(name));
      return std::nullopt;
    }
    if (r->dataOutside) {
      Skip(what + ": the data of " + std::string(name) + " lies outside the file");
      return std::nullopt;
    }
    return authoring::RecordData(file_, *r);
  }

  void ReadPalette() {
    authoring::Palette16 p = DefaultPalette();
    if (auto bytes = Entry("ega.pal", "the issue's colours (standard ones instead)")) {
      if (auto read = authoring::PaletteFromEntry(*bytes))
        p = *read;
      else
        Skip(
            "the issue's colours (standard ones instead): ega.pal is not 48 bytes of 6-bit "
            "values");
    }
    // As the reader shows them: colour 1, the text, is fixed; colour 0 shows colour 3.
    p[3] = 48, p[4] = 48, p[5] = 55;
    // Bytes 9 to 11 are colour 3 and bytes 0 to 2 colour 0. It is done before the conversion
    // below, so pictures and page colours agree.
    std::copy(p.begin() + 9, p.begin() + 12, p.begin());
    for (int i = 0; i < 16; ++i) colours_[i] = authoring::PaletteColour(p, i);
    m_.colours.screen = colours_[3];
    m_.colours.text = colours_[1];
    m_.colours.highlight = colours_[5];
    // Provisional: ReadPictures replaces it with the frame's commonest colour when szp.raw can be
    // used.
    m_.colours.page = colours_[3];
  }

  // A picture entry (one byte a pixel) of at least `bytes` bytes; the reader reads no more.
  std::optional<std::span<const uint8_t>> Raw(std::string_view name, const std::string& what,
                                              size_t bytes) {
    // A longer entry is accepted, so callers must take just the first `bytes` bytes and not the
    // whole span.
    auto data = Entry(name, what);
    if (data && data->size() < bytes) {
      Skip(what + ": " + std::string(name) + " holds " + std::to_string(data->size()) +
           " bytes, not " + std::to_string(bytes));
      return std::nullopt;
    }
    return data;
  }

  // Only the low four bits of a pixel count, as there are 16 colours: 0x1F becomes 15. Needs
  // colours_ filled by ReadPalette.
  Picture Indexed(std::string fileName, int width, int height, int shownHeight,
                  std::vector<uint8_t> pixels) {
    for (uint8_t& p : pixels) p &= 0x0F;
    Picture pic{std::move(fileName), width, height, shownHeight, {}};
    pic.png = util::EncodePngIndexed(width, height, pixels, colours_);
    return pic;
  }

  // Each picture is independent, so one that fails leaves the others in place. Adding 17, about
  // half of 35, rounds the shown height to the nearest row: 50 rows give (2400 + 17) / 35 = 69,
  // where the exact value is 68.57.
  void ReadPictures() {
    // On the reading screen a pixel is 48/35 as high as it is wide.
    auto shown = [](int rows) { return (rows * 48 + 17) / 35; };
    // The position matters: EpubBook prefers titles[1] as the cover and falls back to titles[0].
    const char* titles[2][2] = {{"mag.ovp", "mag.png"}, {"lumo.ovp", "lumo.png"}};
    for (int t = 0; t < 2; ++t) {
      const std::string what = std::string("the title picture ") + titles[t][0];
      auto packed = Entry(titles[t][0], what);
      if (!packed) continue;
      // A damaged picture throws while it is unpacked; caught here, it costs only itself. These
      // pictures carry their own palette, so colours_ plays no part. A height of 200 is shown as
      // 240.
      try {
        const util::PngImage png = authoring::PictureToPng(authoring::UnpackPicture(*packed));
        // 320x200 on a 4:3 screen: a pixel is 6/5 as high as it is wide.
        m_.titles[t] = {titles[t][1], png.width, png.height, png.height * 6 / 5,
                        util::EncodePngIndexed(png.width, png.height, png.pixels, png.palette)};
      } catch (const std::runtime_error& e) {
        Skip(what + ": " + e.what());
      }
    }
    if (auto szp = Raw("szp.raw", "the page frame", 320 * 221)) {
      // Rows 200 and 201 never reach the screen: row 202 is shown under row 199.
      std::vector<uint8_t> px(szp->begin(), szp->begin() + 320 * 200);
      // Rows 202 to 220 are 19 more, so 219 rows remain of the 221 in the entry.
      px.insert(px.end(), szp->begin() + 320 * 202, szp->begin() + 320 * 221);
      // The page's ground: the colour most of the text area has.
      std::array<int, 16> count{};
      // The pixels are still raw here, so each is masked before it indexes the 16 counters. Rows 9
      // to 199 and columns 8 to 311 leave the border out of the count.
      for (int y = 9; y < 200; ++y)
        for (int x = 8; x < 312; ++x) ++count[px[320 * y + x] & 0x0F];
      // On a tie max_element returns the first, so the lower colour number wins.
      m_.colours.page = colours_[std::max_element(count.begin(), count.end()) - count.begin()];
      m_.frame = Indexed("szp.png", 320, 219, shown(219), std::move(px));
    }
    // The six pictures lie one after another, 320 * 50 = 16000 bytes each. An entry shorter than
    // 96000 bytes yields none of them.
    if (auto dzial = Raw("dzial.raw", "the section pictures", 6 * 16000)) {
      for (int i = 0; i < 6; ++i)
        m_.sectionPictures[i] = Indexed(
            "dzial-" + std::to_string(i + 1) + ".png", 320, 50, shown(50),
            std::vector<uint8_t>(dzial->begin() + 16000 * i, dzial->begin() + 16000 * (i + 1)));
    }
  }

  // Goes through the index in order, so sections list their lines as stored and an article belongs
  // to the first line that names it. Later lines naming the same entry share its index.
  void ReadIndex() {
    auto index = Entry("artspis.dat", "the contents and every article");
    if (!index) return;
    // Bytes beyond the last record are ignored and a partial record is dropped. With 9000 bytes,
    // 9000 / 78 gives 115 records, and items 116 to 118 are reported.
    const size_t records = std::min<size_t>(kIndexRecords, index->size() / (2 * kFieldBytes));
    if (records < static_cast<size_t>(kIndexRecords))
      Skip("index items " + std::to_string(records + 1) + " to 118: artspis.dat holds " +
           std::to_string(index->size()) + " bytes, not 9204");
    std::map<std::string, int> byEntry;  // entry name, as the lookup compares it -> article
    // Names already taken by pages and files of the exports. An entry NAV.TXT at item 12 is
    // therefore named nav-12.
    std::set<std::string> names = {"index", "nav", "cover", "style"};
    for (size_t k = 0; k < records; ++k) {
      const int item = static_cast<int>(k) + 1;
      // Record k starts at byte 78 * k with the title, and the entry name follows 39 bytes later:
      // 156 and 195 for k = 2.
      const uint8_t* titleField = index->data() + 2 * kFieldBytes * k;
      const uint8_t* nameField = titleField + kFieldBytes;
      // The menu shows all 38 stored characters, whatever the length byte says.
      const std::string_view shown(reinterpret_cast<const char*>(titleField + 1), kIndexFieldChars);
      const std::string_view stored(reinterpret_cast<const char*>(nameField + 1), kIndexFieldChars);
      // Matched on the stored characters, without regard to the length byte. Any name starting
      // with these five lower-case letters marks an unused row.
      if (stored.substr(0, 5) == "empty") continue;
      Section& section = m_.sections[k / kMenuPageRows];
      const authoring::MenuLine split = authoring::SplitMenuLine(shown);
      // Article -1 means that no text belongs to the line; it stays so for headings and for
      // entries that cannot be read, and NavPage passes such lines over.
      MenuLine line{item, Utf8(split.title), Utf8(split.author), -1, false};
      if (stored.substr(0, 5) == "dzial") {
        line.author.clear();  // a heading is one text, however it is spaced
        // For a title of spaces alone find_last_not_of gives npos, and npos + 1 wraps to 0; the
        // text is then empty and the heading is dropped.
        line.title = Utf8(std::string_view(shown).substr(0, shown.find_last_not_of(' ') + 1));
        line.heading = true;
        if (!line.title.empty()) section.lines.push_back(line);
        continue;
      }
      // The length byte may claim more than the field holds, so 200 is cut to 38 before trailing
      // spaces are trimmed.
      size_t length = std::min<size_t>(nameField[0], kIndexFieldChars);
      while (length > 0 && stored[length - 1] == ' ') --length;
      const std::string entry(stored.substr(0, length));
      const std::string what = "index item " + std::to_string(item) + " (\"" + line.title + "\")";
      // Only articles that were read are in byEntry, so a line repeating an entry that failed
      // tries it again and is reported under its own number.
      if (auto it = byEntry.find(Lower(entry)); it != byEntry.end()) {
        line.article = it->second;
        section.lines.push_back(line);
        continue;
      }
      // Added before the entry is checked, so the menu keeps the line even when its text cannot be
      // had.
      section.lines.push_back(line);
      if (entry.empty() || entry.size() > authoring::kNameBytes ||
          std::any_of(entry.begin(), entry.end(),
                      [](unsigned char c) { return c <= 0x20 || c >= 0x7F; })) {
        Skip(what + ": it names " + util::QuotedName(entry) + ", which is no entry name");
        continue;
      }
      auto bytes = Entry(entry, what);
      if (!bytes) continue;
      if (bytes->empty()) {
        Skip(what + ": " + entry + " is empty");
        continue;
      }
      Article a;
      a.item = item;
      a.entry = entry;
      a.title = line.title;
      a.author = line.author;
      std::string name = SafeStem(entry);
      if (name.empty()) name = "artykul-" + std::to_string(item);
      if (names.count(name)) name += "-" + std::to_string(item);
      names.insert(name);
      a.name = name;
      int control = 0;
      a.blocks = ArticleBlocks(*bytes, control);
      if (control)
        Skip(what + ": " + std::to_string(control) + " control byte" + (control == 1 ? "" : "s") +
             " of " + entry + ", shown as spaces");
      // Both indexes are taken before the push_back below, when the size is still the new
      // article's position. The line is the section's last, as nothing was added since.
      section.lines.back().article = static_cast<int>(m_.articles.size());
      byEntry[Lower(entry)] = static_cast<int>(m_.articles.size());
      m_.articles.push_back(std::move(a));
    }
  }

  // References, so the file's bytes and the model must outlive the reader.
  const std::vector<uint8_t>& file_;
  IssueModel& m_;
  authoring::DirectoryView d_;
  // Indexed by pixel value 0 to 15, with the screen's changes to the palette already applied.
  std::vector<util::Rgb> colours_ = std::vector<util::Rgb>(16);
};

}  // namespace

IssueModel ReadIssueModel(const std::vector<uint8_t>& file, const IssueMeta& meta) {
  IssueModel m;
  ModelReader(file, m).Read(meta);
  return m;
}

// Gives 64 lower-case digits, the high half of each byte first, so 0x0A is written as "0a".
std::string HexDigest(const std::array<uint8_t, 32>& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (uint8_t b : digest) {
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace export_
