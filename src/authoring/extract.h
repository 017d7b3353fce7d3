#pragma once
// Extracting an issue file into a folder of editable sources and a manifest, so that building
// the manifest gives the same file byte for byte.
//
// The folder holds "issue.toml", "stub.exe" (the file's bytes before the directory) and one
// file per entry, named after the entry in lower case:
//
//   fnt.fnt.png        the font as a glyph sheet               (converter "font")
//   ega.pal.txt        the palette as text                     (converter "palette")
//   logo.raw.png ...   the raw pictures as palette PNGs        (converter "picture")
//   mag.ovp.png ...    packed title pictures as PNGs           (converter "packed")
//   artspis.dat.toml   the index as contents                   (converter "index")
//   pomoc.txt ...      articles the index names, as UTF-8 text (converter "text")
//   anything else      the entry's bytes as they are
//
// An entry gets its editable form only when converting that form back gives exactly its
// bytes; otherwise it is kept as it is. A name already taken is prefixed with the entry's
// directory index ("12-pomoc.txt").
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/manifest.h"

namespace authoring {

// The issue file cannot be extracted: a name that is not a plain 8.3 name, a layout the
// builder does not make (gaps, overlaps, bytes after the last entry), a damaged directory.
class ExtractRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The target folder cannot take the sources: not a folder, not empty without `force`.
class ExtractTargetError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ExtractedFile {
  std::string name;  // a plain file name inside the target folder
  std::vector<uint8_t> bytes;
};

struct ExtractPlan {
  Manifest manifest;                 // paths relative to the target folder
  std::vector<ExtractedFile> files;  // every file but the manifest
  // One line per entry: its file and how it was made ("picture", "raw: <why>").
  std::vector<std::string> lines;
  // Over an earlier extraction: the files its manifest named that this issue has not, removed,
  // and the folder's other files (the editor's own), kept.
  std::vector<std::string> removed, kept;
};

inline constexpr const char* kManifestName = "issue.toml";

// What extracting `file` writes. Throws ExtractRefused.
ExtractPlan PlanExtract(const std::vector<uint8_t>& file);

// Extracts `file` into `dir` (made if missing): every file is written whole or not at all,
// through a hidden folder beside `dir` that is swapped into its place; the manifest comes last.
// Before anything is moved into place the sources are built again and compared with `file`;
// entries whose sources would not give their bytes fall back to raw bytes. Throws
// ExtractRefused, ExtractTargetError, or std::runtime_error when writing fails; after a failure
// nothing new is left in `dir`. `source`, when given, is the file the bytes came from: no
// extracted file may take its place.
ExtractPlan ExtractIssue(const std::vector<uint8_t>& file, const std::filesystem::path& dir,
                         bool force, const std::filesystem::path& source = {});

}  // namespace authoring
