// lumo-issue export: the issue as a web site, plain text and an EPUB book.
#include "export/export.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/verify.h"
#include "commands.h"
#include "util/input_file.h"
#include "util/text.h"

int Export(const std::string& file, const ExportTargets& targets, std::string title,
           const std::string& contents) {
  if (targets.html.empty() && targets.text.empty() && targets.epub.empty()) {
    Say("export: give at least one of --html, --text, --epub");
    return kUsage;
  }
  util::InputLog inputs;
  std::vector<uint8_t> bytes = ReadIssueFile(file);
  lumo_export::IssueMeta meta;
  meta.title = title.empty() ? std::filesystem::path(file).stem().string() : title;
  authoring::DecodeUtf8(meta.title, "the title");  // refuses what is not UTF-8
  if (!contents.empty())
    for (const authoring::ContentsSection& s : authoring::ReadContents(contents).sections)
      meta.sectionNames.push_back(s.name);
  lumo_export::CheckMeta(meta);
  lumo_export::IssueModel m;
  try {
    m = lumo_export::ReadIssueModel(bytes, meta);
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(file + ": " + e.what());
  }
  for (const std::string& s : lumo_export::WriteExport(m, targets, inputs)) m.skipped.push_back(s);
  const authoring::IssueCheck check = authoring::CheckIssue(bytes);
  for (const std::string& s : m.skipped)
    std::printf("skipped: %s\n", util::EscapeControlBytes(s).c_str());
  for (const std::string& p : check.problems)
    std::printf("! %s\n", util::EscapeControlBytes(p).c_str());
  std::printf("%s: %zu articles exported", util::EscapeControlBytes(file).c_str(),
              m.articles.size());
  if (m.skipped.empty() && check.Sound()) {
    std::printf("\n");
    return kOk;
  }
  std::printf("; %zu thing%s skipped, %zu problem%s the reader would stop on or show wrong\n",
              m.skipped.size(), m.skipped.size() == 1 ? "" : "s", check.problems.size(),
              check.problems.size() == 1 ? "" : "s");
  return kProblem;
}
