// lumo-issue extract: an issue file back into editable sources and a manifest.
#include "authoring/extract.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "commands.h"
#include "util/text.h"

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
  std::printf("%5s  %-12s  %-18s %s\n", "index", "entry", "file", "made by");
  for (const std::string& line : plan.lines) std::printf("%s\n", line.c_str());
  std::printf(
      "%s: %zu entries extracted into %s; build it again with\n"
      "  lumo-issue build %s -o lumo.prg\n",
      util::EscapeControlBytes(file).c_str(), plan.manifest.entries.size(),
      util::EscapeControlBytes(dir).c_str(),
      util::EscapeControlBytes((std::filesystem::path(dir) / authoring::kManifestName).string())
          .c_str());
  return kOk;
}
