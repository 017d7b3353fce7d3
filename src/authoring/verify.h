#pragma once
// What the reader needs of an issue file, checked before anyone reads it: every entry it opens,
// with the sizes its loaders read; every article the index names; packed title pictures that
// unpack whole; article text in 40-byte lines. `lumo-issue verify` prints the result, and
// `lumo-issue build` refuses to write an issue that has problems.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace authoring {

// An entry the reader opens by a fixed name, and the size its loader expects (0: any size up to
// the largest single read, for the packed title pictures).
struct RequiredEntry {
  const char* name;  // as the archive stores it
  uint32_t size;
  const char* reader;  // what reads it, for messages
};
std::span<const RequiredEntry> RequiredEntries();

struct IssueCheck {
  std::vector<std::string> problems;  // one line each; the reader would stop or show them wrong
  std::vector<std::string> notes;     // worth knowing, harmless to the reader
  uint32_t records = 0;               // directory records
  uint32_t articles = 0;              // distinct article entries the index names
  std::vector<std::string> missingArticles;  // entries the index names and the archive lacks
  bool Sound() const { return problems.empty(); }
};

// Checks an issue file's bytes the way the reader will use them. Never throws on bad content;
// every fault becomes a problem line.
IssueCheck CheckIssue(const std::vector<uint8_t>& file);

// The index items that open an article (1..118), with the entry name as the reader keeps it:
// the length byte taken up to 38, trailing spaces trimmed. Items whose stored name begins with
// "empty" or "dzial" (blank lines, headings) open nothing and are left out.
struct IndexItem {
  int number;
  std::string fileName;
};
std::vector<IndexItem> IndexArticleItems(std::span<const uint8_t> index);

// The problems of one article entry's bytes (size, 40-byte lines with CR LF), each line naming
// `name`. Empty when the reader shows the article as written.
std::vector<std::string> CheckArticle(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace authoring
