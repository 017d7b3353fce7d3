/*
 * Serves the program's interrupt 21h: Interrupt picks a handler by AH, and the handler takes its
 * arguments from the registers and leaves its answer there, or carry and an error code in AX. Open
 * finds a file through the HostFolder and stores it under a handle that Read, Seek and Close look
 * up. A file of up to kKeptFileBytes is held in memory, a larger one is read through a FILE.
 * Memory blocks come from the Heap and are cleared here.
 */
#include "pc/dos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
constexpr uint16_t kHeapSegment = Machine::kProgramSegment + kDataParagraphs;
// Bounds the scan for a name's terminating zero; without one, the first 128 bytes are the name.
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

}  // namespace

// The heap is cut to whole paragraphs and must end at or below A000h, so a larger heapBytes gives
// only what fits.
Dos::Dos(Machine& machine, fs::path dir, uint32_t heapBytes)
    : machine_(machine),
      folder_(machine.host(), std::move(dir)),
      heap_(kHeapSegment, std::min<uint32_t>(heapBytes / 16, kTopOfMemory - kHeapSegment)) {}

Dos::~Dos() {
  for (auto& [h, f] : files_)
    if (f.file) std::fclose(f.file);
}

void Dos::Interrupt(Regs& r) {
  // Cleared first, so that a handler touches carry only to report a failure.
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
          // The offset wraps inside the segment: DX FFFFh with i 1 is offset 0.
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
  HostFolder::FileStamp stamp;
  fs::path path = folder_.Find(name, &stamp);
  if (path.empty()) return Fail(r, kFileNotFound);
  OpenFile file;
  // The stamp Find took just now decides whether the kept bytes still hold; handles may share
  // them, as they are const and each handle has its own pos.
  if (kept_ && path == keptPath_ && stamp == keptStamp_) {
    file.bytes = kept_;
  } else {
    // Not following a link here, and not waiting on a FIFO put in the file's place meanwhile.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat s {};
    // The path may name something else than when Find looked, so the opened file itself is
    // checked.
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
        // A read may be interrupted or return less than asked, so the loop runs until the size is
        // reached, the file ends or a real error comes.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
      }
      close(fd);
      bytes->resize(got);  // shorter than it was a moment ago: what there is
      file.bytes = bytes;
      // Only a complete read is kept, under the stamp of the file actually opened, so that stamp
      // and bytes belong together.
      if (got == static_cast<size_t>(s.st_size)) {
        keptPath_ = path;
        keptStamp_ = HostFolder::StampOf(s);
        kept_ = std::move(bytes);
      }
    } else {
      // From here the FILE owns fd and fclose closes both; if fdopen fails, fd must still be
      // closed by hand.
      file.file = fdopen(fd, "rb");
      if (!file.file) {
        close(fd);
        return Fail(r, kFileNotFound);
      }
    }
  }
  // The lowest free handle is taken: with 5 and 7 open, the next is 6.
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
  // Stays 0 at the end of the file or past it, where Seek may have gone; the program sees AX 0
  // without carry.
  size_t n = 0;
  if (f.file) {
    n = std::fread(machine_.Mem(r.ds, r.dx), 1, room, f.file);
  } else if (f.pos < f.bytes->size()) {
    n = std::min<size_t>(room, f.bytes->size() - f.pos);
    std::memcpy(machine_.Mem(r.ds, r.dx), f.bytes->data() + f.pos, n);
    f.pos += n;
  }
  machine_.Spend(Costs::kFileBytePer1K * n / 1024);
  r.ax = static_cast<uint16_t>(n);
}

void Dos::Write(Regs& r) {
  std::vector<uint8_t> bytes(r.cx);
  // Copied singly because the offset wraps within the segment, while the host takes one unbroken
  // run.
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
  // CX is the high half: CX FFFFh and DX FFFEh make -2.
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
  // From the start the offset counts as unsigned, from the other origins as signed.
  long target =
      origin == SEEK_SET ? static_cast<long>(static_cast<uint32_t>(offset)) : base + offset;
  if (target < 0 || (f.file && std::fseek(f.file, target, SEEK_SET) != 0))
    return Fail(r, kSeekError);
  f.pos = static_cast<uint64_t>(target);
  // The new position goes back in halves: 12345h gives DX 1 and AX 2345h.
  r.ax = static_cast<uint16_t>(target);
  r.dx = static_cast<uint16_t>(target >> 16);
}

void Dos::Allocate(Regs& r) {
  uint16_t largest = 0;
  const std::optional<uint16_t> seg = heap_.Allocate(r.bx, largest);
  if (!seg) {
    r.carry = true;
    r.ax = kNoMemory;
    r.bx = largest;
    return;
  }
  // Cleared as one linear run, which may exceed a segment: 2000h paragraphs are 128 KiB.
  std::memset(machine_.Mem(*seg, 0), 0, uint32_t{r.bx} * 16);
  r.ax = *seg;
}

void Dos::Free(Regs& r) {
  if (!heap_.Free(r.es)) Fail(r, kBadBlock);
}

}  // namespace pc
