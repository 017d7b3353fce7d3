#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/heap.h"
#include "pc/host_folder.h"

namespace pc {

class Machine;
struct Regs;

// DOS as the program sees it through interrupt 21h: read-only files by plain name in the
// current folder, seek, read, close; the country capitalise service; standard output; program
// end; memory blocks from a heap of fixed size.
//
//   AH 3Dh open (DS:DX name, zero-terminated) -> AX handle, or CF and AX 2
//   AH 3Eh close (BX)          AH 3Fh read (BX, CX count, DS:DX buffer) -> AX bytes read
//   AH 40h write (BX 1 or 2, CX, DS:DX)    AH 42h seek (BX, AL origin, CX:DX) -> DX:AX
//   AH 48h allocate (BX paragraphs) -> AX segment, or CF, AX 8 and BX the largest block
//   AH 49h free (ES)           AH 4Ch end (AL exit code)
//   AX 6521h capitalise (DS:DX, CX bytes), code page 852
class Dos {
 public:
  Dos(Machine& machine, std::filesystem::path dir, uint32_t heapBytes);
  ~Dos();

  void Interrupt(Regs& regs);

  // The file a plain DOS name refers to in the current folder (HostFolder::Find).
  std::filesystem::path Resolve(const std::string& name) const { return folder_.Find(name); }
  static uint8_t UpperCase852(uint8_t c) { return HostFolder::UpperCase852(c); }

  int OpenFiles() const { return static_cast<int>(files_.size()); }
  uint32_t HeapFree() const { return heap_.FreeBytes(); }
  uint16_t HeapSegment() const { return heap_.Start(); }

 private:
  void Open(Regs& r);
  void Read(Regs& r);
  void Write(Regs& r);
  void Seek(Regs& r);
  void Close(Regs& r);
  void Allocate(Regs& r);
  void Free(Regs& r);

  Machine& machine_;
  HostFolder folder_;
  // An open file: read whole into memory when it is small (as a disk cache would hold it),
  // else read from the host as the program asks.
  struct OpenFile {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    std::FILE* file = nullptr;
    uint64_t pos = 0;
  };
  std::map<uint16_t, OpenFile> files_;
  // The last small file read whole, kept while its stamp stays the same: a program that opens
  // its one data file again for every entry reads it from the host once.
  static constexpr int64_t kKeptFileBytes = 4 << 20;
  std::filesystem::path keptPath_;
  HostFolder::FileStamp keptStamp_;
  std::shared_ptr<const std::vector<uint8_t>> kept_;
  Heap heap_;
};

}  // namespace pc
