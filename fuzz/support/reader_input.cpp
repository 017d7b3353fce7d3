/*
 * Turns a flat byte string into a run's settings, a program file and a key script, and back again.
 * Decode reads the fields in the order Encode writes them, and stores op, entry and field numbers
 * raw; they are reduced by a modulo only where they are used, so no byte value is refused.
 * ProgramFile changes the entries first, builds the file from them, and patches the finished bytes
 * last. ScriptText and HeapBytes read the remaining fields independently of that.
 */
#include "support/reader_input.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace fuzzing {
namespace {

// Reads past the end give zeros or short runs, so Decode needs no length checks. pos_ never passes
// size_, which keeps size_ - pos_ from wrapping.
class Cursor {
 public:
  Cursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | U8() << 8);
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | uint32_t{U16()} << 16;
  }
  std::vector<uint8_t> Bytes(size_t n) {
    n = std::min(n, size_ - pos_);
    std::vector<uint8_t> out(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return out;
  }
  size_t Left() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// Decode takes lengths modulo this, so 4095 bytes is the longest run that reads back; 4096 would
// decode as 0.
constexpr size_t kMaxMutationBytes = 4096;

void ApplyMutation(const ReaderInput::Mutation& mu, std::vector<authoring::IssueEntry>& entries) {
  using R = ReaderInput;
  if (entries.empty()) return;
  // The modulo uses the current count, so an earlier drop or duplicate changes which entry a later
  // mutation hits.
  const size_t k = mu.entry % entries.size();
  auto& e = entries[k];
  const uint32_t ab = uint32_t{mu.a} << 16 | mu.b;
  switch (mu.op % R::kOps) {
    case R::kTruncate:
      // The + 1 keeps the full size reachable and avoids a division by zero on an empty entry.
      // With b = 100, a 5000-byte entry is cut to 100 bytes, a 99-byte one to 0.
      e.data.resize(ab % (e.data.size() + 1));
      break;
    case R::kReplace:
      e.data = mu.bytes;
      break;
    case R::kOverwrite:
      if (!e.data.empty()) {
        const size_t at = ab % e.data.size();
        const size_t n = std::min(mu.bytes.size(), e.data.size() - at);
        std::copy_n(mu.bytes.begin(), n, e.data.begin() + static_cast<std::ptrdiff_t>(at));
      }
      break;
    case R::kDrop:
      // The reference e no longer names this entry after the erase, so nothing may use it from
      // here on.
      entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(k));
      break;
    case R::kRename:
      if (mu.a % 2 == 0) {
        for (auto& c : e.name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      } else {
        e.name.assign(
            mu.bytes.begin(),
            mu.bytes.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(mu.bytes.size(), 12)));
      }
      e.nameBytes.reset();
      break;
    case R::kExtend:
      e.data.insert(e.data.end(), mu.bytes.begin(), mu.bytes.end());
      e.data.resize(e.data.size() + mu.a);
      break;
    case R::kIndexField:
      for (auto& index : entries) {
        if (index.name != "ARTSPIS.DAT") continue;
        // Ignores mu.entry and goes by name. Records are 78 bytes, two fields of 39: a = 5, b = 1
        // gives 78 * 5 + 39 = 429. Short data is grown with spaces to hold the field.
        const size_t at = 78 * (mu.a % 118) + 39 * (mu.b % 2);
        if (index.data.size() < at + 39) index.data.resize(at + 39, ' ');
        std::fill_n(index.data.begin() + static_cast<std::ptrdiff_t>(at), 39, ' ');
        std::copy_n(mu.bytes.begin(), std::min<size_t>(mu.bytes.size(), 39),
                    index.data.begin() + static_cast<std::ptrdiff_t>(at));
      }
      break;
    case R::kDuplicate: {
      // Copied before the insert, which may move the entries and leave e invalid.
      authoring::IssueEntry copy{e.name, mu.bytes, std::nullopt};
      entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(k), std::move(copy));
      break;
    }
  }
}

void ApplyPatch(const ReaderInput::Patch& pa, std::vector<uint8_t>& file) {
  using R = ReaderInput;
  // Writes little-endian and drops bytes past the end, so a directory position outside the file
  // does no harm.
  auto set = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes && at + i < file.size(); ++i)
      file[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  if (file.size() < 6) return;  // cut before the header words: nothing left to patch
  // The directory starts where the header says the program image ends: 512-byte pages, the last
  // one holding `last` bytes, or full when that is 0. Words 192 and 35 give 34 * 512 + 192 =
  // 17600. They are read afresh for each patch, so a kHeaderWords patch moves the place later
  // patches aim at.
  const uint32_t last = file[2] | file[3] << 8, pages = file[4] | file[5] << 8;
  const size_t d = last == 0 ? pages * 512 : (pages - 1) * 512 + last;
  const uint32_t lastIndex = d + 1 < file.size() ? (file[d] | file[d + 1] << 8) : 0;
  // A 2-byte last index precedes the 21-byte records, hence lastIndex + 1 of them.
  const size_t record = d + 2 + 21 * (pa.record % (lastIndex + 1));
  switch (pa.field % R::kFields) {
    case R::kOffset:
      set(record + 13, pa.value, 4);
      break;
    case R::kSize:
      set(record + 17, pa.value, 4);
      break;
    case R::kNameLength:
      set(record, pa.value, 1);
      break;
    case R::kLastIndex:
      set(d, pa.value, 2);
      break;
    case R::kHeaderWords:
      set(2, pa.value, 4);
      // The low half goes to the last-page word, the high half to the page count: 0x002300C0 sets
      // 192 and 35.
      break;
    case R::kCutFile:
      file.resize(pa.value % (file.size() + 1));
      break;
  }
}

}  // namespace

