#pragma once
// The manifest of an issue: which stub, which entries in which order, and where each entry's
// bytes come from. Written in TOML:
//
//   stub = "stub.exe"          # optional; without it the file gets our own small stub
//   directory_at = 17600       # optional; pads the stub so the directory starts here
//   check_names = true         # optional; false stores names byte for byte, unchecked
//
//   [about]                    # optional; what the exports say of the issue
//   title = "Lumo"
//   number = 1
//   date = 2027-01-04
//   editors = ["Ksawery Pióro"]
//   language = "pl"
//
//   [[entry]]
//   name = "fnt.fnt"           # stored upper-cased
//   file = "fnt.fnt"           # the entry's bytes as they are, relative to the manifest
//   name_bytes = "464E542E464E540000000000"   # optional: all 12 stored name bytes
//
//   [[entry]]
//   name = "pomoc.txt"
//   source = "pomoc.txt"       # or an editable source ...
//   convert = "text"           # ... and the converter that makes the entry from it
//
//   [[entry]]
//   name = "artspis.dat"
//   source = "contents.toml"
//   convert = "index"
//   options = { articles = true }   # optional, the converter's own options (this one also
//                                   # makes the entries of the articles the contents list)
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/convert.h"
#include "authoring/issue_writer.h"
#include "authoring/palette.h"

namespace authoring {

struct ManifestEntry {
  std::string name;
  std::filesystem::path file;    // the bytes as they are; or
  std::filesystem::path source;  // a source for
  std::string convert;           // this converter,
  ConvertOptions options;        // with these options
  std::optional<std::array<uint8_t, 12>> nameBytes;
  int line = 0;  // where the manifest gives it, for messages (0: not from a file)
};

// What the exports say of the issue ([about]); empty: not said.
struct IssueAbout {
  std::string title, number, date, language;
  std::vector<std::string> editors;
};

struct Manifest {
  std::filesystem::path baseDir;  // the manifest's folder: every path is relative to it
  std::string sourceName;         // the manifest's file, as messages name it
  std::filesystem::path stub;     // empty: our own stub
  std::optional<uint32_t> directoryAt;
  bool checkNames = true;
  std::vector<ManifestEntry> entries;
  IssueAbout about;
  std::filesystem::path music;  // a score (.score) or a module; empty: none
  // lumo.cfg's settings by name (music, volume, separation, colour_scheme); empty: defaults.
  std::map<std::string, int64_t> config;
  // Whether its files may lie outside baseDir (absolute, "..", links that lead out).
  bool allowOutside = false;
};

// A manifest holding this key stands in for one being replaced: reading it fails with the
// key's text.
inline constexpr const char* kIncompleteKey = "incomplete";

// Throws std::runtime_error naming `sourceName`, the line and the column of the fault.
// With `faults`, the faults of keys and entries go there and the rest is read (a text that is no
// TOML still throws).
Manifest ParseManifest(std::string_view text, const std::filesystem::path& baseDir,
                       const std::string& sourceName = "manifest",
                       std::vector<std::string>* faults = nullptr);
Manifest ReadManifest(const std::filesystem::path& path,
                      std::vector<std::string>* faults = nullptr);

// TOML text that ParseManifest reads back as the same manifest.
std::string FormatManifest(const Manifest& manifest);
// The manifest's keys, an entry's keys and every converter with its options, for a help text.
std::string ManifestHelp();

// The issue's palette as the build makes it from the manifest's "ega.pal" entry; nothing when
// there is no such entry or it is no palette.
std::optional<Palette16> BuiltPalette(const Manifest& manifest);
// One entry's bytes: its file, or its source converted (pictures matched against `palette`).
std::vector<uint8_t> EntryBytes(const Manifest& manifest, const ManifestEntry& entry,
                                const std::optional<Palette16>& palette,
                                std::vector<std::string>* warnings = nullptr);

// `path`, or a fault saying it is missing and the name beside it it is nearest to.
std::filesystem::path Present(const std::filesystem::path& path, const std::string& what);
// "issue.toml:12: entry 3 \"logo.raw\": ", the start of the entry's messages.
std::string EntryPlace(const Manifest& manifest, const ManifestEntry& entry, size_t index);
// The entries the reader opens that the manifest lacks and no misspelt entry stands for.
std::vector<std::string> LackedEntries(const Manifest& manifest);
// Entries named almost as an entry the reader opens that the manifest lacks, one fault each.
std::vector<std::string> MisspeltEntries(const Manifest& manifest);

// The music as the player loads it: the score converted, or the module's bytes as they are.
std::vector<uint8_t> MusicBytes(const Manifest& manifest);
// The largest module the music player loads.
inline constexpr uint64_t kModuleLimit = uint64_t{16} << 20;

// Reads the stub and every entry's file, or converts its source; the issue file's bytes.
// Errors name the entry.
// Converters' warnings go to `warnings`, when given.
std::vector<IssueEntry> LoadEntries(const Manifest& manifest,
                                    std::vector<std::string>* warnings = nullptr);
std::vector<uint8_t> BuildFromManifest(const Manifest& manifest,
                                       std::vector<std::string>* warnings = nullptr);

// What the files read whole can hold at most; a larger one is refused with its limit named.
inline constexpr uint64_t kIssueFileLimit = 0x7FFFFFFF;  // offsets are signed 32-bit
// 65536 entries, all that a directory can list, of 256 bytes each.
inline constexpr uint64_t kManifestLimit = uint64_t{16} << 20;

// A regular file's bytes, up to `limit` (that of `format`). Throws std::runtime_error beginning
// with the path.
std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path,
                                   uint64_t limit = kIssueFileLimit,
                                   std::string_view format = "an issue entry");

}  // namespace authoring
