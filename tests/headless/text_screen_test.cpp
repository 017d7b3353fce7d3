// The reader's fatal messages on the text screen, as a DOS user saw them: lumo-headless records
// one more frame after the program's end when it left characters there, and that frame shows
// its standard output through the BIOS's font; an orderly end leaves no such frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/vga_font.h"
#include "support/png_probe.h"
#include "support/reader_folder.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Standard output's lines as the screen's rows: CR LF ends a line, BEL shows nothing.
std::vector<std::string> Rows(const std::string& out) {
  std::vector<std::string> rows(1);
  for (char c : out) {
    if (c == '\n') {
      rows.emplace_back();
    } else if (c != '\r' && c != '\a') {
      rows.back().push_back(c);
    }
  }
  return rows;
}

// Whether row `row` of an 80x25 screen of 9x16 cells shows `text` in grey on black.
bool ShowsRow(const RgbPicture& p, int row, const std::string& text) {
  for (int col = 0; col < 80; ++col) {
    const uint8_t c = col < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[col]) : ' ';
    for (int line = 0; line < 16; ++line) {
      for (int x = 0; x < 9; ++x) {
        const bool ink = x < 8 && (pc::video_bios::kFont8x16[c][line] & (0x80 >> x));
        const util::Rgb want = ink ? util::Rgb{0xAA, 0xAA, 0xAA} : util::Rgb{0, 0, 0};
        if (p.At(col * 9 + x, row * 16 + line) != want) return false;
      }
    }
  }
  return true;
}

std::vector<fs::path> Frames(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(TextScreen, FatalMessagesStayOnTheScreen) {
  struct Case {
    const char* name;
    bool config, issue;  // lumo.cfg, lumo.prg there
    std::vector<std::string> args;
    int exitCode;
  };
  const Case kCases[] = {{"no lumo.prg", true, false, {}, 0},
                         {"no lumo.cfg", false, true, {}, 0},
                         {"the heap runs out", true, true, {"--heap", "30000"}, 203}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ReaderFolder folder;
    if (!c.config) folder.config.reset();
    folder.issue = c.issue;
    MakeReaderFolder(dir.path(), folder);
    std::vector<std::string> args = {"--dir", dir.path().string(), "--record",
                                     (dir / "frames").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CommandResult r = RunTool("lumo-headless", args);
    ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::vector<fs::path> frames = Frames(dir / "frames");
    ASSERT_FALSE(frames.empty());
    const RgbPicture last = ReadRgbPng(frames.back());
    ASSERT_EQ(last.width, 720);
    ASSERT_EQ(last.height, 400);
    const std::vector<std::string> rows = Rows(r.out);
    ASSERT_GE(rows.size(), 2u);
    for (size_t row = 0; row + 1 < rows.size(); ++row)
      EXPECT_TRUE(ShowsRow(last, static_cast<int>(row), rows[row]))
          << "row " << row << ": " << rows[row];
  }
}

TEST(TextScreen, AnOrderlyEndAddsNoFrame) {
  TempDir dir;
  MakeReaderFolder(dir.path());
  WriteText(dir / "s", "wait\nkey esc\n");
  const CommandResult r =
      RunTool("lumo-headless", {"--dir", dir.path().string(), "--record", (dir / "frames").string(),
                                "--script", (dir / "s").string()});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const RgbPicture last = ReadRgbPng(Frames(dir / "frames").back());
  EXPECT_EQ(last.width, 640) << "the last frame is the reading screen's";
}

}  // namespace
