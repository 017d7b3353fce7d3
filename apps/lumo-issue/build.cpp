// lumo-issue build: an issue file from a manifest, refused when the reader would stop on it.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/contents.h"
#include "authoring/convert.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "authoring/verify.h"
#include "commands.h"
#include "pc/config_record.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

// Stand-ins are summed up in one line, so that a build of many texts says something only when
// something else is wrong; --verbose lists them.
void SayWarnings(const std::vector<std::string>& warnings, bool verbose) {
  std::vector<std::string> where;
  for (const std::string& w : warnings) {
    if (verbose || !authoring::IsStandInWarning(w)) {
      Say("warning: " + w);
      continue;
    }
    where.push_back(w.substr(0, w.find(": ")));
  }
  if (where.empty()) return;
  std::string files;
  // Names the first three at most: with five, the line gives the count 5 and the names "a, b, c,
  // ...".
  for (size_t i = 0; i < where.size() && i < 3; ++i) files += (i ? ", " : "") + where[i];
  if (where.size() > 3) files += ", ...";
  Say("warning: typographic characters that code page 852 lacks became the nearest it has in " +
      std::to_string(where.size()) + (where.size() == 1 ? " file (" : " files (") + files +
      "); --verbose lists each");
}

// lumo.cfg: the defaults (music on when the issue has music), or the manifest's [config].
pc::config_record::Record ConfigRecord(const authoring::Manifest& m) {
  namespace cr = pc::config_record;
  // Starts as all zero bytes, so whatever is not set below is written as 0.
  cr::Record r{};
  auto value = [&](const char* key, int64_t fallback) {
    auto it = m.config.find(key);
    return it == m.config.end() ? fallback : it->second;
  };
  // Any value but 0 in the manifest turns the music on; without the key, having music decides.
  cr::SetMusicWord(r.data(), value("music", m.music.empty() ? 0 : 1) ? 1 : 0);
  r[cr::kVolume] = static_cast<uint8_t>(value("volume", 0));
  r[cr::kSeparation] = static_cast<uint8_t>(value("separation", 0));
  r[cr::kColourScheme] = static_cast<uint8_t>(value("colour_scheme", 0));
  return r;
}

// "contents.toml:12: article \"Title\": ", the contents row that names `entry`, when one does.
std::string RowNaming(const authoring::Manifest& m, const std::string& entry) {
  // Works on copies and folds only a-z, so "Intro.txt" matches "INTRO.TXT" while bytes outside
  // ASCII must be equal.
  auto same = [](std::string a, std::string b) {
    for (std::string* s : {&a, &b})
      for (char& c : *s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return a == b;
  };
  for (const authoring::ManifestEntry& e : m.entries) {
    if (e.convert != "index") continue;
    try {
      const fs::path source = m.baseDir / e.source;
      for (const authoring::ContentsSection& s : authoring::ReadContents(source).sections)
        for (const authoring::ContentsArticle& a : s.articles)
          if (same(a.entry, entry))
            return source.string() + ":" + std::to_string(a.line) + ": article \"" + a.title +
                   "\": ";
    } catch (const std::exception&) {
      // The contents were read by the build already; a fault there has been said.
    }
  }
  // An empty string fits straight into the hint, which then starts without a row.
  return "";
}

// A closing slash or backslash is enough, even when the folder is not there yet: "out/" asks for a
// folder to be made, while a missing "out" is taken for the name of the issue file.
bool NamesAFolder(const std::string& output) {
  std::error_code ec;
  return (!output.empty() && (output.back() == '/' || output.back() == '\\')) ||
         fs::is_directory(output, ec);
}

}  // namespace

