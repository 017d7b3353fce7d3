// Building from a manifest: each entry's bytes from its file or converted source, the entries
// the reader needs, the music, the issue file.
#include <toml++/toml.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "authoring/manifest.h"
#include "authoring/module_check.h"
#include "authoring/nearest.h"
#include "authoring/toml_reader.h"
#include "authoring/verify.h"
#include "util/input_file.h"
#include "util/text.h"

namespace authoring {
namespace fs = std::filesystem;

namespace {

// Completes a copy of the entry's options with what the build knows, leaving the manifest
// untouched. The fence is set to the manifest's folder unless allowOutside is on.
ConvertOptions OptionsOf(const Manifest& m, const ManifestEntry& e,
                         const std::optional<Palette16>& palette,
                         std::vector<std::string>* warnings) {
  ConvertOptions options = e.options;
  options.entryName = e.name;
  options.baseDir = m.baseDir;
  if (!m.allowOutside) options.fence = m.baseDir;
  options.issuePalette = palette;
  options.warnings = warnings;
  return options;
}

// Folds ASCII letters alone, so the result does not depend on the locale; "Ega.Pal" matches.
bool IsPaletteEntry(const std::string& name) {
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return upper == "EGA.PAL";
}

}  // namespace

// The first matching entry wins. It is converted without a palette, as it is the source of one,
// and without a warnings list, so its warnings are not given twice when LoadEntries converts it
// again. A failing conversion throws through to the caller.
std::optional<Palette16> BuiltPalette(const Manifest& m) {
  for (const ManifestEntry& e : m.entries)
    if (IsPaletteEntry(e.name)) return PaletteFromEntry(EntryBytes(m, e, std::nullopt));
  return std::nullopt;
}

// The path is first resolved through Inside and then checked by Present, so a missing file is
// reported with a suggestion before any reader or converter sees it.
std::vector<uint8_t> EntryBytes(const Manifest& m, const ManifestEntry& e,
                                const std::optional<Palette16>& palette,
                                std::vector<std::string>* warnings) {
  const ConvertOptions options = OptionsOf(m, e, palette, warnings);
  if (e.convert.empty()) return ReadFileBytes(Present(options.Inside(e.file, "file"), "file"));
  return ConvertSource(e.convert, Present(options.Inside(e.source, "source"), "source"), options);
}

fs::path Present(const fs::path& path, const std::string& what) {
  std::error_code ec;
  // symlink_status looks at the link itself, so a link whose target is gone counts as present and
  // is left for the reading to report.
  if (fs::exists(fs::symlink_status(path, ec)) || fs::exists(path, ec)) return path;
  util::NoteFileAsked(path);  // a watch builds again when it comes
  std::vector<std::string> beside;
  const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  // The error-code forms keep an unreadable folder from throwing: the listing just ends, and the
  // message goes out with the names found so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    beside.push_back(it->path().filename().string());
  std::sort(beside.begin(), beside.end());  // the same answer whatever the folder's order
  throw std::runtime_error(what + " " + util::QuotedName(path.string()) + " is missing" +
                           DidYouMean(path.filename().string(), beside));
}

namespace {

std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Turns the reader's upper-case names into the spelling used in messages.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// The entries the reader opens by name that the manifest lacks, in the reader's words.
std::vector<std::string> LackedNames(const Manifest& m) {
  std::vector<std::string> lacked;
  for (const RequiredEntry& r : RequiredEntries()) {
    bool given = false;
    // The entry's name is folded but r.name is compared as it stands, so RequiredEntries has to
    // supply upper-case names.
    for (const ManifestEntry& e : m.entries) given = given || Upper(e.name) == r.name;
    if (!given) lacked.push_back(Lower(r.name));
  }
  return lacked;
}

}  // namespace

std::string EntryPlace(const Manifest& m, const ManifestEntry& e, size_t index) {
  std::string where;
  if (!m.sourceName.empty() && e.line > 0)
    where = m.sourceName + ":" + std::to_string(e.line) + ": ";
  return where + "entry " + std::to_string(index) + " \"" + e.name + "\": ";
}

// The counterpart of MisspeltEntries: a lacked name that some entry comes nearest to is left for
// that function, so one slip is not reported as two.
std::vector<std::string> LackedEntries(const Manifest& m) {
  std::vector<std::string> lacked = LackedNames(m), unmet;
  for (const std::string& name : lacked) {
    bool proposed = false;
    for (const ManifestEntry& e : m.entries) proposed = proposed || Nearest(e.name, lacked) == name;
    if (!proposed)
      unmet.push_back(m.sourceName + ": no entry \"" + name + "\", which the reader opens");
  }
  return unmet;
}

// An empty answer from Nearest means no lacked name is close enough, and the entry is taken as
// intended.
std::vector<std::string> MisspeltEntries(const Manifest& m) {
  const std::vector<std::string> lacked = LackedNames(m);
  std::vector<std::string> faults;
  for (size_t i = 0; i < m.entries.size(); ++i) {
    const std::string near = Nearest(m.entries[i].name, lacked);
    if (!near.empty())
      faults.push_back(EntryPlace(m, m.entries[i], i) + "the reader opens no entry of this name" +
                       DidYouMean(m.entries[i].name, lacked));
  }
  return faults;
}

// Goes through all entries before throwing, so one build reports the faults of many. Nothing is
// returned once a fault is noted, which is why entries with missing data may stay in the list
// meanwhile.
std::vector<IssueEntry> LoadEntries(const Manifest& m, std::vector<std::string>* warnings) {
  std::vector<IssueEntry> entries;
  // A misspelt name is said as such, not by what its converter makes of the name.
  std::vector<std::string> errors = MisspeltEntries(m);
  // A palette that does not build is reported at its own entry.
  std::optional<Palette16> palette;
  // On failure the palette stays empty and the loop goes on; the result is dropped anyway once the
  // palette entry reports its fault.
  try {
    palette = BuiltPalette(m);
  } catch (const std::exception&) {
  }
  for (size_t i = 0; i < m.entries.size(); ++i) {
    const ManifestEntry& e = m.entries[i];
    IssueEntry out;
    out.name = e.name;
    out.nameBytes = e.nameBytes;
    std::vector<IssueEntry> companions;
    const std::string where = EntryPlace(m, e, i);
    // MisspeltEntries has already put this fault in `errors`, so skipping the entry cannot lead to
    // a result that lacks it.
    if (!Nearest(e.name, LackedNames(m)).empty()) continue;
    try {
      out.data = EntryBytes(m, e, palette, warnings);
    } catch (const std::exception& x) {
      AddErrors(errors, where, x);
    }
    try {
      // A missing source was reported by EntryBytes above; asking for companions would only fail
      // on it again.
      if (!e.convert.empty() &&
          fs::exists(OptionsOf(m, e, palette, nullptr).Inside(e.source, "source"))) {
        const ConvertOptions options = OptionsOf(m, e, palette, warnings);
        companions = CompanionEntries(e.convert, options.Inside(e.source, "source"), options);
      }
    } catch (const std::exception& x) {
      // A fault the entry's own conversion has said is said once.
      std::vector<std::string> more;
      AddErrors(more, where, x);
      for (std::string& f : more)
        if (std::find(errors.begin(), errors.end(), f) == errors.end())
          errors.push_back(std::move(f));
    }
    entries.push_back(std::move(out));
    // Companions follow directly after the entry that makes them, which fixes their place in the
    // directory.
    for (IssueEntry& c : companions) entries.push_back(std::move(c));
  }
  ThrowErrors(std::move(errors));
  return entries;
}

// Expects m.music to be set, as empty stands for no music. The extension .score sends the file
// through the converter; anything else is read as a finished module and must pass ModuleProblem.
std::vector<uint8_t> MusicBytes(const Manifest& m) {
  ConvertOptions where;
  where.baseDir = m.baseDir;
  if (!m.allowOutside) where.fence = m.baseDir;
  where.entryName = "happy.mod";
  const fs::path path = Present(where.Inside(m.music, "music"), "music");
  if (path.extension() == ".score") {
    try {
      return ConvertSource("module", path, where);
    } catch (const std::runtime_error& e) {
      // The score's faults name its line: said as file:line, as the other sources' are.
      const std::string what = e.what(), said = path.filename().string() + ": line ";
      if (what.rfind(said, 0) == 0)
        throw std::runtime_error(path.string() + ":" + what.substr(said.size()));
      throw;
    }
  }
  std::vector<uint8_t> bytes =
      ReadFileBytes(path, kModuleLimit, "a module (the music player's limit)");
  if (std::optional<std::string> problem = ModuleProblem(bytes))
    throw std::runtime_error(path.string() + ": " + *problem);
  return bytes;
}

// The stub is read first, so its fault ends the build before any entry is converted. With no stub
// named, layout.stub stays empty and BuildIssue uses its own. The music is not part of these
// bytes; MusicBytes delivers it separately.
std::vector<uint8_t> BuildFromManifest(const Manifest& m, std::vector<std::string>* warnings) {
  IssueLayout layout;
  if (!m.stub.empty()) {
    ConvertOptions where;
    where.baseDir = m.baseDir;
    if (!m.allowOutside) where.fence = m.baseDir;
    layout.stub = ReadFileBytes(where.Inside(m.stub, "stub"));
  }
  layout.directoryAt = m.directoryAt;
  layout.checkNames = m.checkNames;
  return BuildIssue(LoadEntries(m, warnings), layout);
}

}  // namespace authoring
