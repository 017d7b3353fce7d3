/*
 * Serves a program's DOS calls from one host folder, a fixed heap and the host's output. Interrupt
 * picks the handler by AH; handlers take their arguments from the registers and leave results or
 * errors there. An open goes through Find, which matches names regardless of case against a cached
 * view of the folder and yields only a regular file inside it. Small files are then served from
 * memory, large ones from a host stream, and read, seek and close reach both by handle.
 */
#include "pc/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {
namespace fs = std::filesystem;
namespace {

constexpr uint16_t kFirstHandle = 5;          // 0..4 are the standard devices
constexpr uint16_t kDataParagraphs = 0x1000;  // the program's 64 KiB data segment
constexpr uint16_t kTopOfMemory = 0xA000;     // 640 KiB
constexpr size_t kMaxName = 128;

enum DosError : uint16_t {
  kInvalidFunction = 1,
  kFileNotFound = 2,
  kInvalidHandle = 6,
  kNoMemory = 8,
  kBadBlock = 9,
  kSeekError = 0x19,
};

void Fail(Regs& r, uint16_t code) {
  r.carry = true;
  r.ax = code;
}

// Bytes from 0x80 up pass, since they are letters in code page 852; the unsigned char keeps them
// from counting as negative and failing the control test.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(Dos::UpperCase852(static_cast<uint8_t>(c)));
  return out;
}

// FNV-1a of the upper-case form.
uint64_t FoldedKey(std::string_view s) {
  // Only a quick filter: two names can share a key, so Find compares the folded names as well.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ Dos::UpperCase852(c)) * 1099511628211ull;
  return h;
}

}  // namespace

Dos::Dos(Machine& machine, fs::path dir, uint32_t heapBytes)
    : machine_(machine), dir_(std::move(dir)) {
  heapStart_ = Machine::kProgramSegment + kDataParagraphs;
  // Counted in 16-byte paragraphs, rounded down, and cut so that the heap ends at or below segment
  // A000h however much was asked for.
  heapParagraphs_ = std::min<uint32_t>(heapBytes / 16, kTopOfMemory - heapStart_);
}

Dos::~Dos() {
  for (auto& [h, f] : files_)
    if (f.file) std::fclose(f.file);
}

uint8_t Dos::UpperCase852(uint8_t c) {
  // Looked up for every byte of every name in the folder.
  static const std::array<uint8_t, 256> kTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = UpperCase852Slow(static_cast<uint8_t>(i));
    return t;
  }();
  return kTable[c];
}

uint8_t Dos::UpperCase852Slow(uint8_t c) {
  if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - 32);
  // Code page 852 letters: small form, capital form.
  static constexpr uint8_t kPairs[][2] = {
      {0xA5, 0xA4}, {0x86, 0x8F}, {0xA9, 0xA8}, {0x88, 0x9D}, {0xE4, 0xE3}, {0xA2, 0xE0},
      {0x98, 0x97}, {0xAB, 0x8D}, {0xBE, 0xBD}, {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E},
      {0x94, 0x99}, {0xA0, 0xB5}, {0xA1, 0xD6}, {0xA3, 0xE9}, {0x9F, 0xAC}, {0xE7, 0xE6},
      {0xA7, 0xA6}, {0xEC, 0xED}, {0xFD, 0xFC}, {0x9C, 0x9B}, {0xD4, 0xD2}, {0xE5, 0xD5},
  };
  for (const auto& p : kPairs)
    if (p[0] == c) return p[1];
  return c;
}