ReaderInput ReaderInput::Decode(const uint8_t* data, size_t size) {
  Cursor c(data, size);
  ReaderInput in;
  in.flags = c.U8();
  for (auto& b : in.config) b = c.U8();
  in.heapParagraphs = c.U16();
  for (int n = c.U8() % 8; n > 0; --n) {
    Mutation mu;
    mu.entry = c.U8();
    mu.op = c.U8();
    mu.a = c.U16();
    mu.b = c.U16();
    mu.bytes = c.Bytes(c.U16() % kMaxMutationBytes);
    in.mutations.push_back(std::move(mu));
  }
  for (int n = c.U8() % 8; n > 0; --n) {
    Patch pa;
    pa.record = c.U8();
    pa.field = c.U8();
    pa.value = c.U32();
    in.patches.push_back(pa);
  }
  // A partial last command is filled with zeros; bytes beyond kMaxCommands are ignored.
  while (c.Left() > 0 && in.script.size() < kMaxCommands) {
    Step s;
    s.op = c.U8();
    s.a = c.U8();
    s.b = c.U8();
    in.script.push_back(s);
  }
  return in;
}

// Decode restores the same input only with at most 7 mutations, 7 patches and kMaxCommands steps,
// since nothing is checked or cut here.
std::vector<uint8_t> ReaderInput::Encode() const {
  std::vector<uint8_t> out;
  out.push_back(flags);
  out.insert(out.end(), config.begin(), config.end());
  Put16(out, heapParagraphs);
  out.push_back(static_cast<uint8_t>(mutations.size()));
  for (const Mutation& mu : mutations) {
    out.push_back(mu.entry);
    out.push_back(mu.op);
    Put16(out, mu.a);
    Put16(out, mu.b);
    Put16(out, static_cast<uint16_t>(mu.bytes.size()));
    out.insert(out.end(), mu.bytes.begin(), mu.bytes.end());
  }
  out.push_back(static_cast<uint8_t>(patches.size()));
  for (const Patch& pa : patches) {
    out.push_back(pa.record);
    out.push_back(pa.field);
    Put32(out, pa.value);
  }
  for (const Step& s : script) {
    out.push_back(s.op);
    out.push_back(s.a);
    out.push_back(s.b);
  }
  return out;
}

uint32_t ReaderInput::HeapBytes(uint32_t fallback) const {
  if (!(flags & kHeap)) return fallback;
  // 0 stands for 65536 paragraphs, which 16 bits cannot hold; 3072 gives 49152 bytes.
  return heapParagraphs == 0 ? 1u << 20 : uint32_t{heapParagraphs} * 16;
}

std::vector<uint8_t> ReaderInput::ProgramFile(std::vector<authoring::IssueEntry> entries) const {
  // Names are stored as they are (renamed entries may hold anything), so the rest go upper case
  // here, as the issue writer would store them.
  for (auto& e : entries)
    for (auto& c : e.name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  for (const Mutation& mu : mutations) ApplyMutation(mu, entries);
  if (entries.empty()) return {};
  authoring::IssueLayout layout;
  layout.checkNames = false;
  std::vector<uint8_t> file;
  try {
    file = authoring::BuildIssue(entries, layout);
  } catch (const std::runtime_error&) {
    // Entries the builder rejects with a runtime_error give the same empty result as having no
    // entries.
    return {};
  }
  for (const Patch& pa : patches) ApplyPatch(pa, file);
  return file;
}

std::string ReaderInput::ScriptText() const {
  std::string text;
  char line[64];
  for (const Step& s : script) {
    // Scales a byte to the screen: a = 40, b = 73 gives x = 100, y = 99.
    const int x = s.a * 5 / 2, y = s.b * 350 / 256;  // 0..637, 0..348
    switch (s.op % kCommands) {
      case kEsc:
        text += "key esc\n";
        break;
      case kEnter:
        text += "key enter\n";
        break;
      case kUp:
        text += "key up\n";
        break;
      case kDown:
        text += "key down\n";
        break;
      case kLeft:
        text += "key left\n";
        break;
      case kRight:
        text += "key right\n";
        break;
      case kScanCode:
        // Keeps the code in 1 to 127, so neither 0 nor a value with the top bit set is sent.
        std::snprintf(line, sizeof line, "key 0x%02X\n", s.a % 0x7F + 1);
        text += line;
        break;
      case kClickLeft:
      case kClickRight:
        std::snprintf(line, sizeof line, "click %s %d %d\n",
                      s.op % kCommands == kClickLeft ? "left" : "right", x, y);
        text += line;
        break;
      case kMouse:
        std::snprintf(line, sizeof line, "mouse %d %d\n", x, y);
        text += line;
        break;
      case kFrames:
        std::snprintf(line, sizeof line, "frames %d\n", s.a % 200 + 1);
        text += line;
        break;
      case kWait:
        text += "wait\n";
        break;
    }
  }
  return text;
}

}  // namespace fuzzing
