#pragma once
// What lumo-issue's subcommands share: exit codes, reading an issue file, preparing outputs.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/cli.h"
#include "export/export.h"
#include "util/input_file.h"

using cli::kOk, cli::kProblem, cli::kUsage;
// Every message of lumo-issue: "lumo-issue: message", control bytes escaped.
inline void Say(const std::string& message) { cli::PrintError("lumo-issue", message); }

// An issue file's bytes. Its offsets are signed 32-bit, so a larger file is no issue file, and
// is not read into memory.
std::vector<uint8_t> ReadIssueFile(const std::string& file);
// Refuses to replace a file the build or conversion has just read (its manifest, a source).
void CheckNotAnInput(const util::InputLog& inputs, const std::string& output);
// Whatever an output replaces must be a regular file, and what a killed run left beside it goes.
void PrepareOutput(const std::string& output);
// The output's folder, made when it is missing (just before the output is written, so that a
// failed run leaves nothing).
void MakeOutputFolder(const std::string& output);
// A manifest argument: the file, or a folder holding issue.toml.
std::string ManifestIn(const std::string& given);
// Runs a command; its faults said as messages, its exit status returned.
int Reported(const std::function<int()>& command);

// The subcommands; each returns the exit status and throws on bad input.
int List(const std::string& file);
int Build(const std::string& manifestPath, const std::string& output, bool allowBroken,
          bool allowOutside, bool verbose = false);
int Verify(const std::string& file);
int Extract(const std::string& file, const std::string& dir, bool force);
int New(const std::string& dir);
// One converter on one source, for a file that goes beside the issue rather than into it (the
// module the music player loads).
int Convert(const std::string& kind, const std::string& source, const std::string& output,
            const std::vector<std::string>& given);
using ExportTargets = export_::ExportTargets;
int Export(const std::string& file, const ExportTargets& targets, std::string title,
           const std::string& contents, const std::string& sources);
int Library(const std::string& dir);
int SearchLibrary(const std::string& dir, const std::string& query);
int Site(const std::string& dir, const std::string& output, const std::string& reader);
