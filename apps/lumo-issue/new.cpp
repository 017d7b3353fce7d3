// lumo-issue new: a new issue to edit, which builds as it is.
#include <cstdio>
#include <iostream>
#include <string>

#include "authoring/extract.h"
#include "authoring/new_issue.h"
#include "commands.h"
#include "util/text.h"

// Has WriteNewIssue fill the folder, then prints the commands that build and read the result. The
// build comes first there because it makes the reader folder that the later commands use. A target
// folder that is refused ends as bad usage.
int New(const std::string& dir) {
  try {
    authoring::WriteNewIssue(dir);
  } catch (const authoring::ExtractTargetError& e) {
    Say(e.what());
    return kUsage;
  }
  // Escaped once, since the message repeats the folder seven times.
  const std::string shown = util::EscapeControlBytes(dir);
  std::printf(
      "%s: a new issue (issue.toml, contents.toml, texts/, art/, font/, music/). Build and read "
      "it:\n"
      "  lumo-issue build %s -o %s/reader/lumo.prg\n"
      "  lumo-issue convert module %s/music/tune.score -o %s/reader/happy.mod\n"
      "  lumo-setup %s/reader --music on\n"
      "  lumo %s/reader\n",
      shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(), shown.c_str(),
      shown.c_str());
  return kOk;
}
