/*
 * Turns a plain DOS name into the path of a regular file in one host folder. Find calls Refresh,
 * which drops the caches when the folder's stamp has changed, then takes the matches from found_,
 * filled either from the full listing or by trying each spelling on the host. The first match is
 * checked on the host before its path is returned. The caches change inside const methods without
 * a lock, so calls on one object must not overlap.
 */
#include "pc/host_folder.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "pc/host.h"

namespace pc {
namespace fs = std::filesystem;
namespace {

// Joined to dir_, a name that passes can only mean an entry directly in that folder. Bytes from
// 80h up pass, as they may be code page 852 letters.
bool PlainName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (unsigned char c : name)
    if (c < 0x20 || c == '/' || c == '\\' || c == ':' || c == 0x7F) return false;
  return true;
}

std::string Folded(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(HostFolder::UpperCase852(static_cast<uint8_t>(c)));
  return out;
}

// FNV-1a of the upper-case form.
uint64_t FoldedKey(std::string_view s) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : s) h = (h ^ HostFolder::UpperCase852(c)) * 1099511628211ull;
  return h;
}

}  // namespace

uint8_t HostFolder::UpperCase852(uint8_t c) {
  // Looked up for every byte of every name in the folder.
  static const std::array<uint8_t, 256> kTable = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = UpperCase852Slow(static_cast<uint8_t>(i));
    return t;
  }();
  return kTable[c];
}

// A byte with no pair comes back unchanged, and no capital is itself a small form, so folding
// twice gives the same as folding once.
uint8_t HostFolder::UpperCase852Slow(uint8_t c) {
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
  // Groups the bytes by capital: the entry for 'A' holds 41h and 61h, the one for 'a' is empty, so
  // lookups must fold first.
  static const auto kSame = [] {
    std::array<std::vector<uint8_t>, 256> same;
    for (int c = 0; c < 256; ++c)
      same[HostFolder::UpperCase852(static_cast<uint8_t>(c))].push_back(c);
    return same;
  }();
  size_t count = 1;
  for (unsigned char c : name) {
    count *= kSame[HostFolder::UpperCase852(c)].size();
    // Checked at each letter, before any string is built: with a limit of 1024, ten letters with
    // two forms each pass and an eleventh makes 2048.
    if (count > most) return {};
  }
  // Grows by one character a round: "a1" gives "A" and "a", then "A1" and "a1".
  std::vector<std::string> out{std::string()};
  for (unsigned char c : name) {
    std::vector<std::string> longer;
    for (const std::string& start : out)
      for (uint8_t v : kSame[HostFolder::UpperCase852(c)])
        longer.push_back(start + static_cast<char>(v));
    out.swap(longer);
  }
  std::erase_if(out, [](const std::string& s) { return !PlainName(s); });
  return out;
}

}  // namespace

std::optional<HostFolder::Stamp> HostFolder::FolderStamp(int64_t* bytes) const {
  struct stat s {};
  if (stat(dir_.c_str(), &s) != 0) return std::nullopt;
  // The size of the directory itself, not of its files; Refresh takes it as a hint of how many
  // names there are.
  if (bytes) *bytes = s.st_size;
  return StampOf(s).stamp;
}

HostFolder::FileStamp HostFolder::StampOf(const struct stat& s) {
  return {{s.st_dev, s.st_ino, Ns(s.st_mtim), Ns(s.st_ctim)}, s.st_size};
}

void HostFolder::Refresh() const {
  int64_t bytes = 0;
  std::optional<Stamp> now = FolderStamp(&bytes);
  // If the folder cannot be looked at, listed_ stays empty and the next call starts over.
  if (listed_ && now == listed_) return;
  names_.clear();
  found_.clear();
  pool_.clear();
  // This stamp was taken before the names are read, so a change during the reading can still show
  // at the next call.
  listed_ = now;
  listedAll_ = false;
  std::error_code ec;
  // On failure root_ is left empty, and Find then refuses links.
  root_ = fs::canonical(dir_, ec);
  if (bytes <= kListedFolderBytes) ListFolder();
}

void HostFolder::ListFolder() const {
  // Set even if the folder cannot be opened: it then counts as having no names until the next
  // refresh.
  listedAll_ = true;
  DIR* d = opendir(dir_.c_str());
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    // Folders and devices are never files; links are looked at when opened.
    if (e->d_type != DT_REG && e->d_type != DT_LNK && e->d_type != DT_UNKNOWN) continue;
    if (!PlainName(e->d_name)) continue;
    std::string_view name = e->d_name;
    // An offset, not a pointer, since pool_ may move as it grows.
    names_.push_back(
        {FoldedKey(name), static_cast<uint32_t>(pool_.size()), static_cast<uint32_t>(name.size())});
    pool_ += name;
  }
  closedir(d);
}

fs::path HostFolder::Find(const std::string& name, FileStamp* found) const {
  if (!PlainName(name)) return {};
  Refresh();
  const std::string want = Folded(name);
  // The names that match, in byte order.
  auto matches = [&] {
    // A miss is remembered too, as an empty list, until Refresh clears found_.
    auto [it, added] = found_.try_emplace(want);
    if (added) {
      std::vector<std::string> spellings;
      if (!listedAll_) spellings = Spellings(name, kMostSpellings);
      // No spellings means there are too many to try, so the folder is listed after all.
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
    // Forces Refresh to drop the remembered miss along with the old listing.
    listed_.reset();
    Refresh();
    names = matches();
    if (names.empty()) return {};
  }
  if (names.size() > 1 && toldClash_.insert(want).second) {
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
    host_.Note("the program's folder holds " + std::to_string(names.size()) + " files named \"" +
               name + "\" in different cases (" + all + "); every open of that name reads " +
               std::string(names.front()));
  }
  // Only a regular file inside the folder: a link that leads out of it counts as missing, so
  // an issue folder from an archive cannot make the reader open the user's other files.
  fs::path path = dir_ / names.front();
  struct stat s {};
  if (lstat(path.c_str(), &s) != 0) return {};
  if (S_ISLNK(s.st_mode)) {
    std::error_code ec;
    // The resolved path is what gets returned, so that Dos::Open, which follows no link, can open
    // it.
    path = fs::canonical(path, ec);
    // The closing slash keeps out siblings: with root /a/b, a link to /a/bc/x does not match
    // "/a/b/".
    const std::string inside = root_.string() == "/" ? "/" : root_.string() + "/";
    if (ec || root_.empty() || path.string().rfind(inside, 0) != 0) return {};
    // Replaces the link's own state, so that the type check and the stamp are the target's.
    if (stat(path.c_str(), &s) != 0) return {};
  }
  if (!S_ISREG(s.st_mode)) return {};
  if (found) *found = StampOf(s);
  return path;
}

}  // namespace pc
