#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct stat;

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

  // The file a plain DOS name refers to in the current folder, or empty when the name is not
  // a plain name (separators, "..", drive letters, control bytes) or no regular file of that
  // name resolves inside the folder. Matching ignores case, as DOS does; of several host names
  // that differ only in case, the first in byte order is taken, every time.
  std::filesystem::path Resolve(const std::string& name) const;
  static uint8_t UpperCase852(uint8_t c);

  int OpenFiles() const { return static_cast<int>(files_.size()); }
  uint32_t HeapFree() const;
  uint16_t HeapSegment() const { return heapStart_; }

 private:
  struct Block {
    uint16_t seg;
    uint16_t paragraphs;
  };
  void Open(Regs& r);
  void Read(Regs& r);
  void Write(Regs& r);
  void Seek(Regs& r);
  void Close(Regs& r);
  void Allocate(Regs& r);
  void Free(Regs& r);

  // The folder's names by their upper-case form, each list in byte order. Read again when the
  // folder's times say it has changed, so that an open costs no scan of a large folder. A
  // large folder is not read at all as long as the names looked for have few spellings: each
  // of those is looked at instead (Refresh leaves listedAll_ false).
  void Refresh() const;
  void ListFolder() const;
  static constexpr int64_t kListedFolderBytes = 256 << 10;  // a few thousand names
  static constexpr size_t kMostSpellings = 1024;            // ten letters
  static uint8_t UpperCase852Slow(uint8_t c);
  struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t modified = 0, changed = 0;  // ns
    bool operator==(const Stamp&) const = default;
  };
  std::optional<Stamp> FolderStamp(int64_t* bytes = nullptr) const;
  // Resolve, with what tells one state of the file found from another.
  struct FileStamp {
    Stamp stamp;
    int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const struct stat& s);
  std::filesystem::path Find(const std::string& name, FileStamp* found) const;

  Machine& machine_;
  std::filesystem::path dir_;
  mutable std::filesystem::path root_;  // dir_ with its links resolved
  mutable std::optional<Stamp> listed_;
  mutable bool listedAll_ = false;  // names_ holds every name in the folder
  // Every name once, in one buffer: a folder may hold a hundred thousand of them.
  struct Name {
    uint64_t key;  // hash of the upper-case form
    uint32_t at;
    uint32_t length;
  };
  std::string_view NameAt(const Name& n) const { return {pool_.data() + n.at, n.length}; }
  mutable std::string pool_;
  mutable std::vector<Name> names_;  // in the folder's order
  // Those that match each upper-case name looked for, in byte order.
  mutable std::map<std::string, std::vector<std::string>> found_;
  mutable std::set<std::string> toldClash_;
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
  FileStamp keptStamp_;
  std::shared_ptr<const std::vector<uint8_t>> kept_;
  uint16_t heapStart_ = 0;
  uint32_t heapParagraphs_ = 0;
  std::vector<Block> blocks_;  // allocated blocks, sorted by segment
};

}  // namespace pc
