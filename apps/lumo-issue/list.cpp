// lumo-issue list: an issue file's directory, every entry the reader cannot read in full marked.
#include <cstdio>
#include <string>

#include "authoring/issue_format.h"
#include "commands.h"
#include "util/text.h"

namespace {

// A name as it is stored, with bytes outside printable ASCII escaped.
std::string Printable(const std::string& name) {
  // Keeps 0x20 to 0x7E as they are, except the backslash. That one becomes \x5C, so a backslash
  // stored in a name can't be mistaken for the start of an escape: byte 0x01 prints as \x01, but
  // the four stored characters \x01 print as \x5Cx01.
  std::string out;
  // Unsigned, because a negative char would be widened with its sign and print as more than two
  // hex digits.
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

// Joins the text of every flag set on a record, in the fixed order below, or returns an empty
// string for a record without marks. Some texts hold a comma themselves, so the result is for
// reading and can't be split back into marks.
std::string Marks(const authoring::RecordView& r) {
  std::string m;
  auto add = [&](bool on, const char* what) {
    if (on) m += (m.empty() ? "" : ", ") + std::string(what);
  };
  add(r.recordCut, "record cut by end of file");
  add(r.dataOutside, "data outside the file");
  add(r.cutWhenReadWhole, "over 65535 bytes, a whole read is cut");
  add(r.nameTooLong, "name length over 12");
  add(r.lowerCase, "lower-case name, never found");
  add(r.duplicate, "duplicate name, never found");
  return m;
}
}  // namespace

int List(const std::string& file) {
  authoring::DirectoryView d = authoring::ReadDirectory(ReadIssueFile(file));
  std::printf("%s: %llu bytes\n", util::EscapeControlBytes(file).c_str(),
              static_cast<unsigned long long>(d.fileSize));
  std::printf("directory at %lld (last page %u bytes, %u pages)%s\n",
              static_cast<long long>(d.directoryAt), d.lastPageBytes, d.pageCount,
              d.headerWhole ? "" : "  ! header cut by end of file");
  std::printf("last index %u%s\n", d.lastIndex,
              d.lastIndexWhole ? "" : "  ! not in the file, read as 0");
  std::printf("%5s  %-14s %10s %10s  %s\n", "index", "name", "offset", "size", "problems");
  for (const authoring::RecordView& r : d.records) {
    std::string name = Printable(r.Name());
    // The length given in the record is shown beside the name: a length of 20 adds " (20)".
    if (r.nameTooLong) name += " (" + std::to_string(r.nameLength) + ")";
    std::string marks = Marks(r);
    std::printf("%5u  %-14s %10d %10d  %s\n", r.index, name.c_str(), r.offset, r.size,
                marks.empty() ? "" : ("! " + marks).c_str());
  }
  if (d.missingRecords)
    std::printf("! records %u to %u lie beyond the end of the file\n",
                d.lastIndex + 1 - d.missingRecords, d.lastIndex);

  // Indexes start at 0, so last index 9 means 10 records. A last index that is not in the file was
  // read as 0 and gives 1 here, which is why the summary below adds that the directory is damaged.
  uint32_t records = d.lastIndex + 1u;
  uint32_t bad = d.MarkedRecords() + d.missingRecords;
  if (d.Sound()) {
    std::printf("%u records, all readable\n", records);
    return kOk;
  }
  std::printf("%u records, %u the reader cannot read in full%s\n", records, bad,
              d.headerWhole && d.lastIndexWhole ? "" : "; the directory itself is damaged");
  return kProblem;
}
