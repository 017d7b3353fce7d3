#include "authoring/issue_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "authoring/issue_format.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace authoring {
namespace {

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Append32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Our own DOS stub: when the issue file is started as a program it says what it is and ends.
// 32-byte header (no relocations), then the code at load offset 0:
//   push cs / pop ds / mov dx,message / mov ah,09h / int 21h / mov ax,4C01h / int 21h
constexpr std::string_view kStubNote =
    "This file is a lumo issue: open it with the lumo reader.\r\n$";

std::vector<uint8_t> MinimalStub() {
  constexpr uint16_t kHeaderBytes = 32;
  std::vector<uint8_t> code = {
      0x0E,              // push cs
      0x1F,              // pop ds
      0xBA, 0x0E, 0x00,  // mov dx, 000Eh: the note follows these 14 bytes of code
      0xB4, 0x09,        // mov ah, 09h: write a $-terminated string
      0xCD, 0x21,        // int 21h
      0xB8, 0x01, 0x4C,  // mov ax, 4C01h: end with exit code 1, nothing was opened
      0xCD, 0x21,        // int 21h
  };
  code.insert(code.end(), kStubNote.begin(), kStubNote.end());

  std::vector<uint8_t> stub(kHeaderBytes + code.size(), 0);
  stub[0] = 'M';
  stub[1] = 'Z';
  // Words 2 and 4 (the image size) are set by SetImageEnd.
  Put16(stub, 0x06, 0);                  // relocations
  Put16(stub, 0x08, kHeaderBytes / 16);  // header paragraphs
  Put16(stub, 0x0A, 0x0020);             // extra paragraphs needed: room for the stack
  Put16(stub, 0x0C, 0x0020);             // and no more
  Put16(stub, 0x0E, 0x0000);             // SS, relative to the load segment
  Put16(stub, 0x10, 0x0200);             // SP: above the code, inside the extra paragraphs
  Put16(stub, 0x12, 0);                  // checksum, unused
  Put16(stub, 0x14, 0x0000);             // IP
  Put16(stub, 0x16, 0x0000);             // CS, relative
  Put16(stub, 0x18, 0x001C);             // relocation table (empty)
  Put16(stub, 0x1A, 0);                  // overlay number
  std::copy(code.begin(), code.end(), stub.begin() + kHeaderBytes);
  return stub;
}

// Rewrites the header's size words so that the load image ends at `end`: a whole last page is
// written as 0, as the MZ format allows.
void SetImageEnd(std::vector<uint8_t>& stub, uint32_t end) {
  uint64_t pages =
      (uint64_t{end} + 511) / 512;  // in 32 bits a position near 4 GiB wraps to 0 pages
  if (pages > 0xFFFF)
    throw std::runtime_error("directory position " + std::to_string(end) +
                             " is beyond what an MZ header can describe");
  Put16(stub, 2, static_cast<uint16_t>(end % 512));
  Put16(stub, 4, static_cast<uint16_t>(pages));
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool NameCharacterOk(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// An 8.3 DOS name: 1 to 8 characters, optionally a dot and 1 to 3 more.
void CheckName(const std::string& name) {
  auto fail = [&](const std::string& why) {
    throw std::runtime_error("entry name \"" + util::EscapeControlBytes(name, false) +
                             "\": " + why);
  };
  size_t dot = name.find('.');
  std::string_view base = std::string_view(name).substr(0, dot);
  std::string_view ext =
      dot == std::string::npos ? std::string_view() : std::string_view(name).substr(dot + 1);
  if (base.empty() || base.size() > 8) fail("needs 1 to 8 characters before the dot");
  if (dot != std::string::npos && (ext.empty() || ext.size() > 3))
    fail("needs 1 to 3 characters after the dot");
  for (std::string_view part : {base, ext})
    for (char c : part)
      if (!NameCharacterOk(c)) fail("only A-Z, 0-9, _ and - are allowed, with one dot");
}

}  // namespace

std::vector<uint8_t> BuildIssue(const std::vector<IssueEntry>& entries, const IssueLayout& layout) {
  if (entries.empty()) throw std::runtime_error("an issue needs at least one entry");
  if (entries.size() > 0x10000) throw std::runtime_error("an issue holds at most 65536 entries");

  std::vector<uint8_t> out = layout.stub.empty() ? MinimalStub() : layout.stub;
  if (out.size() < kHeaderWordsEnd ||
      !((out[0] == 'M' && out[1] == 'Z') || (out[0] == 'Z' && out[1] == 'M')))
    throw std::runtime_error("the stub is not an MZ executable");

  uint32_t directoryAt;
  if (layout.directoryAt) {
    directoryAt = *layout.directoryAt;
    if (directoryAt < out.size())
      throw std::runtime_error("directory position " + std::to_string(directoryAt) +
                               " lies inside the stub of " + std::to_string(out.size()) + " bytes");
    SetImageEnd(out, directoryAt);
  } else if (layout.stub.empty()) {
    directoryAt = static_cast<uint32_t>(out.size());
    SetImageEnd(out, directoryAt);
  } else {
    int64_t end = ImageEnd(static_cast<uint16_t>(out[2] | out[3] << 8),
                           static_cast<uint16_t>(out[4] | out[5] << 8));
    if (end < static_cast<int64_t>(out.size()))
      throw std::runtime_error("the stub holds " + std::to_string(out.size()) +
                               " bytes, more than its header's load image of " +
                               std::to_string(end));
    directoryAt = static_cast<uint32_t>(end);
  }
  out.resize(directoryAt, 0);  // a stub shorter than its image is padded with zeros

  uint64_t dataAt = uint64_t{directoryAt} + 2 + uint64_t{kRecordBytes} * entries.size();
  out.resize(out.size() + 2);
  Put16(out, directoryAt, static_cast<uint16_t>(entries.size() - 1));

  for (const IssueEntry& e : entries) {
    std::string name = e.name;
    if (layout.checkNames) {
      for (char& c : name) c = Upper(c);
      CheckName(name);
    } else if (name.size() > kNameBytes) {
      throw std::runtime_error("entry name \"" + util::EscapeControlBytes(name, false) +
                               "\" is longer than 12 characters");
    }
    std::array<uint8_t, kNameBytes> bytes{};
    if (e.nameBytes) {
      bytes = *e.nameBytes;
      if (std::memcmp(bytes.data(), name.data(), name.size()) != 0)
        throw std::runtime_error("entry \"" + util::EscapeControlBytes(name, false) +
                                 "\": its name bytes do not begin with the name");
    } else {
      std::memcpy(bytes.data(), name.data(), name.size());
    }
    if (dataAt + e.data.size() > 0x7FFFFFFF)
      throw std::runtime_error("entry \"" + util::EscapeControlBytes(name, false) +
                               "\" would lie beyond 2 GiB");

    out.push_back(static_cast<uint8_t>(name.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    Append32(out, static_cast<uint32_t>(dataAt));
    Append32(out, static_cast<uint32_t>(e.data.size()));
    dataAt += e.data.size();
  }
  out.reserve(dataAt);
  for (const IssueEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

void WriteFileAtomically(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  util::WriteFileAtomic(path, bytes);
}

}  // namespace authoring
