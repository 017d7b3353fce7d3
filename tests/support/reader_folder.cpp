/*
 * Writes the starting files of a reader run, each only when the given contents ask for it; a file
 * already in the folder is otherwise left as it is.
 */
#include "support/reader_folder.h"

#include "authoring/demo_issue.h"
#include "authoring/issue_writer.h"
#include "support/support.h"

namespace testing_support {

std::vector<uint8_t> ConfigBytes(uint16_t music, uint8_t colourScheme) {
  std::vector<uint8_t> cfg(12, 0);
  // Low byte first: music 0x0102 is stored as 02 01.
  cfg[0] = static_cast<uint8_t>(music);
  cfg[1] = static_cast<uint8_t>(music >> 8);
  cfg[10] = colourScheme;
  return cfg;
}

void MakeReaderFolder(const std::filesystem::path& dir, const ReaderFolder& contents) {
  if (contents.config) WriteBytes(dir / "lumo.cfg", *contents.config);
  if (contents.issue)
    WriteBytes(dir / "lumo.prg", authoring::BuildIssue(authoring::DemoIssueEntries()));
}

}  // namespace testing_support
