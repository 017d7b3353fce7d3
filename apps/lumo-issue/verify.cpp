// lumo-issue verify: everything the reader opens in an issue file, checked as it reads it.
#include "authoring/verify.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/module_check.h"
#include "commands.h"
#include "pc/config_record.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

// The files beside the issue file that a runnable folder holds: the settings and the music.
// Returns how many problems it found.
int VerifyBeside(const fs::path& dir) {
  // Only lines that start with "!" are counted: a missing lumo.cfg and a faulty module, so the
  // result is 0, 1 or 2. Notes leave it unchanged.
  int problems = 0;
  // With an error code, exists() returns false instead of throwing, so a path that can't be
  // examined is reported like a missing file.
  std::error_code ec;
  const fs::path cfg = dir / "lumo.cfg", mod = dir / "happy.mod";
  if (!fs::exists(cfg, ec)) {
    std::printf(
        "! %s: none; the reader stops with \"Cannot load file: lumo.cfg\" (lumo-setup "
        "writes it)\n",
        util::EscapeControlBytes(cfg.string()).c_str());
    ++problems;
  } else {
    // Not inside a try, unlike the module below: a settings file that can't be read, or is over 1
    // MiB (1 << 20 bytes), ends the whole check with an exception.
    const std::vector<uint8_t> record =
        authoring::ReadFileBytes(cfg, uint64_t{1} << 20, "a settings file");
    // The reader reads the record's 12 bytes; those a short file lacks count as 0.
    if (record.size() != pc::config_record::kBytes)
      std::printf("note: %s: %zu bytes; the reader's settings are a record of %zu bytes\n",
                  util::EscapeControlBytes(cfg.string()).c_str(), record.size(),
                  pc::config_record::kBytes);
  }
  // Music is optional, so its absence gives a note and an early return with the count so far.
  if (!fs::exists(mod, ec)) {
    std::printf("note: %s: none; the issue plays no music\n",
                util::EscapeControlBytes(mod.string()).c_str());
    return problems;
  }
  std::optional<std::string> problem;
  // A read that throws, for example over the size limit, becomes the module's problem text. It is
  // then printed and counted like any other, and the issue file still gets its check.
  try {
    problem = authoring::ModuleProblem(authoring::ReadFileBytes(
        mod, authoring::kModuleLimit, "a module (the music player's limit)"));
  } catch (const std::exception& e) {
    problem = e.what();
  }
  if (problem) {
    std::printf("! %s: %s\n", util::EscapeControlBytes(mod.string()).c_str(),
                util::EscapeControlBytes(*problem).c_str());
    ++problems;
  }
  return problems;
}

}  // namespace

// Checks a single issue file, or, for a folder, first the files beside it and then the issue file
// by calling itself on the lumo.prg inside. Returns kUsage for a folder without one, kProblem when
// something is wrong, and kOk otherwise.
int Verify(const std::string& given) {
  std::error_code ec;
  // A folder is checked as the reader runs from it: the issue file, its settings, its music.
  if (fs::is_directory(given, ec)) {
    if (!fs::exists(fs::path(given) / "lumo.prg", ec)) {
      Say(given +
          " is a folder without lumo.prg; give the issue file, or the folder the reader "
          "runs from");
      return kUsage;
    }
    // Both checks run whatever the first one finds, so one run shows the problems of the settings,
    // the music and the issue together.
    const int beside = VerifyBeside(given);
    const int issue = Verify((fs::path(given) / "lumo.prg").string());
    // Without this line a sound issue would end the output with "no damage found" although the
    // status is kProblem. When the issue has problems of its own, its summary already says so.
    if (beside > 0 && issue == kOk)
      std::printf("%s: %d problem%s beside the issue file\n",
                  util::EscapeControlBytes(given).c_str(), beside, beside == 1 ? "" : "s");
    // Problems beside the file outweigh the issue's own status: 1 beside and a sound issue give
    // kProblem, 0 beside gives whatever the issue check returned.
    return beside > 0 ? kProblem : issue;
  }
  const std::string& file = given;
  const std::vector<uint8_t> bytes = ReadIssueFile(file);
  // Comes before CheckIssue, so a file of another kind gets one reason instead of a list of
  // problems about entries it never had.
  if (std::optional<std::string> why = authoring::NotAnIssueFile(bytes)) {
    std::printf("! %s\n%s: no issue file\n", why->c_str(), util::EscapeControlBytes(file).c_str());
    return kProblem;
  }
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  for (const std::string& p : check.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  for (const std::string& n : check.notes)
    std::printf("note: %s\n", util::EscapeControlBytes(n).c_str());
  // Notes have been printed by now but are left out of the count in the summary, which covers
  // check.problems alone.
  if (!check.Sound()) {
    std::printf("%s: %zu problem%s the reader would stop on or show wrong\n",
                util::EscapeControlBytes(file).c_str(), check.problems.size(),
                check.problems.size() == 1 ? "" : "s");
    return kProblem;
  }
  std::printf(
      "%s: no damage found: %u records, the %zu entries the reader opens by name and %u "
      "articles of the index, all as the reader reads them\n",
      util::EscapeControlBytes(file).c_str(), check.records, authoring::RequiredEntries().size(),
      check.articles);
  return kOk;
}
