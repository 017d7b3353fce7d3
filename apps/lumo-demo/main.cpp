// lumo-demo DIR: writes a small demonstration issue made in code (lumo.prg and lumo.cfg).
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "authoring/demo_issue.h"
#include "common/cli.h"

int main(int argc, char** argv) {
  CLI::App app{"Writes a small demonstration issue (lumo.prg, lumo.cfg) into DIR."};
  cli::SetUp(app, "lumo-demo");
  app.footer("Exit codes: 0 written, 1 it could not be written, 2 bad usage.");
  std::string dir;
  bool noMusic = false;
  app.add_option("DIR", dir, "folder to write into (made if missing)")->required();
  app.add_flag("--no-music", noMusic, "an issue whose lumo.cfg turns the music off");
  if (std::optional<int> code = cli::Parse(app, argc, argv)) return *code;

  // A missing folder is made; something else of that name is no place for an issue.
  if (cli::NotAFolder(dir) == "not a folder")
    return cli::Fail("lumo-demo", dir + ": not a folder", cli::kUsage);
  try {
    std::filesystem::create_directories(dir);
    authoring::WriteDemoIssue(dir, !noMusic);
  } catch (const std::exception& e) {
    return cli::Fail("lumo-demo", e.what(), cli::kProblem);
  }
  return cli::kOk;
}
