#pragma once
// An issue file as a static web site, plain text and an EPUB 3 book, so that its texts can be
// searched, read on any device and archived. Every output is the same, byte for byte, for the
// same issue file.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "export/issue_model.h"

namespace lumo_export {

struct ExportTargets {
  std::filesystem::path html;  // folder; empty: none
  std::filesystem::path text;  // folder; empty: none
  std::filesystem::path epub;  // file; empty: none
};

// The outputs. Folders are made when missing; files already in them are replaced, others left.
// Each file appears whole or not at all. Throws std::runtime_error naming the file when writing
// fails.
void WriteHtml(const IssueModel& issue, const std::filesystem::path& dir);
void WriteText(const IssueModel& issue, const std::filesystem::path& dir);
void WriteEpub(const IssueModel& issue, const std::filesystem::path& file);

// Reads `file` and writes the targets asked for. What could not be exported is in the model's
// `skipped`.
IssueModel ExportIssue(const std::vector<uint8_t>& file, const IssueMeta& meta,
                       const ExportTargets& targets);

}  // namespace lumo_export
