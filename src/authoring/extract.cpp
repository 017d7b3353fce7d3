/*
 * Takes an issue file apart into a manifest and source files that build back to the same bytes.
 * Plan first has CheckLayout refuse a file the builder could not lay out again, then gives an
 * entry an editable form if converting it back in memory is exact, and otherwise keeps its raw
 * bytes. WriteAndBuildAgain writes a plan to a folder, builds it from there and returns the
 * entries that differ, which PlanWithRaw accepts as the ones to keep raw. The code relies on a
 * record's index being its position in the directory, in the forms and in the manifest.
 */
#include "authoring/extract.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>

#include "authoring/article_text.h"
#include "authoring/contents.h"
#include "authoring/extract_plan.h"
#include "authoring/font.h"
#include "authoring/issue_format.h"
#include "authoring/packed.h"
#include "authoring/palette.h"
#include "authoring/pictures.h"
#include "authoring/verify.h"
#include "util/atomic_file.h"
#include "util/folder_swap.h"
#include "util/png.h"
#include "util/text.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

constexpr const char* kStubName = "stub.exe";
constexpr int64_t kLargestIssue = 0x7FFFFFFF;  // offsets are signed 32-bit

// Changes ASCII letters only and leaves other bytes alone, whatever the locale.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool NameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// 1 to 8 name characters, optionally a dot and 1 to 3 more: such a name is also a safe file
// name, with no path, no dot files and nothing a shell or a file system treats specially.
bool Plain83(std::string_view name) {
  // Splits at the first dot. A second dot ends up in the extension, where NameCharacter refuses
  // it: "a.b.c" has the extension "b.c", which is short enough but fails on the dot.
  size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8) return false;
  // A name ending in a dot has an empty extension and is refused, while a name with no dot at all
  // passes.
  if (dot != std::string_view::npos && (ext.empty() || ext.size() > 3)) return false;
  return std::all_of(base.begin(), base.end(), NameCharacter) &&
         std::all_of(ext.begin(), ext.end(), NameCharacter);
}

std::vector<uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Checks that the builder, given the stub and the entries in directory order, lays the file out
// as it is: the directory right after the load image, the data in directory order without gaps,
// nothing after the last entry.
DirectoryView CheckLayout(const std::vector<uint8_t>& file) {
  // Throws, so the code after each check can count on what the check established.
  auto refuse = [](const std::string& why) { throw ExtractRefused(why); };
  if (static_cast<int64_t>(file.size()) > kLargestIssue)
    refuse("the file is larger than 2 GiB, beyond what an issue's offsets reach");
  if (std::optional<std::string> why = NotAnIssueFile(file)) refuse(*why);
  DirectoryView d = ReadDirectory(file);
  // The bytes before the directory become the stub, which must at least hold the header words.
  if (d.directoryAt < static_cast<int64_t>(kHeaderWordsEnd))
    refuse("the MZ header puts the directory at " + std::to_string(d.directoryAt) +
           ", inside the header itself");
  if (!d.lastIndexWhole || d.missingRecords)
    refuse("the directory (at " + std::to_string(d.directoryAt) + ", " +
           std::to_string(d.lastIndex + 1u) + " records) runs past the end of the file");
  // Where the first entry's data must begin: after the directory's 2-byte word and its records.
  // The word holds the last index, not the count, so a value of 2 means three records. The sum is
  // done in 64 bits so that it cannot wrap.
  uint64_t expected =
      static_cast<uint64_t>(d.directoryAt) + 2 + kRecordBytes * (d.lastIndex + 1ull);
  for (const RecordView& r : d.records) {
    std::string record = "record " + std::to_string(r.index);
    if (r.recordCut) refuse(record + " is cut by the end of the file");
    if (r.nameTooLong)
      refuse(record + ": its name length byte is " + std::to_string(r.nameLength) +
             ", over 12; such a record cannot be made again");
    std::string name = r.Name();
    if (!Plain83(name))
      refuse(record + " " + util::QuotedName(name) +
             ": not a plain 8.3 name (letters, digits, _ and -, one dot), so no file is made "
             "for it; nothing was written");
    // Size and bounds are settled before the casts to unsigned below. The functions that later cut
    // an entry out of the file by offset and size do not check again.
    if (r.size < 0 || r.dataOutside)
      refuse(record + " " + util::QuotedName(name) + ": its data (" + std::to_string(r.size) +
             " bytes at " + std::to_string(r.offset) + ") lies outside the file");
    // An empty entry must also start at the expected place; it then leaves that place unchanged
    // for the next one.
    if (static_cast<uint64_t>(r.offset) != expected)
      refuse(record + " " + util::QuotedName(name) + ": its data begins at " +
             std::to_string(r.offset) + ", not at " + std::to_string(expected) +
             " where the entry before it ends; the builder writes entries in directory order "
             "without gaps, so this file cannot be made again");
    expected += static_cast<uint64_t>(r.size);
  }
  // Whatever is left after the last entry would be lost in a rebuild, so the file is refused
  // rather than shortened.
  if (expected != file.size())
    refuse(std::to_string(file.size() - expected) +
           " bytes follow the last entry; the builder writes none, so this file cannot be made "
           "again");
  return d;
}

