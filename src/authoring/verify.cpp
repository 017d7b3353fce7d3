/*
 * Checks an issue file against what its reader can load, and collects the findings as text instead
 * of stopping at the first. CheckIssue works from the outside in: header and directory, the flags
 * of each record, the entries in kRequired, then the articles the index names. The index is picked
 * up while the required entries are checked, so the article step depends on that loop having run.
 * Faults go to `problems` and lesser remarks to `notes`. A header or directory that is not whole
 * ends the check early, because nothing could be looked up after it.
 */
#include "authoring/verify.h"

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>

#include "authoring/issue_format.h"
#include "authoring/packed.h"
#include "util/text.h"

namespace authoring {
namespace {

constexpr size_t kArticleLimit = 30001;  // the reader's page buffer
constexpr size_t kLineBytes = 40;        // 38 characters, CR, LF
constexpr size_t kLineChars = 38;
constexpr int kIndexRecords = 118;
constexpr size_t kFieldBytes = 39;
// 118 records of two 39-byte fields make 9204 bytes, the size kRequired asks of ARTSPIS.DAT.
constexpr size_t kIndexBytes = kIndexRecords * 2 * kFieldBytes;
constexpr int kMenuRows = 17;

// A size of 0 marks a packed picture, which has no fixed length and goes to CheckPacked instead.
// For the others the third column opens a sentence that CheckIssue finishes with "exactly" and the
// size.
constexpr RequiredEntry kRequired[] = {
    {"FNT.FNT", 4096, "the font loader reads"},
    {"EGA.PAL", 48, "the palette loader reads"},
    {"ARTSPIS.DAT", 9204, "the menu reads 118 records of 78 bytes,"},
    {"LOGO.RAW", 17920, "the logo loader takes 640x28 pixels,"},
    {"SZP.RAW", 70720, "the page frame loader takes 320x221 pixels,"},
    {"DOL.RAW", 64000, "the bottom panel loader takes 640x100 pixels,"},
    {"DZIAL.RAW", 96000, "the section pictures are six of 320x50 pixels,"},
    {"MAG.OVP", 0, "the first title picture"},
    {"LUMO.OVP", 0, "the second title picture"},
};

// Several flags can hold at once and are joined with commas. An empty result means none of them is
// set, which is how CheckIssue tells the records it can pass over.
std::string Marks(const RecordView& r) {
  std::string m;
  auto add = [&](bool on, const char* what) {
    if (on) m += (m.empty() ? "" : ", ") + std::string(what);
  };
  add(r.recordCut, "the record is cut by the end of the file");
  add(r.dataOutside, "its data lies outside the file");
  add(r.nameTooLong, "its name length is over 12, so it is never found");
  add(r.lowerCase, "its name has lower-case letters, so it is never found");
  add(r.duplicate, "an earlier record has the same name, so it is never found");
  return m;
}

// `n` counts from 1, pages and rows from 0, with 17 rows a page: item 17 is page 0, row 16, and
// item 18 is page 1, row 0.
std::string ItemPlace(int n) {
  return "index item " + std::to_string(n) + " (menu page " + std::to_string((n - 1) / kMenuRows) +
         ", row " + std::to_string((n - 1) % kMenuRows) + ")";
}

bool PlainAsciiName(std::string_view name) {
  if (name.empty() || name.size() > kNameBytes) return false;
  for (unsigned char c : name)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

// Adds at most one line to `problems`. An oversized picture or one that fails to unpack returns at
// once, as there is no palette to look at.
void CheckPacked(std::span<const uint8_t> bytes, const std::string& name,
                 std::vector<std::string>& problems) {
  if (bytes.size() > kMaxPackedBytes) {
    problems.push_back(name + ": " + std::to_string(bytes.size()) +
                       " bytes; the reader takes a packed picture's size as 16 bits, at most " +
                       std::to_string(kMaxPackedBytes));
    return;
  }
  std::vector<uint8_t> picture;
  try {
    picture = UnpackPicture(bytes);
  } catch (const std::runtime_error& e) {
    problems.push_back(name + ": " + e.what());
    return;
  }
  int above = 0;
  std::string first;
  // The palette follows the pixels in the unpacked picture, three bytes an entry, so palette byte
  // 7 belongs to entry 7 / 3 = 2. All values above 63 are counted, but the first alone is
  // described.
  for (size_t i = kTitlePixelBytes; i < picture.size(); ++i) {
    if (picture[i] <= 63) continue;
    if (above++ == 0)
      first = "palette entry " + std::to_string((i - kTitlePixelBytes) / 3) + " holds " +
              std::to_string(picture[i]);
  }
  if (above)
    problems.push_back(name + ": " + std::to_string(above) +
                       " palette values above 63, beyond the colour registers' 6 bits (" + first +
                       ")");
}

}  // namespace

std::span<const RequiredEntry> RequiredEntries() { return kRequired; }

std::vector<IndexItem> IndexArticleItems(std::span<const uint8_t> index) {
  std::vector<IndexItem> items;
  for (int n = 1; n <= kIndexRecords; ++n) {
    // The name is the second field of a 78-byte record: item 1 has it at byte 39, and item 118 at
    // 235 * 39 = 9165, ending at 9204.
    size_t at = (2 * static_cast<size_t>(n) - 1) * kFieldBytes;  // its FileName field
    // A short index ends the list at the first field that does not fit; the items before it are
    // still returned.
    if (at + kFieldBytes > index.size()) break;
    const uint8_t* field = index.data() + at;
    std::string_view chars(reinterpret_cast<const char*>(field + 1), kFieldBytes - 1);
    // The markers are recognised by their first five stored characters, whatever the length.
    if (chars.substr(0, 5) == "empty" || chars.substr(0, 5) == "dzial") continue;
    // The field's first byte is its length. Clamping it to the 38 characters that follow keeps a
    // damaged length from reaching into the next record, and the loop then drops padding spaces.
    size_t length = field[0] < kLineChars ? field[0] : kLineChars;
    while (length > 0 && chars[length - 1] == ' ') --length;
    // Skipped markers still use up a number, so `n` stays the position in the index that ItemPlace
    // turns into page and row.
    items.push_back({n, std::string(chars.substr(0, length))});
  }
  return items;
}

std::vector<std::string> CheckArticle(std::span<const uint8_t> bytes, const std::string& name) {
  std::vector<std::string> problems;
  if (bytes.empty()) {
    problems.push_back(name + ": an empty article");
    return problems;
  }
  // Being too long does not end the check: the lines are examined to the end, including those past
  // the limit.
  if (bytes.size() > kArticleLimit)
    problems.push_back(name + ": " + std::to_string(bytes.size()) +
                       " bytes; the reader's page buffer holds " + std::to_string(kArticleLimit) +
                       ", so the end is cut off");
  // Every line is 38 characters and CR LF; the last one may be shorter and has no CR LF.
  size_t badLines = 0, firstBad = 0;
  std::string why;
  // Rounded up so that a partial last line counts: 81 bytes make (81 + 39) / 40 = 3 lines, the
  // third of 1 byte.
  size_t lines = (bytes.size() + kLineBytes - 1) / kLineBytes;
  for (size_t k = 0; k < lines; ++k) {
    size_t at = k * kLineBytes;
    size_t length = bytes.size() - at < kLineBytes ? bytes.size() - at : kLineBytes;
    std::string fault;
    // Stops at the first CR or LF within the text, where j equals the number of characters before
    // it.
    for (size_t j = 0; j < length && j < kLineChars && fault.empty(); ++j)
      if (bytes[at + j] == '\r' || bytes[at + j] == '\n')
        fault = "a line break after " + std::to_string(j) + " characters, not 38";
    // The last line alone can have 39 bytes: its 38 characters and one more, too few for CR LF.
    if (fault.empty() && length == kLineChars + 1) fault = "a CR without its LF";
    if (fault.empty() && length == kLineBytes &&
        (bytes[at + kLineChars] != '\r' || bytes[at + kLineChars + 1] != '\n'))
      fault = "no CR LF after its 38 characters";
    if (fault.empty()) continue;
    // One misplaced break can shift all the lines behind it, so bad lines are counted and just the
    // first is explained.
    if (badLines++ == 0) {
      firstBad = k;
      why = fault;
    }
  }
  if (badLines)
    problems.push_back(name + ": " + std::to_string(badLines) + " of " + std::to_string(lines) +
                       " lines are not 38 characters and CR LF, so the pages show shifted lines " +
                       "(line " + std::to_string(firstBad + 1) + ": " + why + ")");
  return problems;
}

IssueCheck CheckIssue(const std::vector<uint8_t>& file) {
  IssueCheck c;
  auto& problems = c.problems;
  DirectoryView d = ReadDirectory(file);
  c.records = static_cast<uint32_t>(d.records.size());
  if (!d.headerWhole) {
    problems.push_back("the file (" + std::to_string(file.size()) +
                       " bytes) ends inside its MZ header: no directory");
    return c;
  }
  if (!d.lastIndexWhole) {
    problems.push_back("the directory, at " + std::to_string(d.directoryAt) +
                       " by the MZ header, lies outside the file of " +
                       std::to_string(file.size()) + " bytes");
    return c;
  }
  // The missing records are the last ones: with lastIndex 99 and 3 missing, the message says 97 to
  // 99.
  if (d.missingRecords)
    problems.push_back("directory records " + std::to_string(d.lastIndex + 1 - d.missingRecords) +
                       " to " + std::to_string(d.lastIndex) + " lie beyond the end of the file");
  // A damaged directory can hold thousands of bad records; the first ones tell the story.
  constexpr uint32_t kRecordLines = 20;
  uint32_t marked = 0;
  for (const RecordView& r : d.records) {
    std::string marks = Marks(r);
    // Counting goes on past the limit so that the closing line is right: 25 flagged records give
    // 20 lines and then "and 5 more". Unflagged records leave at the first test and are not
    // counted.
    if (marks.empty() || ++marked > kRecordLines) continue;
    problems.push_back("record " + std::to_string(r.index) + " " + util::QuotedName(r.Name()) +
                       ": " + marks);
  }
  if (marked > kRecordLines)
    problems.push_back("and " + std::to_string(marked - kRecordLines) +
                       " more records the reader cannot read in full");

  auto missing = [&](const std::string& what) {
    problems.push_back(what + " the archive does not hold; the reader stops with \"Plik nie " +
                       "istnieje na dysku\" when it opens it");
  };

  std::optional<std::span<const uint8_t>> index;
  for (const RequiredEntry& e : kRequired) {
    const RecordView* r = FindRecord(d, e.name);
    if (!r) {
      missing(std::string(e.name) + ",");
      continue;
    }
    if (r->dataOutside) continue;  // already said
    std::span<const uint8_t> bytes = RecordData(file, *r);
    if (e.size == 0) {
      CheckPacked(bytes, e.name, problems);
      continue;
    }
    // A wrong size is reported without a `continue`, so an ARTSPIS.DAT of the wrong length still
    // becomes the index below and its items are checked.
    if (bytes.size() != e.size) {
      problems.push_back(std::string(e.name) + ": " + std::to_string(bytes.size()) + " bytes; " +
                         e.reader + " exactly " + std::to_string(e.size));
    }
    if (std::string_view(e.name) == "EGA.PAL" && bytes.size() == e.size) {
      for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] > 63) {
          // Three bytes a colour, so byte 10 belongs to colour 3. The break keeps this to one line
          // for the whole palette.
          problems.push_back("EGA.PAL: colour " + std::to_string(i / 3) + " holds " +
                             std::to_string(bytes[i]) +
                             ", beyond the colour registers' 6 bits (0..63)");
          break;
        }
    }
    if (std::string_view(e.name) == "ARTSPIS.DAT") index = bytes;
  }