namespace {

int64_t Ns(const timespec& t) { return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// Every plain name with the same upper-case form as `name`; none when there are more than
// `most` of them.
std::vector<std::string> Spellings(const std::string& name, size_t most) {
  // The reverse of UpperCase852: for each capital form, the bytes that fold to it. 'A' has two,
  // 'A' and 'a'; a digit has only itself.
  static const auto kSame = [] {
    std::array<std::vector<uint8_t>, 256> same;
    for (int c = 0; c < 256; ++c) same[Dos::UpperCase852(static_cast<uint8_t>(c))].push_back(c);
    return same;
  }();
  size_t count = 1;
  for (unsigned char c : name) {
    count *= kSame[Dos::UpperCase852(c)].size();
    // Tested after each factor, so the product stays small however long the name is. "LUMO.CFG"
    // has seven letters and so 2^7 = 128 spellings.
    if (count > most) return {};
  }
  // Starts from one empty string, which each byte of the name extends by every variant it has.
  std::vector<std::string> out{std::string()};
  for (unsigned char c : name) {
    std::vector<std::string> longer;
    for (const std::string& start : out)
      for (uint8_t v : kSame[Dos::UpperCase852(c)]) longer.push_back(start + static_cast<char>(v));
    out.swap(longer);
  }
  std::erase_if(out, [](const std::string& s) { return !PlainName(s); });
  return out;
}

}  // namespace

std::optional<Dos::Stamp> Dos::FolderStamp(int64_t* bytes) const {
  struct stat s {};
  if (stat(dir_.c_str(), &s) != 0) return std::nullopt;
  if (bytes) *bytes = s.st_size;
  return StampOf(s).stamp;
}

Dos::FileStamp Dos::StampOf(const struct stat& s) {
  // The change time is included because it moves even when a file's modification time is set back.
  return {{s.st_dev, s.st_ino, Ns(s.st_mtim), Ns(s.st_ctim)}, s.st_size};
}

void Dos::Refresh() const {
  int64_t bytes = 0;
  // Taken before the folder is read, so a change made during the listing shows up as a different
  // stamp at the next call.
  std::optional<Stamp> now = FolderStamp(&bytes);
  if (listed_ && now == listed_) return;
  // All three go together: names_ holds offsets into pool_, and found_ holds answers drawn from
  // the old listing.
  names_.clear();
  found_.clear();
  pool_.clear();
  listed_ = now;
  listedAll_ = false;
  std::error_code ec;
  root_ = fs::canonical(dir_, ec);
  if (bytes <= kListedFolderBytes) ListFolder();
}

void Dos::ListFolder() const {
  // Set before the folder is opened, so a folder that can't be read counts as fully listed and
  // empty.
  listedAll_ = true;
  DIR* d = opendir(dir_.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    // Folders and devices are never files; links are looked at when opened.
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    if (!PlainName(e->d_name)) continue;
    std::string_view name = e->d_name;
    names_.push_back(
        {FoldedKey(name), static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(name.size())});
    pool_ += name;
  }
  closedir(d);
}

fs::path Dos::Resolve(const std::string& name) const { return Find(name, nullptr); }

// Gets the candidates for the folded name, takes the first, then checks that it is a regular file
// within the folder. An empty path means no such file.
fs::path Dos::Find(const std::string& name, FileStamp* found) const {
  if (!PlainName(name)) return {};
  Refresh();
  const std::string want = Folded(name);
  // The names that match, in byte order.
  auto matches = [&] {
    // An empty result is remembered too, so a missing name is looked up once per state of the
    // folder. ListFolder leaves found_ alone, which keeps `it` valid here; Refresh would clear it.
    auto [it, added] = found_.try_emplace(want);
    if (added) {
      std::vector<std::string> spellings;
      if (!listedAll_) spellings = Spellings(name, kMostSpellings);
      // Too many spellings to try one by one: list the folder after all, whatever its size.
      if (!listedAll_ && spellings.empty()) ListFolder();
      if (listedAll_) {
        const uint64_t key = FoldedKey(name);
        for (const Name& n : names_)
          if (n.key == key && Folded(NameAt(n)) == want) it->second.emplace_back(NameAt(n));
      } else {
        for (const std::string& spelling : spellings) {
          struct stat s {};
          if (lstat((dir_ / spelling).c_str(), &s) == 0 &&
              (S_ISREG(s.st_mode) || S_ISLNK(s.st_mode)))
            it->second.push_back(spelling);
        }
      }
      std::sort(it->second.begin(), it->second.end());
    }
    return it->second;
  };
  std::vector<std::string> names = matches();
  if (names.empty()) {
    // Made since the listing, within the resolution of the folder's times.
    struct stat s {};
    if (lstat((dir_ / name).c_str(), &s) != 0 || !(S_ISREG(s.st_mode) || S_ISLNK(s.st_mode)))
      return {};
    // Forgetting the stamp forces Refresh to start over, which also drops the empty answer just
    // stored for this name.
    listed_.reset();
    Refresh();
    names = matches();
    if (names.empty()) return {};
  }
  if (names.size() > 1 && toldClash_.insert(want).second) {
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
    machine_.host().Note("the program's folder holds " + std::to_string(names.size()) +
                         " files named \"" + name + "\" in different cases (" + all +
                         "); every open of that name reads " + std::string(names.front()));
  }
  // Only a regular file inside the folder: a link that leads out of it counts as missing, so
  // an issue folder from an archive cannot make the reader open the user's other files.
  fs::path path = dir_ / names.front();
  struct stat s {};
  if (lstat(path.c_str(), &s) != 0) return {};
  if (S_ISLNK(s.st_mode)) {
    std::error_code ec;
    path = fs::canonical(path, ec);
    // The closing slash makes the prefix test stop at a folder boundary: with root "/a/issue", the
    // path "/a/issue2/x" must not match.
    const std::string inside = root_.string() == "/" ? "/" : root_.string() + "/";
    if (ec || root_.empty() || path.string().rfind(inside, 0) != 0) return {};
    if (stat(path.c_str(), &s) != 0) return {};
  }
  if (!S_ISREG(s.st_mode)) return {};
  if (found) *found = StampOf(s);
  return path;
}

void Dos::Interrupt(Regs& r) {
  // Success is the default; a handler that fails sets the carry flag again.
  r.carry = false;
  switch (r.ah()) {
    case dos_call::kOpen:
      Open(r);
      break;
    case dos_call::kClose:
      Close(r);
      break;
    case dos_call::kRead:
      Read(r);
      break;
    case dos_call::kWrite:
      Write(r);
      break;
    case dos_call::kSeek:
      Seek(r);
      break;
    case dos_call::kAllocate:
      Allocate(r);
      break;
    case dos_call::kFree:
      Free(r);
      break;
    case dos_call::kExit:
      machine_.End(r.al());
      break;
    case dos_call::kCountry:
      if (r.al() == dos_call::kCapitaliseString) {
        for (uint16_t i = 0; i < r.cx; ++i) {
          uint8_t* c = machine_.Mem(r.ds, static_cast<uint16_t>(r.dx + i));
          *c = UpperCase852(*c);
        }
        break;
      }
      Fail(r, kInvalidFunction);
      break;
    default:
      Fail(r, kInvalidFunction);
      break;
  }
}

void Dos::Open(Regs& r) {
  machine_.Spend(Costs::kFileOpen);
  std::string name;
  for (size_t i = 0; i < kMaxName; ++i) {
    uint8_t c = *machine_.Mem(r.ds, static_cast<uint16_t>(r.dx + i));
    if (c == 0) break;
    name.push_back(static_cast<char>(c));
  }
  FileStamp stamp;
  fs::path path = Find(name, &stamp);
  if (path.empty()) return Fail(r, kFileNotFound);
  OpenFile file;
  // Handles share the kept bytes but each has its own position. Replacing kept_ later doesn't
  // disturb open handles, as they hold their own reference.
  if (kept_ && path == keptPath_ && stamp == keptStamp_) {
    file.bytes = kept_;
  } else {
    // Not following a link here, and not waiting on a FIFO put in the file's place meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat s {};
    if (fd >= 0 && (fstat(fd, &s) != 0 || !S_ISREG(s.st_mode))) {
      close(fd);
      fd = -1;
    }
    if (fd < 0) return Fail(r, kFileNotFound);
    if (s.st_size <= kKeptFileBytes) {
      auto bytes = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(s.st_size));
      size_t got = 0;
      while (got < bytes->size()) {
        const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      close(fd);
      bytes->resize(got);  // shorter than it was a moment ago: what there is
      file.bytes = bytes;
      // Only a complete read is kept, under the stamp taken from the descriptor itself, so stamp
      // and bytes belong to the same file.
      if (got == static_cast<size_t>(s.st_size)) {
        keptPath_ = path;
        keptStamp_ = StampOf(s);
        kept_ = std::move(bytes);
      }
    } else {
      file.file = fdopen(fd, "rb");
      if (!file.file) {
        // fdopen owns the descriptor only when it succeeds.
        close(fd);
        return Fail(r, kFileNotFound);
      }
    }
  }
  // The lowest free number is used: with 5 and 7 open, the next handle is 6.
  uint16_t handle = kFirstHandle;
  while (files_.count(handle)) ++handle;
  files_[handle] = std::move(file);
  r.ax = handle;
}

void Dos::Close(Regs& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, kInvalidHandle);
  if (it->second.file) std::fclose(it->second.file);
  files_.erase(it);
}

