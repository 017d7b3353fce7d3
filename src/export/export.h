#pragma once
// An issue file as a static web site, plain text and an EPUB 3 book, so that its texts can be
// searched, read on any device and archived. Every output is the same, byte for byte, for the
// same issue file.
#include <filesystem>

#include "export/issue_model.h"

namespace lumo_export {

// The outputs. Folders are made when missing; files already in them are replaced, others left.
// Each file appears whole or not at all. Throws std::runtime_error naming the file when writing
// fails.
void WriteHtml(const IssueModel& issue, const std::filesystem::path& dir);
void WriteText(const IssueModel& issue, const std::filesystem::path& dir);
void WriteEpub(const IssueModel& issue, const std::filesystem::path& file);

}  // namespace lumo_export