// The palette the raw pictures are drawn with in their PNGs, and matched against when they are
// built again: the issue's own. Without one they stay raw.
std::optional<Palette16> PicturePalette(const std::vector<uint8_t>& file, const DirectoryView& d) {
  for (const RecordView& r : d.records) {
    // The first entry of this name decides, in either letter case. If its bytes make no palette
    // the result is empty, and no later entry is tried.
    if (Upper(r.Name()) != "EGA.PAL") continue;
    auto bytes = std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                        static_cast<size_t>(r.size));
    return PaletteFromEntry(bytes);
  }
  return std::nullopt;
}

// An empty kind marks the raw form. Its bytes stay empty too, because Plan copies them from the
// file.
struct Editable {
  std::string kind;  // converter; empty: raw
  std::string suffix;
  std::vector<uint8_t> bytes;
  std::string why;  // when raw: why the editable form was not taken
};

using Check = std::optional<std::string>;  // a reason not to take the form; none: exact

// An empty reason means that no editable form was expected, and Plan then lists the entry as plain
// "raw".
Editable Raw(std::string why) { return {"", "", {}, std::move(why)}; }

// The editable form of an entry by its name, checked by converting it back in memory.
Editable EditableForm(const std::string& name, std::span<const uint8_t> bytes,
                      const std::optional<Palette16>& palette,
                      const std::set<std::string>& articles) {
  // The first branch that fits the name decides, so the fixed names come before the articles: an
  // article listed under the name of the font would still be treated as the font.
  const std::string upper = Upper(name);
  // The size is compared first because std::equal reads as many bytes from the entry as the
  // rebuilt data has.
  auto exact = [&](const std::vector<uint8_t>& back) {
    return back.size() == bytes.size() && std::equal(back.begin(), back.end(), bytes.begin());
  };
  // A converter that throws on odd data costs the entry its editable form, not the whole
  // extraction; the message becomes the reason shown in the listing.
  try {
    if (upper == "FNT.FNT") {
      if (bytes.size() != kFontBytes) return Raw("not 4096 bytes, so no glyph sheet");
      std::vector<uint8_t> png = FontToSheetPng(bytes);
      // The PNG is decoded again rather than the glyphs compared directly, so the check takes in
      // the image encoding as well.
      if (!exact(FontFromSheet(util::DecodePng(png, name), name)))
        return Raw("its glyph sheet does not give it back");
      return {"font", ".png", std::move(png), ""};
    }
    if (upper == "EGA.PAL") {
      std::optional<Palette16> p = PaletteFromEntry(bytes);
      if (!p) return Raw("not 48 bytes of values 0..63, so no palette text");
      std::string text = PaletteToText(*p);
      Palette16 back = PaletteFromText(text, name);
      if (!exact({back.begin(), back.end()})) return Raw("its text does not give it back");
      return {"palette", ".txt", Bytes(text), ""};
    }
    // Size and colour range are tested before the palette, so a picture of the wrong shape is
    // reported as such even when the issue has no palette.
    if (std::optional<PictureShape> shape = PictureShapeFor(name)) {
      if (!IsPlainPicture(bytes, *shape))
        return Raw("not " + std::to_string(shape->Bytes()) + " bytes of colours 0..15, so no PNG");
      if (!palette) return Raw("the issue has no palette to give a PNG its colours");
      std::vector<uint8_t> png = PictureToPng(bytes, *shape, *palette);
      PictureSource source{name, util::DecodePng(png, name)};
      // Matched against the same palette that coloured the PNG. If a pixel comes back as another
      // index, the whole picture stays raw.
      if (!exact(PictureFromPngs(std::span(&source, 1), *shape, &*palette)))
        return Raw("its PNG does not give it back");
      return {"picture", ".png", std::move(png), ""};
    }
    if (upper.size() > 4 && upper.substr(upper.size() - 4) == ".OVP") {
      util::PngImage image = PictureToPng(UnpackPicture(bytes));
      std::vector<uint8_t> png =
          util::EncodePngIndexed(image.width, image.height, image.pixels, image.palette);
      // The same picture can be packed in more than one way. An entry may unpack well and still
      // give other bytes when packed again, and then it must stay raw.
      if (!exact(PackPicture(PictureFromPng(util::DecodePng(png, name)))))
        return Raw("packed differently from the way the packer packs it");
      return {"packed", ".png", std::move(png), ""};
    }
    // A placeholder: Plan replaces it with the result of IndexForm for the index it picks.
    if (upper == "ARTSPIS.DAT") return Raw("");  // made once the article files are named
    // The set holds upper-case names taken from the index. A text that the index does not list
    // stays raw, even if it is named .txt.
    if (articles.count(upper)) {
      std::optional<std::string> text = ArticleToText(bytes);
      if (!text) return Raw("not article text in 40-byte lines");
      if (!exact(ArticleFromText(*text, name))) return Raw("its text does not give it back");
      return {"text", ".txt", Bytes(*text), ""};
    }
  } catch (const std::exception& e) {
    return Raw(e.what());
  }
  return Raw("");
}

