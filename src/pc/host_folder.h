#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace pc {

class Host;

// The host folder the program's plain DOS names are looked up in: names matched ignoring case
// as DOS does (code page 852), through an index of the folder's names by their upper-case form.
class HostFolder {
 public:
  HostFolder(Host& host, std::filesystem::path dir) : host_(host), dir_(std::move(dir)) {}

  static uint8_t UpperCase852(uint8_t c);

  // What tells one state of a file from another.
  struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t modified = 0, changed = 0;  // ns
    bool operator==(const Stamp&) const = default;
  };
  struct FileStamp {
    Stamp stamp;
    int64_t size = 0;
    bool operator==(const FileStamp&) const = default;
  };
  static FileStamp StampOf(const struct stat& s);

  // The file a plain DOS name refers to, or empty when the name is not a plain name
  // (separators, "..", drive letters, control bytes) or no regular file of that name resolves
  // inside the folder. Of several host names that differ only in case, the first in byte order
  // is taken, every time. `found`, when given, gets the state of the file found.
  std::filesystem::path Find(const std::string& name, FileStamp* found = nullptr) const;

 private:
  // The folder's names by their upper-case form, each list in byte order. Read again when the
  // folder's times say it has changed, so that an open costs no scan of a large folder. A
  // large folder is not read at all as long as the names looked for have few spellings: each
  // of those is looked at instead (Refresh leaves listedAll_ false).
  void Refresh() const;
  void ListFolder() const;
  static constexpr int64_t kListedFolderBytes = 256 << 10;  // a few thousand names
  static constexpr size_t kMostSpellings = 1024;            // ten letters
  static uint8_t UpperCase852Slow(uint8_t c);
  std::optional<Stamp> FolderStamp(int64_t* bytes = nullptr) const;

  Host& host_;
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
};

}  // namespace pc
