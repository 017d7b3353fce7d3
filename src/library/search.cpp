#include "library/search.h"

#include <algorithm>
#include <map>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"

namespace library {
namespace {

// Every letter the issues' code page holds, with its folded form; what is not here (but for
// digits and ASCII letters) parts words. The site's script takes this same table.
constexpr std::u32string_view kFoldFrom =
    U"ąćęłńóśźżáâäăçčďđéëěíîĺľňőôöŕřšşťţúůűüýž"
    U"ĄĆĘŁŃÓŚŹŻÁÂÄĂÇČĎĐÉËĚÍÎĹĽŇŐÔÖŔŘŠŞŤŢÚŮŰÜÝŽ";
constexpr std::string_view kFoldTo =
    "acelnoszzaaaaccddeeeiillnooorrssttuuuuyz"
    "acelnoszzaaaaccddeeeiillnooorrssttuuuuyz";
static_assert(kFoldFrom.size() == kFoldTo.size());

// The folded form of `c`; empty: not part of a word.
std::string Fold(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) return std::string(1, char(c));
  if (c >= U'A' && c <= U'Z') return std::string(1, char(c - U'A' + U'a'));
  if (c == U'ß') return "ss";
  const size_t at = kFoldFrom.find(c);
  return at == std::u32string_view::npos ? std::string() : std::string(1, kFoldTo[at]);
}

// A reader's line first shows on its page's spread: pages k - 1 and k are spread k.
int SpreadOfRow(int row) { return std::max(row / authoring::kArticlePageLines, 1); }

void AddBlockLines(const lumo_export::TextBlock& b, SearchArticle& a) {
  for (size_t l = 0; l < b.lines.size(); ++l) {
    const std::u32string line = authoring::DecodeUtf8(b.lines[l], "an article line");
    std::vector<lumo_export::TextBlock::RowStart> starts;
    if (l < b.rows.size()) starts = b.rows[l];
    if (starts.empty()) starts.push_back({0, 0});
    // A word carried over to the next reader line (hyphenated, or cut) stays on the line it
    // starts on.
    std::vector<size_t> cuts;
    for (size_t k = 0; k < starts.size(); ++k) {
      size_t at = k == 0 ? 0 : std::min(starts[k].at, line.size());
      if (at > 0 && line[at - 1] != U' ') {
        at = line.find(U' ', at);
        at = at == std::u32string::npos ? line.size() : at + 1;
      }
      cuts.push_back(std::max(at, cuts.empty() ? size_t{0} : cuts.back()));
    }
    for (size_t k = 0; k < cuts.size(); ++k) {
      const size_t end = k + 1 < cuts.size() ? cuts[k + 1] : line.size();
      std::u32string part = line.substr(cuts[k], end - cuts[k]);
      while (!part.empty() && part.back() == U' ') part.pop_back();
      std::string text = authoring::EncodeUtf8(part);
      if (FoldedWords(text).empty()) continue;  // a rule or a drawing: nothing to find
      a.lines.push_back({SpreadOfRow(starts[k].row), std::move(text)});
    }
  }
}

bool StartsAny(const std::vector<std::string>& words, const std::string& term) {
  return std::any_of(words.begin(), words.end(),
                     [&](const std::string& w) { return w.compare(0, term.size(), term) == 0; });
}

}  // namespace

