// lumo-issue build: an issue file from a manifest, refused when the reader would stop on it.
#include <cstdio>
#include <string>
#include <vector>

#include "authoring/article_text.h"
#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"
#include "authoring/verify.h"
#include "commands.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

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
  for (size_t i = 0; i < where.size() && i < 3; ++i) files += (i ? ", " : "") + where[i];
  if (where.size() > 3) files += ", ...";
  Say("warning: typographic characters that code page 852 lacks became the nearest it has in " +
      std::to_string(where.size()) + (where.size() == 1 ? " file (" : " files (") + files +
      "); --verbose lists each");
}

}  // namespace

int Build(const std::string& manifestPath, const std::string& output, bool allowBroken,
          bool allowOutside, bool verbose) {
  PrepareOutput(output);
  util::InputLog inputs;
  authoring::Manifest m = authoring::ReadManifest(ManifestIn(manifestPath));
  m.allowOutside = allowOutside;
  std::vector<std::string> warnings;
  std::vector<uint8_t> bytes = authoring::BuildFromManifest(m, &warnings);
  SayWarnings(warnings, verbose);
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
