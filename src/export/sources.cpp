// Typography for the exports: put back by rule from the page's ASCII, or taken from the
// editor's own sources.
#include <map>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "export/issue_model.h"

namespace export_ {
namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Blocks whose words are running text, not lines kept as drawn.
bool Running(TextBlock::Kind kind) {
  return kind == TextBlock::Kind::Heading || kind == TextBlock::Kind::Paragraph ||
         kind == TextBlock::Kind::ListItem;
}

// A source word as the page shows it: typographic characters by their stand-ins.
std::string PageForm(std::string_view utf8) {
  std::string out;
  for (char32_t c : authoring::DecodeUtf8(utf8, "word")) {
    if (!authoring::ToCp852(c))
      if (std::optional<std::string_view> s = authoring::AsciiStandIn(c)) {
        out += *s;
        continue;
      }
    authoring::AppendUtf8(out, c);
  }
  return out;
}

// The words of a source text in order, without its "~~~" lines and a line-ending backslash.
std::vector<std::string> SourceWords(std::string_view text) {
  std::vector<std::string> words;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) continue;
    if (line.substr(first, 3) == "~~~") {
      const std::string_view after = line.substr(first + 3);
      if (after.empty() || Blank(after[0])) continue;
    }
    const size_t wordsFrom = words.size();
    size_t i = first;
    while (i < line.size()) {
      if (Blank(line[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < line.size() && !Blank(line[j])) ++j;
      words.emplace_back(line.substr(i, j - i));
      i = j;
    }
    if (words.size() > wordsFrom && words.back().back() == '\\') {
      words.back().pop_back();
      if (words.back().empty()) words.pop_back();
    }
  }
  return words;
}

// Puts the source's own words in place of their page forms, in order; a word of the page found
// in none of the next few source words (a marker of the source's, a cut) stays as it is.
class WordMatcher {
 public:
  explicit WordMatcher(std::vector<std::string> words) : words_(std::move(words)) {
    for (const std::string& w : words_) forms_.push_back(PageForm(w));
  }

  std::string Line(std::string_view line) {
    std::string out;
    size_t i = 0;
    while (i < line.size()) {
      if (line[i] == ' ') {
        out += line[i++];
        continue;
      }
      size_t j = i;
      while (j < line.size() && line[j] != ' ') ++j;
      out += Word(line.substr(i, j - i));
      i = j;
    }
    return out;
  }

 private:
  static constexpr size_t kLookAhead = 12;

  std::string Word(std::string_view shown) {
    for (size_t k = next_; k < forms_.size() && k < next_ + kLookAhead; ++k)
      if (forms_[k] == shown || OwnHyphenDropped(forms_[k], shown)) {
        next_ = k + 1;
        return words_[k];
      }
    return std::string(shown);
  }

  // A word longer than a line, broken after a hyphen of its own, reads back joined without it.
  static bool OwnHyphenDropped(std::string_view form, std::string_view shown) {
    if (form.size() != shown.size() + 1) return false;
    for (size_t i = 0; i < form.size(); ++i)
      if (form[i] == '-' && form.substr(0, i) == shown.substr(0, i) &&
          form.substr(i + 1) == shown.substr(i))
        return true;
    return false;
  }

  std::vector<std::string> words_, forms_;
  size_t next_ = 0;
};

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::string PolishTypography(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    const bool spaceBefore = i == 0 || s[i - 1] == ' ';
    if (c == '"') {
      const bool opens = spaceBefore || s[i - 1] == '(' || s[i - 1] == '[';
      out += opens ? "„" : "”";
      ++i;
    } else if (c == '-' && spaceBefore && (i + 1 == s.size() || s[i + 1] == ' ')) {
      out += "—";
      ++i;
    } else if (c == '.') {
      size_t j = i;
      while (j < s.size() && s[j] == '.') ++j;
      out += j - i == 3 ? std::string("…") : std::string(s.substr(i, j - i));
      i = j;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

void RestoreTypography(IssueModel& issue) {
  for (Article& a : issue.articles) {
    a.title = PolishTypography(a.title);
    a.author = PolishTypography(a.author);
    for (TextBlock& b : a.blocks)
      if (Running(b.kind))
        for (std::string& line : b.lines) line = PolishTypography(line);
  }
  for (Section& s : issue.sections)
    for (MenuLine& l : s.lines) {
      l.title = PolishTypography(l.title);
      l.author = PolishTypography(l.author);
    }
}

void TakeSources(IssueModel& issue, const std::vector<ArticleSource>& sources) {
  std::map<std::string, const ArticleSource*> byEntry;
  for (const ArticleSource& s : sources) byEntry[Lower(s.entry)] = &s;
  std::vector<bool> titled(issue.articles.size());
  for (size_t i = 0; i < issue.articles.size(); ++i) {
    Article& a = issue.articles[i];
    auto it = byEntry.find(Lower(a.entry));
    if (it == byEntry.end()) continue;
    const ArticleSource& s = *it->second;
    if (!s.title.empty()) {
      a.title = s.title;
      a.author = s.author;
      titled[i] = true;
    }
    if (s.text.empty()) continue;
    const std::vector<uint8_t> page = authoring::ArticleFromText(s.text, s.name);
    int control = 0;
    std::vector<TextBlock> blocks = ArticleBlocks(page, control);
    WordMatcher words(SourceWords(s.text));
    for (TextBlock& b : blocks)
      for (std::string& line : b.lines) line = words.Line(line);
    a.blocks = std::move(blocks);
  }
  for (Section& s : issue.sections)
    for (MenuLine& l : s.lines)
      if (l.article >= 0 && titled[l.article]) {
        l.title = issue.articles[l.article].title;
        l.author = issue.articles[l.article].author;
      }
}

}  // namespace export_