void Dos::Read(Regs& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, kInvalidHandle);
  OpenFile& f = it->second;
  uint32_t at = FarPtr{r.ds, r.dx}.Linear();
  size_t room = std::min<size_t>(r.cx, (1u << 20) - at);  // never past the end of memory
  size_t n = 0;
  if (f.file) {
    n = std::fread(machine_.Mem(r.ds, r.dx), 1, room, f.file);
  } else if (f.pos < f.bytes->size()) {
    n = std::min<size_t>(room, f.bytes->size() - f.pos);
    std::memcpy(machine_.Mem(r.ds, r.dx), f.bytes->data() + f.pos, n);
    f.pos += n;
  }
  // Multiplied before dividing, so that reads under 1 KiB still cost time: 512 bytes cost half of
  // kFileBytePer1K.
  machine_.Spend(Costs::kFileBytePer1K * n / 1024);
  r.ax = static_cast<uint16_t>(n);
}

// Handles 1 and 2 are the only ones accepted; opened files can't be written.
void Dos::Write(Regs& r) {
  std::vector<uint8_t> bytes(r.cx);
  for (uint16_t i = 0; i < r.cx; ++i)
    bytes[i] = *machine_.Mem(r.ds, static_cast<uint16_t>(r.dx + i));
  if (r.bx == 1) {
    // The console shows it, through the BIOS's teletype, as it goes to the host.
    for (uint8_t b : bytes) machine_.videoBios().Teletype(b, machine_.Now());
    machine_.host().Stdout(bytes.data(), bytes.size());
  } else if (r.bx == 2) {
    machine_.host().Note(std::string(bytes.begin(), bytes.end()));
  } else {
    return Fail(r, kInvalidHandle);
  }
  r.ax = r.cx;
}

