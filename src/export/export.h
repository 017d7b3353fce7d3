#pragma once
// An issue file as a static web site, plain text and an EPUB 3 book, so that its texts can be
// searched, read on any device and archived. Every output is the same, byte for byte, for the
// same issue file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "export/issue_model.h"
#include "util/input_file.h"

namespace export_ {

// One file of an output folder.
struct OutputFile {
  std::string name;  // a plain file name
  std::vector<uint8_t> bytes;
};

// The web site's files and the text files.
std::vector<OutputFile> HtmlFiles(const IssueModel& issue);
std::vector<OutputFile> TextFiles(const IssueModel& issue);
// The book; none for an issue without an article, as a book needs a chapter.
std::optional<std::vector<uint8_t>> EpubBook(const IssueModel& issue);

struct ExportTargets {
  std::filesystem::path html, text, epub;  // empty: not written
  bool force = false;                      // also into a folder of an issue's sources
};

// Throws std::runtime_error naming the text and the character's place when the title or a
// section name holds a character that XML cannot carry or a control character.
void CheckMeta(const IssueMeta& meta);

// Writes the outputs asked for. Before anything is written, each output file is checked against
// the files the export has read (`inputs`), against the other outputs and against what it would
// replace (a regular file, a link or nothing); a folder holding an issue's sources is taken
// only with `force`. A folder is written whole beside itself and swapped in, so that a failure
// leaves the old one; files of other names in it stay. Throws std::runtime_error naming the
// file, nothing written then. Returns what was not written, and why.
std::vector<std::string> WriteExport(const IssueModel& issue, const ExportTargets& targets,
                                     const util::InputLog& inputs);

}  // namespace export_
