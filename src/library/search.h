#pragma once
// Search over a library's articles: the words of their titles, authors and texts, folded so that
// case and Polish diacritics do not matter ("ą" is found by "a"), a query word matching the
// start of a word. The same index is written for the site, whose script searches it the same
// way, so that both find the same articles in the same order.
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"
#include "library/library.h"

namespace library {

// One of the reader's lines of an article, with the spread that shows it first (from 1).
struct SearchLine {
  int spread = 1;
  std::string text;  // UTF-8
};

struct SearchArticle {
  int issue = 0;  // into SearchIndex::issues
  int item = 0;   // the index item that opens it, 1..118
  std::string title, author;
  std::string page;  // its page in the issue's HTML export, without ".html"
  std::vector<SearchLine> lines;
};

struct SearchIndex {
  struct IssueName {
    std::string folder, title;
    // For the site: the reader's address for the issue (empty: no reader), and the folder of
    // its HTML export, both relative to the site's top.
    std::string reader, pages;
  };
  std::vector<IssueName> issues;  // the library's, in its order
  std::vector<SearchArticle> articles;
};

// The sound and damaged issues alike: what could be read of each.
SearchIndex BuildSearchIndex(const Library& lib);

// The words of `text`, folded: runs of letters and digits, lower case, without diacritics.
std::vector<std::string> FoldedWords(std::string_view text);

struct SearchResult {
  int issue = 0;  // into SearchIndex::issues
  int item = 0;
  std::string title, author;
  int spread = 1;       // where the words stand
  std::string context;  // the line they stand in; the title when only it holds them
  int score = 0;
};

// The articles holding every word of `query`, best first: a word in the title counts most, then
// in the author, then the lines holding it. At most `most` results.
std::vector<SearchResult> Search(const SearchIndex& index, std::string_view query,
                                 size_t most = 50);

// The index as the site ships it: search/index.json (the issues, the folding table, the
// articles and the shards' names), search/w-XY.json, the words starting with XY and where they
// stand, and search/text-N.json, some articles' lines; a search fetches only the shards of its
// words and the lines of the results it shows.
std::vector<export_::OutputFile> SearchIndexFiles(const SearchIndex& index);

// A JSON string for `utf8`.
std::string JsonString(std::string_view utf8);

}  // namespace library
