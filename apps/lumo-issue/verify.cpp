// lumo-issue verify: everything the reader opens in an issue file, checked as it reads it.
#include "authoring/verify.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "commands.h"
#include "util/text.h"

int Verify(const std::string& file) {
  const std::vector<uint8_t> bytes = ReadIssueFile(file);
  if (std::optional<std::string> why = authoring::NotAnIssueFile(bytes)) {
    std::printf("! %s\n%s: no issue file\n", why->c_str(), util::EscapeControlBytes(file).c_str());
    return kProblem;
  }
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  for (const std::string& p : check.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  for (const std::string& n : check.notes)
    std::printf("note: %s\n", util::EscapeControlBytes(n).c_str());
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