// Everything that can refuse the build comes before the first write: the outputs are prepared, the
// sources read and converted with their faults gathered, the outputs compared with the inputs, and
// the finished bytes checked in memory. Gathered faults end the build even with allowBroken, which
// only lets through an issue that was built but fails the check.
int Build(const std::string& manifestPath, const std::string& given, bool allowBroken,
          bool allowOutside, bool verbose) {
  // A folder gets a runnable issue: the issue file, the music and the settings.
  const bool folder = NamesAFolder(given);
  // For the folder "out" the issue goes to out/lumo.prg; the two paths below are used only in that
  // case.
  const std::string output = folder ? (fs::path(given) / "lumo.prg").string() : given;
  const std::string musicOut = (fs::path(given) / "happy.mod").string(),
                    configOut = (fs::path(given) / "lumo.cfg").string();
  PrepareOutput(output);
  if (folder) {
    PrepareOutput(musicOut);
    PrepareOutput(configOut);
  }
  // Has to exist before the manifest is read: no reader is handed it, yet CheckNotAnInput later
  // asks it which files were read.
  util::InputLog inputs;
  // One pass says every fault: the manifest's, every converter's and the entries it lacks.
  std::vector<std::string> faults;
  authoring::Manifest m = authoring::ReadManifest(ManifestIn(manifestPath), &faults);
  m.allowOutside = allowOutside;
  std::vector<std::string> warnings;
  std::vector<uint8_t> bytes;
  try {
    // After an exception bytes stays empty, but faults stops the build before anything looks at
    // it.
    bytes = authoring::BuildFromManifest(m, &warnings);
  } catch (const std::exception& x) {
    authoring::AddErrors(faults, "", x);
  }
  std::vector<uint8_t> music;
  if (!m.music.empty()) {
    try {
      music = authoring::MusicBytes(m);
    } catch (const std::exception& x) {
      authoring::AddErrors(faults, m.sourceName + ": music: ", x);
    }
  }
  SayWarnings(warnings, verbose);
  // Entries the manifest lacks are added only when there are other faults. On a build without
  // faults the check below finds them and prints a hint for each; with allowBroken they are
  // accepted, so they are not listed as faults.
  if (!faults.empty()) {
    if (!allowBroken)
      for (const std::string& lacked : authoring::LackedEntries(m)) faults.push_back(lacked);
    authoring::ThrowErrors(std::move(faults));
  }
  // Possible only now that all sources have been read, and needed before any write, since an
  // output could otherwise replace its own source.
  CheckNotAnInput(inputs, output);
  if (folder) {
    CheckNotAnInput(inputs, musicOut);
    CheckNotAnInput(inputs, configOut);
  }
  // Checks the bytes in memory, so a refused issue leaves an earlier file of that name as it was.
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  if (!check.Sound()) {
    Say(output + ": " + std::to_string(check.problems.size()) +
        (check.problems.size() == 1 ? " problem" : " problems") +
        " the reader would stop on or show wrong:");
    for (const std::string& p : check.problems)
      std::fprintf(stderr, "  ! %s\n", util::EscapeControlBytes(p).c_str());
    for (const std::string& a : check.missingArticles)
      std::fprintf(stderr,
                   "  %shint: add an entry for %s to the manifest ([[entry]] name = %s, source = "
                   "its text, convert = \"text\"), or give its contents row a source and the "
                   "index entry options = { articles = true }\n",
                   util::EscapeControlBytes(RowNaming(m, a)).c_str(), util::QuotedName(a).c_str(),
                   util::QuotedName(a).c_str());
    if (!allowBroken) {
      Say("refused, nothing written (--allow-broken writes it anyway)");
      return kProblem;
    }
  }
  MakeOutputFolder(output);
  authoring::WriteFileAtomically(output, bytes);
  if (folder) {
    // Music is written only when there is some, but each folder build gets its settings, as
    // ConfigRecord has a fallback for each value.
    if (!music.empty()) authoring::WriteFileAtomically(musicOut, music);
    const pc::config_record::Record record = ConfigRecord(m);
    authoring::WriteFileAtomically(configOut, std::vector<uint8_t>(record.begin(), record.end()));
  }
  // The figures of the summary are read back from the bytes just written. An issue written as
  // broken on request still returns kOk and is marked in this line.
  authoring::DirectoryView d = authoring::ReadDirectory(bytes);
  std::printf("%s: %zu records, %zu bytes, directory at %lld%s\n",
              util::EscapeControlBytes(output).c_str(), d.records.size(), bytes.size(),
              static_cast<long long>(d.directoryAt), check.Sound() ? "" : " (broken, as asked)");
  return kOk;
}
