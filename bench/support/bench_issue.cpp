/*
 * Picks the folder the benchmarks read, pulls entries out of its lumo.prg, and works out which
 * articles it holds and which keys open them. The article functions take only a folder: they load
 * its index into a temporary machine and program, so entries are found by the reader's own
 * look-up. The key sequence needs no issue at all, being arithmetic on an item number and the
 * menu's layout.
 */
#include "support/bench_issue.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "archive/archive.h"
#include "authoring/demo_issue.h"
#include "authoring/issue_format.h"
#include "authoring/module_writer.h"
#include "menu/index.h"
#include "reader/pages.h"
#include "runtime/program.h"
#include "startup/state.h"

namespace bench {
namespace fs = std::filesystem;

namespace {

bool HasIssue(const fs::path& dir) {
  std::error_code ec;
  // An empty path is refused because joining it with the file name would look in the current
  // directory. The error code keeps an unreadable candidate from throwing, so the search goes on.
  return !dir.empty() && fs::is_regular_file(dir / "lumo.prg", ec);
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool SameName(const std::string& a, const std::string& b) {
  // The four-iterator form also compares lengths, so a name never matches a mere prefix of
  // another.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::toupper(x) == std::toupper(y); });
}

constexpr uint16_t kMenuStartRow = 6;  // where the menu's highlight starts
constexpr uint16_t kRowsPerPage = 17;

}  // namespace

BenchIssue::BenchIssue() {
  std::vector<fs::path> candidates;
  if (const char* given = std::getenv("LUMO_BENCH_ISSUE")) candidates.emplace_back(given);
  candidates.emplace_back(fs::path(LUMO_BINARY_DIR) / "sample-issue");
  candidates.emplace_back(fs::path(LUMO_SOURCE_DIR) / "build" / "sample-issue");
  for (const fs::path& c : candidates) {
    if (HasIssue(c)) {
      dir_ = c;
      sample_ = true;
      return;
    }
  }
  // The process id keeps concurrent runs apart, but demonstration issues within one process share
  // this path, so their lifetimes must not overlap.
  dir_ = fs::temp_directory_path() / ("lumo-bench-issue-" + std::to_string(getpid()));
  fs::create_directories(dir_);
  owned_ = true;
  authoring::WriteDemoIssue(dir_, true, 0);
  std::ifstream score(fs::path(LUMO_SOURCE_DIR) / "sample/music/happy.score");
  std::stringstream text;
  text << score.rdbuf();
  std::vector<uint8_t> module = authoring::BuildModule(text.str());
  std::ofstream(dir_ / "happy.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(module.data()),
             static_cast<std::streamsize>(module.size()));
}

BenchIssue::~BenchIssue() {
  std::error_code ec;
  // Only a folder made here is deleted, never a sample issue; the error code keeps the destructor
  // from throwing.
  if (owned_) fs::remove_all(dir_, ec);
}

std::vector<uint8_t> BenchIssue::Entry(const std::string& name) const {
  std::vector<uint8_t> file = ReadBytes(dir_ / "lumo.prg");
  authoring::DirectoryView d = authoring::ReadDirectory(file);
  for (const authoring::RecordView& r : d.records) {
    if (!SameName(r.Name(), name) || r.dataOutside) continue;
    auto from = file.begin() + r.offset;
    return {from, from + r.size};
  }
  return {};
}

std::vector<Article> Articles(const fs::path& dir) {
  QuietHost host;
  pc::Machine m(host, {.dir = dir, .musicPlayer = false});
  lumo::Program p(m);
  std::vector<Article> all;
  try {
    lumo::LoadIndex(p);
  } catch (const pc::ProgramEnd&) {
    return all;  // no issue file, or no index in it
  }
  for (uint16_t item = 1; item <= 118; ++item) {
    const auto& name = p.s.reader.ArticleIndex[item - 1].FileName;
    if (name.length == 0 || lumo::PrefixMatch("dzial", name) || lumo::PrefixMatch("empty", name))
      continue;
    // The reader's own look-up, so that the name is matched as it matches it.
    lumo::ArchiveEntry entry;
    try {
      lumo::OpenEntry(p, entry, name.View(), "lumo.prg");
    } catch (const pc::ProgramEnd&) {
      return all;  // a missing entry ends the program; the index is broken past here
    }
    // The size is capped at the page buffer and the division drops a partial last page, so an
    // entry shorter than one page is listed with 0 pages.
    const int pages =
        std::min<int32_t>(lumo::EntrySize(entry), lumo::kPageBufferSize) / lumo::kPageBytes;
    all.push_back({item, pages});
  }
  return all;
}

Article LongestArticle(const fs::path& dir) {
  Article best;
  for (const Article& a : Articles(dir))
    if (a.pages > best.pages) best = a;
  return best;
}

std::vector<std::string> KeysToOpen(uint16_t item) {
  // Right walks the menu's pages: from the left page to the right one, then at the spread's
  // right edge a turn, which puts the highlight on the new spread's left page (the same page).
  std::vector<std::string> keys;
  // Items count from 1, pages and rows from 0. Item 40 gives page 2, row 5: three rights (to page
  // 1, the turn, to page 2), one up from row 6, then enter.
  const int page = (item - 1) / kRowsPerPage, row = (item - 1) % kRowsPerPage;
  for (int i = 0; i < (page > 0 ? 2 * page - 1 : 0); ++i) keys.emplace_back("right");
  for (int r = kMenuStartRow; r < row; ++r) keys.emplace_back("down");
  for (int r = kMenuStartRow; r > row; --r) keys.emplace_back("up");
  keys.emplace_back("enter");
  return keys;
}

}  // namespace bench
