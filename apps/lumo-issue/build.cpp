// lumo-issue build: an issue file from a manifest, refused when the reader would stop on it.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "authoring/verify.h"
#include "commands.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

int Build(const std::string& manifestPath, const std::string& output, bool allowBroken,
          bool allowOutside) {
  PrepareOutput(output);
  util::InputLog inputs;
  authoring::Manifest m = authoring::ReadManifest(ManifestIn(manifestPath));
  m.allowOutside = allowOutside;
  std::vector<std::string> warnings;
  std::vector<uint8_t> bytes = authoring::BuildFromManifest(m, &warnings);
  for (const std::string& w : warnings) Say("warning: " + w);
  CheckNotAnInput(inputs, output);
  authoring::IssueCheck check = authoring::CheckIssue(bytes);
  if (!check.Sound()) {
    Say(output + ": " + std::to_string(check.problems.size()) +
        (check.problems.size() == 1 ? " problem" : " problems") +
        " the reader would stop on or show wrong:");
    for (const std::string& p : check.problems)
      std::fprintf(stderr, "  ! %s\n", util::EscapeControlBytes(p).c_str());
    for (const std::string& a : check.missingArticles)
      std::fprintf(stderr,
                   "  hint: add an entry for %s to the manifest ([[entry]] name = %s, source = "
                   "its text, convert = \"text\"), or give its contents row a source and the "
                   "index entry options = { articles = true }\n",
                   util::QuotedName(a).c_str(), util::QuotedName(a).c_str());
    if (!allowBroken) {
      Say("refused, nothing written (--allow-broken writes it anyway)");
      return kProblem;
    }
  }
  MakeOutputFolder(output);
  authoring::WriteFileAtomically(output, bytes);
  authoring::DirectoryView d = authoring::ReadDirectory(bytes);
  std::printf("%s: %zu records, %zu bytes, directory at %lld%s\n",
              util::EscapeControlBytes(output).c_str(), d.records.size(), bytes.size(),
              static_cast<long long>(d.directoryAt), check.Sound() ? "" : " (broken, as asked)");
  return kOk;
}
