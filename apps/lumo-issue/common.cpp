// What lumo-issue's subcommands share: reading issue files, preparing outputs, saying faults.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "authoring/convert.h"
#include "authoring/extract.h"
#include "authoring/manifest.h"
#include "commands.h"
#include "util/atomic_file.h"
#include "util/text.h"

namespace fs = std::filesystem;

std::vector<uint8_t> ReadIssueFile(const std::string& file) {
  return authoring::ReadFileBytes(file, authoring::kIssueFileLimit, "an issue file");
}

void CheckNotAnInput(const util::InputLog& inputs, const std::string& output) {
  if (inputs.Holds(output))
    throw std::runtime_error(output + ": a file the build reads; refused, nothing written");
}

void PrepareOutput(const std::string& output) {
  // The check comes first, so that a refused output throws before anything beside it is removed.
  util::CheckOutputTarget(output);
  util::RemoveStaleTemporariesBeside(output);
}

void MakeOutputFolder(const std::string& output) {
  const fs::path folder = fs::path(output).parent_path();
  std::error_code ec;
  // A bare name such as "lumo.prg" has no parent path and goes into the current folder, so there
  // is nothing to make.
  if (folder.empty() || fs::is_directory(folder, ec)) return;
  fs::create_directories(folder, ec);
  if (ec)
    throw std::runtime_error(output + ": cannot make its folder " + folder.string() + ": " +
                             ec.message() + "; nothing written");
}

std::string ManifestIn(const std::string& given) {
  std::error_code ec;
  // A path that is no folder, even a missing one, is returned unchanged, and whoever opens it
  // reports the error. For a folder "may" the result is "may/issue.toml".
  if (!fs::is_directory(given, ec)) return given;
  const fs::path manifest = fs::path(given) / authoring::kManifestName;
  if (!fs::exists(manifest, ec))
    throw std::runtime_error(given + " is a folder without " + authoring::kManifestName +
                             "; give the manifest itself, or make one with: lumo-issue new " +
                             given);
  return manifest.string();
}

int Reported(const std::function<int()>& command) {
  try {
    return command();
  } catch (const authoring::ConvertErrors& e) {
    std::fflush(stdout);
    for (const std::string& m : e.messages()) Say(m);
    Say("nothing written");
    return kProblem;
  } catch (const std::exception& e) {
    std::fflush(stdout);
    Say(e.what());
    return kProblem;
  }
}