// The index as contents. The articles' entries stay in the manifest, in their places in the
// directory, so the contents name no sources.
Editable IndexForm(const std::string& name, std::span<const uint8_t> bytes) {
  try {
    std::optional<Contents> contents = ContentsFromIndex(bytes);
    if (!contents) return Raw("not laid out as the menu's contents");
    std::string text = FormatContents(*contents);
    // Goes through the written text, not the parsed contents, so anything that formatting or
    // parsing loses shows up as a difference.
    std::vector<uint8_t> back = IndexFromContents(ParseContents(text, name), name);
    if (back.size() != bytes.size() || !std::equal(back.begin(), back.end(), bytes.begin()))
      return Raw("its contents do not give it back");
    return {"index", ".toml", Bytes(text), ""};
  } catch (const std::exception& e) {
    return Raw(e.what());
  }
}

// The plan, with the entries of `forceRaw` (directory indices) kept as raw bytes.
ExtractPlan Plan(const std::vector<uint8_t>& file, const std::set<uint32_t>& forceRaw) {
  // Must come first: everything below slices the file by the records' offsets and sizes without
  // testing them.
  DirectoryView d = CheckLayout(file);
  const std::optional<Palette16> palette = PicturePalette(file, d);

  // Collected before any form is chosen, because EditableForm recognises an article by its being
  // listed here. Only the first index entry counts.
  std::set<std::string> articles;
  for (const RecordView& r : d.records) {
    if (Upper(r.Name()) != "ARTSPIS.DAT") continue;
    auto index = std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                        static_cast<size_t>(r.size));
    for (const IndexItem& item : IndexArticleItems(index)) articles.insert(Upper(item.fileName));
    break;
  }

  ExtractPlan plan;
  plan.manifest.stub = kStubName;
  plan.manifest.checkNames = true;
  // One record flagged lowerCase turns name checking off for the whole manifest. Entry names are
  // then kept as spelled instead of being lowered.
  for (const RecordView& r : d.records)
    plan.manifest.checkNames = plan.manifest.checkNames && !r.lowerCase;
  // The stub is everything before the directory, copied byte for byte.
  plan.files.push_back(
      {kStubName, std::vector<uint8_t>(file.begin(), file.begin() + d.directoryAt)});

  // Reserving these two keeps an entry from overwriting the manifest or the stub: an entry 4
  // called STUB.EXE is written as "4-stub.exe".
  std::set<std::string> taken = {kManifestName, kStubName};
  auto fileName = [&](const RecordView& r, const std::string& suffix) {
    const std::string base = Lower(r.Name());
    // The suffix is added to the full name, as in ega.pal.txt, except that an article already
    // ending in .txt keeps its name.
    const std::string plain = suffix == ".txt" && base.ends_with(".txt") ? base : base + suffix;
    std::string wanted = plain;
    // The insert both tests and reserves the name. After a clash the record's index goes in front,
    // and if that is taken too, a counter follows it: "4-stub.exe", then "4-1-stub.exe".
    for (int n = 0; !taken.insert(wanted).second; ++n) {
      // Appended piece by piece: g++ 12 misreads "-" + std::to_string(n) as an overlap.
      wanted = std::to_string(r.index);
      if (n) wanted.append("-").append(std::to_string(n));
      wanted.append("-").append(plain);
    }
    return wanted;
  };

  std::vector<Editable> forms;
  std::vector<std::string> names(d.records.size());
  std::optional<size_t> indexAt;
  for (const RecordView& r : d.records) {
    auto bytes = std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                        static_cast<size_t>(r.size));
    Editable form = forceRaw.count(r.index) ? Raw("its source did not build back to it")
                                            : EditableForm(r.Name(), bytes, palette, articles);
    // The index waits until the other entries have their names, so in a clash it is the index that
    // gets the prefixed one. An index forced to raw is named at once like any other entry.
    if (Upper(r.Name()) == "ARTSPIS.DAT" && !indexAt && !forceRaw.count(r.index)) {
      // One form is added per record, so the current size is this record's position.
      indexAt = forms.size();
      names[r.index] = "";  // named below, after the articles
    } else {
      names[r.index] = fileName(r, form.suffix);
    }
    forms.push_back(std::move(form));
  }
  if (indexAt) {
    const RecordView& r = d.records[*indexAt];
    auto bytes = std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                        static_cast<size_t>(r.size));
    forms[*indexAt] = IndexForm(r.Name(), bytes);
    names[r.index] = fileName(r, forms[*indexAt].suffix);
  }

  for (const RecordView& r : d.records) {
    Editable& form = forms[r.index];
    ManifestEntry e;
    e.name = plan.manifest.checkNames ? Lower(r.Name()) : r.Name();
    bool leftovers = false;
    // Bytes after the end of the name are normally zero. If any is not, the whole field goes into
    // the manifest, since a rebuild from the name alone would lose them.
    for (size_t i = r.nameLength; i < kNameBytes; ++i) leftovers = leftovers || r.nameBytes[i];
    if (leftovers) e.nameBytes = r.nameBytes;
    std::string how;
    // A raw entry is named under file and copied unchanged; a converted one is named under source
    // together with its converter.
    if (form.kind.empty()) {
      e.file = names[r.index];
      plan.files.push_back(
          {names[r.index],
           std::vector<uint8_t>(file.begin() + r.offset, file.begin() + r.offset + r.size)});
      how = form.why.empty() ? "raw" : "raw (" + form.why + ")";
    } else {
      e.source = names[r.index];
      e.convert = form.kind;
      plan.files.push_back({names[r.index], std::move(form.bytes)});
      how = form.kind;
    }
    // The fixed columns take 40 characters with the usual name lengths. The reason can be of any
    // length, so it is appended outside the buffer.
    char line[64];
    std::snprintf(line, sizeof line, "%5u  %-12s  %-18s ", r.index, r.Name().c_str(),
                  names[r.index].c_str());
    plan.lines.push_back(line + how);
    plan.manifest.entries.push_back(std::move(e));
  }
  return plan;
}

