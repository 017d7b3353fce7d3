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

// Articles a file of the site's lines.
constexpr size_t kSearchTextArticles = 4;

// A reader's line first shows on its page's spread: pages k - 1 and k are spread k.
int SpreadOfRow(int row) { return std::max(row / authoring::kArticlePageLines, 1); }

void AddBlockLines(const export_::TextBlock& b, SearchArticle& a) {
  for (size_t l = 0; l < b.lines.size(); ++l) {
    const std::u32string line = authoring::DecodeUtf8(b.lines[l], "an article line");
    std::vector<export_::TextBlock::RowStart> starts;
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
    for (const export_::Article& article : issue.model.articles) {
      SearchArticle a;
      a.issue = static_cast<int>(i);
      a.item = article.item;
      a.title = article.title;
      a.author = article.author;
      a.page = article.name;
      for (const export_::TextBlock& b : article.blocks) AddBlockLines(b, a);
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

std::vector<export_::OutputFile> SearchIndexFiles(const SearchIndex& index) {
  // Which articles and lines hold each folded word: a posting is an article, whether its title
  // (1) or author (2) holds the word, and the lines that do.
  struct Posting {
    int flags = 0;
    std::vector<size_t> lines;
  };
  std::map<std::string, std::map<size_t, Posting>> words;
  for (size_t n = 0; n < index.articles.size(); ++n) {
    const SearchArticle& a = index.articles[n];
    for (const std::string& w : FoldedWords(a.title)) words[w][n].flags |= 1;
    for (const std::string& w : FoldedWords(a.author)) words[w][n].flags |= 2;
    for (size_t l = 0; l < a.lines.size(); ++l) {
      for (const std::string& w : FoldedWords(a.lines[l].text)) {
        std::vector<size_t>& lines = words[w][n].lines;
        if (lines.empty() || lines.back() != l) lines.push_back(l);
      }
    }
  }

  // A shard: the words of one two-letter start (a one-letter word alone in its own), so that a
  // query fetches only the starts of its words.
  std::map<std::string, std::string> shards;
  for (const auto& [word, postings] : words) {
    std::string& shard = shards[word.substr(0, 2)];
    shard += shard.empty() ? "{" : ",\n";
    shard += JsonString(word) + ":[";
    bool first = true;
    for (const auto& [n, p] : postings) {
      if (!first) shard += ",";
      first = false;
      shard += '[';
      shard += std::to_string(n);
      shard += ',';
      shard += std::to_string(p.flags);
      for (size_t l : p.lines) {
        shard += ',';
        shard += std::to_string(l);
      }
      shard += "]";
    }
    shard += "]";
  }

  // The articles' lines, a few articles a file, fetched only for the results they give context.
  std::vector<std::string> texts;
  for (size_t n = 0; n < index.articles.size(); ++n) {
    if (n % kSearchTextArticles == 0) texts.emplace_back("[");
    std::string& part = texts.back();
    if (n % kSearchTextArticles) part += ",\n";
    // How many lines each spread first shows, and the lines as one text, a line a "\n".
    part += "{\"spreads\":[";
    std::vector<int> counts;
    std::string text;
    for (const SearchLine& l : index.articles[n].lines) {
      counts.resize(std::max<size_t>(counts.size(), l.spread), 0);
      ++counts[l.spread - 1];
      if (!text.empty()) text += '\n';
      text += l.text;
    }
    for (size_t k = 0; k < counts.size(); ++k) {
      if (k) part += ",";
      part += std::to_string(counts[k]);
    }
    part += "],\"text\":" + JsonString(text) + "}";
  }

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
  // An article: its issue, item, title, author and page.
  head += "],\n\"articles\":[";
  for (size_t n = 0; n < index.articles.size(); ++n) {
    const SearchArticle& a = index.articles[n];
    head += n ? ",\n[" : "[";
    head += std::to_string(a.issue) + "," + std::to_string(a.item) + "," + JsonString(a.title) +
            "," + JsonString(a.author) + "," + JsonString(a.page) + "]";
  }
  head += "],\n\"textArticles\":" + std::to_string(kSearchTextArticles) + ",\n\"shards\":[";
  std::vector<export_::OutputFile> files;
  bool first = true;
  for (const auto& [key, shard] : shards) {
    head += first ? "\"" : ",\"";
    first = false;
    head += key + "\"";
    const std::string bytes = shard + "}\n";
    files.push_back({"w-" + key + ".json", std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  head += "]}\n";
  for (size_t t = 0; t < texts.size(); ++t) {
    const std::string bytes = texts[t] + "]\n";
    files.push_back(
        {"text-" + std::to_string(t) + ".json", std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  files.insert(files.begin(), {"index.json", std::vector<uint8_t>(head.begin(), head.end())});
  return files;
}

}  // namespace library