void Dos::Seek(Regs& r) {
  auto it = files_.find(r.bx);
  if (it == files_.end()) return Fail(r, kInvalidHandle);
  OpenFile& f = it->second;
  // CX:DX is signed when counted from the current position or the end: FFFFh:FFFEh is -2, which
  // from the end of a 100-byte file gives 98. From the start it is taken as unsigned.
  int32_t offset = static_cast<int32_t>(static_cast<uint32_t>(r.cx) << 16 | r.dx);
  int origin = r.al() == 0 ? SEEK_SET : r.al() == 1 ? SEEK_CUR : SEEK_END;
  long base = 0;
  if (origin == SEEK_CUR) base = f.file ? std::ftell(f.file) : static_cast<long>(f.pos);
  if (origin == SEEK_END) {
    if (f.file) {
      std::fseek(f.file, 0, SEEK_END);
      base = std::ftell(f.file);
    } else {
      base = static_cast<long>(f.bytes->size());
    }
  }
  long target =
      origin == SEEK_SET ? static_cast<long>(static_cast<uint32_t>(offset)) : base + offset;
  if (target < 0 || (f.file && std::fseek(f.file, target, SEEK_SET) != 0))
    return Fail(r, kSeekError);
  f.pos = static_cast<uint64_t>(target);
  r.ax = static_cast<uint16_t>(target);
  r.dx = static_cast<uint16_t>(target >> 16);
}

// Walks the blocks in segment order, measuring the gap before each. With blocks of 16 paragraphs
// at the heap's start and 48 above it, the gap is 32: a request for 20 goes there, one for 40
// moves on to the space behind the last block.
void Dos::Allocate(Regs& r) {
  // First fit between the blocks already handed out.
  uint32_t want = r.bx;
  uint32_t at = heapStart_, largest = 0;
  auto pos = blocks_.begin();
  for (; pos != blocks_.end(); ++pos) {
    uint32_t gap = pos->seg - at;
    if (gap >= want) break;
    largest = std::max(largest, gap);
    at = pos->seg + pos->paragraphs;
  }
  uint32_t end = heapStart_ + heapParagraphs_;
  if (pos == blocks_.end()) {
    uint32_t gap = end > at ? end - at : 0;
    if (gap < want) {
      r.carry = true;
      r.ax = kNoMemory;
      // BX reports the largest gap, so a program can ask for FFFFh paragraphs, which can't
      // succeed, to learn what it can get.
      r.bx = static_cast<uint16_t>(std::max(largest, gap));
      return;
    }
  }
  // Inserting before `pos` keeps the list sorted, which the gap arithmetic relies on.
  blocks_.insert(pos, Block{static_cast<uint16_t>(at), static_cast<uint16_t>(want)});
  std::memset(machine_.Mem(static_cast<uint16_t>(at), 0), 0, want * 16);
  r.ax = static_cast<uint16_t>(at);
}

// ES must be the exact segment Allocate returned. Neighbouring free space needs no merging, since
// gaps are worked out from the blocks that remain.
void Dos::Free(Regs& r) {
  auto it =
      std::find_if(blocks_.begin(), blocks_.end(), [&](const Block& b) { return b.seg == r.es; });
  if (it == blocks_.end()) return Fail(r, kBadBlock);
  blocks_.erase(it);
}

// The total in bytes, which may be split over several gaps, so a single request of this size can
// still fail.
uint32_t Dos::HeapFree() const {
  uint32_t used = 0;
  for (const auto& b : blocks_) used += b.paragraphs;
  return (heapParagraphs_ - used) * 16;
}

}  // namespace pc
