/*
 * Reads the issue once into a model, writes each output whose target path is not empty, and
 * returns the model.
 */
#include "export/export.h"

namespace lumo_export {

IssueModel ExportIssue(const std::vector<uint8_t>& file, const IssueMeta& meta,
                       const ExportTargets& targets) {
  IssueModel m = ReadIssueModel(file, meta);
  if (!targets.html.empty()) WriteHtml(m, targets.html);
  if (!targets.text.empty()) WriteText(m, targets.text);
  if (!targets.epub.empty()) WriteEpub(m, targets.epub);
  return m;
}

}  // namespace lumo_export