  // Every article the index names; each entry checked once, however many items name it.
  std::set<const RecordView*> seen;
  // Without a value here ARTSPIS.DAT is absent or its data lies outside the file; no articles are
  // then checked, and `articles` ends up 0.
  if (index) {
    for (const IndexItem& item : IndexArticleItems(*index)) {
      std::string place = ItemPlace(item.number);
      if (!PlainAsciiName(item.fileName)) {
        problems.push_back(place + " names " + util::QuotedName(item.fileName) +
                           ", which is no entry name (1 to 12 ASCII characters); the reader " +
                           "stops when it is opened");
        continue;
      }
      const RecordView* r = FindRecord(d, item.fileName);
      if (!r) {
        missing(place + " names " + util::QuotedName(item.fileName) + ", which");
        // Added once for each item, so a missing name that two items share appears twice.
        c.missingArticles.push_back(item.fileName);
        continue;
      }
      // The insert comes first, so a record whose data lies outside the file still counts towards
      // `articles`, though its content is not examined.
      if (!seen.insert(r).second || r->dataOutside) continue;
      for (std::string& p : CheckArticle(RecordData(file, *r), r->Name())) problems.push_back(p);
    }
    // An index of 9000 bytes, for example, gives 9000 / 78 = 115 whole records. An empty one gets
    // no note, as its size is already among the problems.
    if (index->size() < kIndexBytes && !index->empty())
      c.notes.push_back("only the index's first " + std::to_string(index->size() / 78) +
                        " whole records were looked at");
  }
  c.articles = static_cast<uint32_t>(seen.size());

  // Entries nothing opens are carried along; say so when one could not even be read whole.
  std::set<std::string> required;
  for (const RequiredEntry& e : kRequired) required.insert(e.name);
  for (const RecordView& r : d.records) {
    // The limit covers `notes` as a whole, including the remark on a short index, so it holds at
    // most 20 lines.
    if (!Marks(r).empty() || c.notes.size() >= kRecordLines) continue;  // said already, or enough
    if (r.cutWhenReadWhole && !seen.count(&r) && !required.count(r.Name()))
      c.notes.push_back("record " + std::to_string(r.index) + " " + util::QuotedName(r.Name()) +
                        " is over 65535 bytes; nothing opens it, but a whole read would be cut");
  }
  return c;
}

}  // namespace authoring