std::vector<std::string> FoldedWords(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (char32_t c : authoring::DecodeUtf8(text, "a text")) {
    const std::string f = Fold(c);
    if (f.empty()) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
      continue;
    }
    word += f;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

SearchIndex BuildSearchIndex(const Library& lib) {
  SearchIndex index;
  for (size_t i = 0; i < lib.issues.size(); ++i) {
    const Issue& issue = lib.issues[i];
    index.issues.push_back({issue.folder, issue.title, "", ""});
    for (const lumo_export::Article& article : issue.model.articles) {
      SearchArticle a;
      a.issue = static_cast<int>(i);
      a.item = article.item;
      a.title = article.title;
      a.author = article.author;
      a.page = article.name;
      for (const lumo_export::TextBlock& b : article.blocks) AddBlockLines(b, a);
      index.articles.push_back(std::move(a));
    }
  }
  return index;
}

std::vector<SearchResult> Search(const SearchIndex& index, std::string_view query, size_t most) {
  std::vector<std::string> terms = FoldedWords(query);
  std::sort(terms.begin(), terms.end());
  terms.erase(std::unique(terms.begin(), terms.end()), terms.end());
  std::vector<SearchResult> results;
  if (terms.empty()) return results;
  for (const SearchArticle& a : index.articles) {
    const std::vector<std::string> title = FoldedWords(a.title), author = FoldedWords(a.author);
    std::vector<int> found(terms.size(), 0);
    int score = 0;
    for (size_t t = 0; t < terms.size(); ++t) {
      if (StartsAny(title, terms[t])) score += 100, found[t] = 1;
      if (StartsAny(author, terms[t])) score += 50, found[t] = 1;
    }
    int best = -1, bestTerms = 0, lines = 0;
    for (size_t l = 0; l < a.lines.size(); ++l) {
      const std::vector<std::string> words = FoldedWords(a.lines[l].text);
      int here = 0;
      for (size_t t = 0; t < terms.size(); ++t) {
        if (!StartsAny(words, terms[t])) continue;
        ++here;
        found[t] = 1;
      }
      if (here == 0) continue;
      ++lines;
      if (here > bestTerms) best = static_cast<int>(l), bestTerms = here;
    }
    if (std::find(found.begin(), found.end(), 0) != found.end()) continue;
    SearchResult r;
    r.issue = a.issue;
    r.item = a.item;
    r.title = a.title;
    r.author = a.author;
    r.score = score + std::min(lines, 20);
    if (score == 0 && best >= 0) {
      r.spread = a.lines[best].spread;
      r.context = a.lines[best].text;
    } else {
      r.context = a.title;
    }
    results.push_back(std::move(r));
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const SearchResult& x, const SearchResult& y) { return x.score > y.score; });
  if (results.size() > most) results.resize(most);
  return results;
}

std::string JsonString(std::string_view utf8) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : utf8) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<') {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::vector<lumo_export::OutputFile> SearchIndexFiles(const SearchIndex& index) {
  constexpr size_t kPartBytes = 256 * 1024;  // a part: one fetch, small enough to start soon
  std::vector<std::string> parts;
  std::string part;
  int partIssue = -1;
  for (const SearchArticle& a : index.articles) {
    // Parts end only between issues, so that one issue is read from one part.
    if (a.issue != partIssue && part.size() >= kPartBytes) {
      parts.push_back(part + "]\n");
      part.clear();
    }
    partIssue = a.issue;
    part += part.empty() ? "[" : ",\n";
    part += "{\"issue\":" + std::to_string(a.issue) + ",\"item\":" + std::to_string(a.item) +
            ",\"title\":" + JsonString(a.title) + ",\"author\":" + JsonString(a.author) +
            ",\"page\":" + JsonString(a.page);
    // The lines as one text, a line a "\n", and how many of them each spread first shows: one
    // string parses and folds faster than a string a line.
    part += ",\"spreads\":[";
    std::vector<int> counts;
    std::string text;
    for (const SearchLine& l : a.lines) {
      counts.resize(std::max<size_t>(counts.size(), l.spread), 0);
      ++counts[l.spread - 1];
      if (!text.empty()) text += '\n';
      text += l.text;
    }
    for (size_t k = 0; k < counts.size(); ++k) {
      if (k) part += ",";
      part += std::to_string(counts[k]);
    }
    part += "],\"text\":";
    part += JsonString(text);
    part += "}";
  }
  if (!part.empty()) parts.push_back(part + "]\n");

  std::string head = "{\"fold\":{";
  for (size_t k = 0; k < kFoldFrom.size(); ++k) {
    if (k) head += ",";
    head += JsonString(authoring::EncodeUtf8(std::u32string(1, kFoldFrom[k])));
    head += ":\"";
    head += kFoldTo[k];
    head += "\"";
  }
  head += ",\"ß\":\"ss\"},\n\"issues\":[";
  for (size_t i = 0; i < index.issues.size(); ++i) {
    if (i) head += ",\n";
    head += "{\"folder\":";
    head += JsonString(index.issues[i].folder);
    head += ",\"title\":";
    head += JsonString(index.issues[i].title);
    head += ",\"reader\":";
    head += JsonString(index.issues[i].reader);
    head += ",\"pages\":";
    head += JsonString(index.issues[i].pages);
    head += "}";
  }
  head += "],\n\"parts\":[";
  std::vector<lumo_export::OutputFile> files;
  for (size_t p = 0; p < parts.size(); ++p) {
    const std::string name = "part-" + std::to_string(p + 1) + ".json";
    head += p ? ",\"" : "\"";
    head += name;
    head += "\"";
    files.push_back({name, std::vector<uint8_t>(parts[p].begin(), parts[p].end())});
  }
  head += "]}\n";
  files.insert(files.begin(), {"index.json", std::vector<uint8_t>(head.begin(), head.end())});
  return files;
}

}  // namespace library
