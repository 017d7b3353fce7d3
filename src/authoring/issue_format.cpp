/*
 * Decodes the directory of an issue file into a view that tolerates damage, then looks up entries
 * in it. ReadDirectory takes the directory position from the MZ size words and fills one
 * RecordView per record, setting marks instead of throwing. FindRecord and RecordData then work on
 * that view, and RecordData needs the same file bytes the view was read from.
 */
#include "authoring/issue_format.h"

#include <set>

namespace authoring {
namespace {

// Bytes of `file` from `at` on; what lies past the end counts as 0. Returns whether all were there.
bool Take(const std::vector<uint8_t>& file, int64_t at, uint8_t* out, size_t n) {
  bool whole = true;
  for (size_t i = 0; i < n; ++i) {
    int64_t pos = at + static_cast<int64_t>(i);
    // The position can be negative: 0 pages with 10 bytes on the last page put the directory at
    // -502.
    bool inside = pos >= 0 && static_cast<uint64_t>(pos) < file.size();
    out[i] = inside ? file[static_cast<size_t>(pos)] : 0;
    whole = whole && inside;
  }
  return whole;
}

int32_t Le32(const uint8_t* b) {
  return static_cast<int32_t>(uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 |
                              uint32_t{b[3]} << 24);
}

}  // namespace

bool ReadByFixedCounts(std::string_view name) {
  for (std::string_view fixed :
       {"ARTSPIS.DAT", "FNT.FNT", "EGA.PAL", "LOGO.RAW", "SZP.RAW", "DOL.RAW", "DZIAL.RAW"})
    if (name == fixed) return true;
  return false;
}

std::optional<std::string> NotAnIssueFile(const std::vector<uint8_t>& file) {
  if (file.size() < kHeaderWordsEnd)
    return "the file ends inside its MZ header: it is no issue file";
  if (!((file[0] == 'M' && file[1] == 'Z') || (file[0] == 'Z' && file[1] == 'M')))
    return "the file does not begin with \"MZ\": it is no issue file";
  return std::nullopt;
}

std::string RecordView::Name() const {
  // The length byte can say up to 255, but only 12 name bytes are stored.
  size_t n = nameLength < kNameBytes ? nameLength : kNameBytes;
  return std::string(reinterpret_cast<const char*>(nameBytes.data()), n);
}

uint32_t DirectoryView::MarkedRecords() const {
  uint32_t n = 0;
  for (const RecordView& r : records) n += r.Marked();
  return n;
}

DirectoryView ReadDirectory(const std::vector<uint8_t>& file) {
  DirectoryView d;
  d.fileSize = file.size();
  uint8_t words[4];
  d.headerWhole = Take(file, 2, words, 4);
  d.lastPageBytes = static_cast<uint16_t>(words[0] | words[1] << 8);
  d.pageCount = static_cast<uint16_t>(words[2] | words[3] << 8);
  d.directoryAt = ImageEnd(d.lastPageBytes, d.pageCount);
  uint8_t last[2];
  d.lastIndexWhole = Take(file, d.directoryAt, last, 2);
  d.lastIndex = static_cast<uint16_t>(last[0] | last[1] << 8);

  std::set<std::string> seen;
  // The stored word is the last index, so 0 still means one record. The 32-bit counter can pass
  // 65535 and end the loop.
  for (uint32_t i = 0; i <= d.lastIndex; ++i) {
    int64_t at = d.directoryAt + 2 + int64_t{kRecordBytes} * i;
    if (at < 0 || static_cast<uint64_t>(at) >= file.size()) {
      // With last index 9, stopping at record 4 counts 6 as missing.
      d.missingRecords = d.lastIndex + 1 - i;
      break;
    }
    uint8_t b[kRecordBytes];
    RecordView r;
    r.index = i;
    r.at = static_cast<uint64_t>(at);
    r.whole = Take(file, at, b, kRecordBytes);
    r.nameLength = b[0];
    std::copy(b + 1, b + 1 + kNameBytes, r.nameBytes.begin());
    r.offset = Le32(b + 13);
    r.size = Le32(b + 17);

    r.recordCut = !r.whole;
    // The sum is taken in 64 bits, as two large 32-bit values would overflow. In a file of 100
    // bytes, offset 90 with size 10 still fits and size 11 does not.
    r.dataOutside = r.offset < 0 || r.size < 0 ||
                    int64_t{r.offset} + r.size > static_cast<int64_t>(file.size());
    r.nameTooLong = r.nameLength > kNameBytes;
    std::string name = r.Name();
    for (char c : name) r.lowerCase = r.lowerCase || (c >= 'a' && c <= 'z');
    r.cutWhenReadWhole = r.size > int64_t{kLargestRead} && !ReadByFixedCounts(name);
    // Overlong names stay out of the set, since their clipped 12 bytes could mark a later record
    // as a duplicate.
    if (!r.nameTooLong) r.duplicate = !seen.insert(name).second;
    d.records.push_back(r);
  }
  return d;
}

const RecordView* FindRecord(const DirectoryView& d, std::string_view wanted) {
  std::string upper(wanted);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // The result points into the view's records, so it is valid only while they stay unchanged.
  for (const RecordView& r : d.records)
    if (!r.nameTooLong && r.Name() == upper) return &r;
  return nullptr;
}

std::span<const uint8_t> RecordData(const std::vector<uint8_t>& file, const RecordView& r) {
  // This test must come before the casts, which would turn a negative offset or size into a huge
  // one.
  if (r.dataOutside) return {};
  return std::span<const uint8_t>(file).subspan(static_cast<size_t>(r.offset),
                                                static_cast<size_t>(r.size));
}

}  // namespace authoring
