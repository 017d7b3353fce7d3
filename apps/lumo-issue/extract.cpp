// lumo-issue extract: an issue file back into editable sources and a manifest.
#include "authoring/extract.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "util/text.h"

namespace {

// Prints one line of names after a label, and nothing at all for an empty list, so a run with no
// removed or kept files shows no bare label.
void PrintNames(const char* what, const std::vector<std::string>& names) {
  if (names.empty()) return;
  std::printf("%s:", what);
  for (const std::string& n : names) std::printf(" %s", util::EscapeControlBytes(n).c_str());
  std::printf("\n");
}

}  // namespace

// Errors about the target folder end as bad usage, while a refusal of the issue itself ends as a
// problem and is prefixed with the file's name. Other exceptions pass through to the Reported
// wrapper in main. The table and the hint are printed once extraction has succeeded.
int Extract(const std::string& file, const std::string& dir, bool force) {
  authoring::ExtractPlan plan;
  try {
    plan = authoring::ExtractIssue(ReadIssueFile(file), dir, force, file);
  } catch (const authoring::ExtractTargetError& e) {
    Say(e.what());
    return kUsage;
  } catch (const authoring::ExtractRefused& e) {
    Say(file + ": " + e.what());
    return kProblem;
  }
  // The rows in plan.lines arrive already formatted, so these column widths have to agree with the
  // code that makes them.
  std::printf("%5s  %-12s  %-18s %s\n", "index", "entry", "file", "made by");
  for (const std::string& line : plan.lines) std::printf("%s\n", line.c_str());
  PrintNames("removed, named by the folder's old manifest and not in this issue", plan.removed);
  PrintNames("kept, named by no manifest", plan.kept);
  std::printf(
      "%s: %zu entries extracted into %s; build it again with\n"
      "  lumo-issue build %s -o lumo.prg\n",
      util::EscapeControlBytes(file).c_str(), plan.manifest.entries.size(),
      util::EscapeControlBytes(dir).c_str(),
      util::EscapeControlBytes((std::filesystem::path(dir) / authoring::kManifestName).string())
          .c_str());
  return kOk;
}
