#pragma once
// The layout of an issue file as the reader sees it, and a read-only view of its directory for
// the tools that inspect issue files.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

constexpr size_t kHeaderWordsEnd = 6;  // the MZ signature and the two size words
constexpr uint32_t kRecordBytes = 21;  // length byte, 12 name bytes, Offset, Size
constexpr size_t kNameBytes = 12;
constexpr uint32_t kLargestRead = 65535;  // one read moves at most this many bytes

// Where the MZ load image ends, which is where the directory starts. Negative for a header with
// no pages but a partial last page.
constexpr int64_t ImageEnd(uint16_t lastPageBytes, uint16_t pageCount) {
  return lastPageBytes == 0 ? int64_t{pageCount} * 512
                            : (int64_t{pageCount} - 1) * 512 + lastPageBytes;
}

// Entries the reader takes in reads of fixed sizes; every other entry is read whole in one read
// (title pictures, articles), so it must not exceed the largest read.
bool ReadByFixedCounts(std::string_view name);

struct RecordView {
  uint32_t index = 0;
  uint64_t at = 0;     // file position of the record
  bool whole = false;  // all 21 bytes lie in the file; missing bytes read as 0
  uint8_t nameLength = 0;
  std::array<uint8_t, kNameBytes> nameBytes{};
  int32_t offset = 0;
  int32_t size = 0;

  // Why the reader could not read the entry in full.
  bool recordCut = false;         // the record itself runs past the end of the file
  bool dataOutside = false;       // negative offset or size, or data past the end of the file
  bool cutWhenReadWhole = false;  // read whole, but larger than one read can move
  bool nameTooLong = false;       // length byte over 12: never found
  bool lowerCase = false;         // lookups upper-case the wanted name: never found
  bool duplicate = false;         // an earlier record has the same name: never found

  bool Marked() const {
    return recordCut || dataOutside || cutWhenReadWhole || nameTooLong || lowerCase || duplicate;
  }
  // The name as the lookup compares it (at most 12 bytes).
  std::string Name() const;
};

struct DirectoryView {
  uint64_t fileSize = 0;
  bool headerWhole = false;  // the two size words lie in the file
  uint16_t lastPageBytes = 0;
  uint16_t pageCount = 0;
  int64_t directoryAt = 0;
  bool lastIndexWhole = false;
  uint16_t lastIndex = 0;
  std::vector<RecordView> records;  // those lying at least partly in the file, in order
  uint32_t missingRecords = 0;      // records wholly beyond the end of the file

  uint32_t MarkedRecords() const;
  bool Sound() const {
    return headerWhole && lastIndexWhole && missingRecords == 0 && MarkedRecords() == 0;
  }
};

// Why `file` is no issue file at all (too short for its header, no "MZ" at its start), or
// nothing when it may be one.
std::optional<std::string> NotAnIssueFile(const std::vector<uint8_t>& file);

// Reads the directory of an issue file the way the reader's lookup does: bytes the file cannot
// supply count as 0.
DirectoryView ReadDirectory(const std::vector<uint8_t>& file);

// The record the reader's lookup finds for a wanted name: the name upper-cased (ASCII letters,
// the only ones names use), then the first record whose stored name is equal, length and bytes.
const RecordView* FindRecord(const DirectoryView& d, std::string_view wanted);
// The entry's bytes; empty when they lie outside the file.
std::span<const uint8_t> RecordData(const std::vector<uint8_t>& file, const RecordView& r);

}  // namespace authoring