std::vector<uint8_t> ManifestBytes(const Manifest& m) { return Bytes(FormatManifest(m)); }

// Writes the plan into `folder` (a fresh one) and builds it again. Returns the entries whose
// sources did not give their bytes; throws when the whole does not come back.
std::set<uint32_t> WriteAndCheck(const ExtractPlan& plan, const std::vector<uint8_t>& file,
                                 const fs::path& folder) {
  for (const ExtractedFile& f : plan.files) util::WriteFileAtomic(folder / f.name, f.bytes);
  util::WriteFileAtomic(folder / kManifestName, ManifestBytes(plan.manifest));

  // Read back from the folder instead of using the plan in memory, so the check covers the
  // manifest's text and the files as written.
  Manifest m = ReadManifest(folder / kManifestName);
  DirectoryView d = ReadDirectory(file);
  std::optional<Palette16> palette;
  try {
    palette = BuiltPalette(m);
  } catch (const std::exception&) {
  }
  std::set<uint32_t> differ;
  // The manifest lists entries in directory order, so entry i belongs to record i.
  for (size_t i = 0; i < m.entries.size(); ++i) {
    const ManifestEntry& e = m.entries[i];
    const RecordView& r = d.records[i];
    std::vector<uint8_t> made;
    try {
      made = EntryBytes(m, e, palette);
    } catch (const std::exception&) {
      // A source that does not convert counts as one that differs, so the caller can ask for that
      // entry raw.
      differ.insert(r.index);
      continue;
    }
    if (made.size() != static_cast<size_t>(r.size) ||
        !std::equal(made.begin(), made.end(), file.begin() + r.offset))
      differ.insert(r.index);
  }
  // The whole is compared only once the entries agree. A difference then lies in the stub, the
  // directory or the layout, which keeping entries raw would not cure, so it throws.
  if (differ.empty() && BuildFromManifest(m) != file)
    throw std::runtime_error("internal error: the extracted sources do not build the same file");
  return differ;
}

}  // namespace

// The first attempt, with no entry forced to raw.
ExtractPlan PlanExtract(const std::vector<uint8_t>& file) { return Plan(file, {}); }

// For a further attempt, with the indices that WriteAndBuildAgain returned. Indices from earlier
// attempts must be passed again, as nothing is remembered between calls.
ExtractPlan PlanWithRaw(const std::vector<uint8_t>& file, const std::set<uint32_t>& forceRaw) {
  return Plan(file, forceRaw);
}

// An empty result means the folder builds the same file byte for byte. Otherwise the folder holds
// a plan that does not, and a new plan needs a fresh folder.
std::set<uint32_t> WriteAndBuildAgain(const ExtractPlan& plan, const std::vector<uint8_t>& file,
                                      const fs::path& folder) {
  return WriteAndCheck(plan, file, folder);
}

}  // namespace authoring
