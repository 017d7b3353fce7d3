// The article entry back to source text an editor would have written.
#include <algorithm>
#include <stdexcept>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"

namespace authoring {
namespace {

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Polish typesetting keeps these at the start of a line.
bool IsOneLetterWord(std::string_view word) {
  return word.size() == 1 &&
         std::string_view("aiouwzAIOUWZ").find(word[0]) != std::string_view::npos;
}

// The article's lines in code page bytes, padding kept, and the width of the last one.
struct ArticleShape {
  std::vector<std::string> lines;
  int lastWidth = 0;
};

std::optional<ArticleShape> SplitArticle(std::span<const uint8_t> bytes) {
  if (bytes.empty() || bytes.size() > kArticleMaxBytes) return std::nullopt;
  ArticleShape a;
  const size_t full = bytes.size() / kArticleLineBytes;
  a.lastWidth = static_cast<int>(bytes.size() % kArticleLineBytes);
  if (a.lastWidth > kArticleColumns) return std::nullopt;
  for (size_t i = 0; i <= full; ++i) {
    const size_t at = i * kArticleLineBytes;
    const size_t width = i < full ? kArticleColumns : a.lastWidth;
    if (i < full && (bytes[at + 38] != '\r' || bytes[at + 39] != '\n')) return std::nullopt;
    for (size_t k = 0; k < width; ++k)
      if (bytes[at + k] < 0x20 || bytes[at + k] == 0x7F) return std::nullopt;
    a.lines.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), width);
  }
  return a;
}

std::string ToUtf8(std::string_view cp) {
  return Cp852ToUtf8(std::span(reinterpret_cast<const uint8_t*>(cp.data()), cp.size()));
}

// The article's lines, padding trimmed, if `text` converts to an article.
std::optional<std::vector<std::string>> ConvertedLines(const std::string& text) {
  try {
    std::vector<uint8_t> bytes = ArticleFromText(text, "extracted text");
    std::optional<ArticleShape> a = SplitArticle(bytes);
    if (!a) return std::nullopt;
    for (std::string& l : a->lines) l.resize(TrimRight(std::string_view(l)).size());
    return a->lines;
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
}

size_t Indent(std::string_view l) { return l.find_first_not_of(' '); }

// Whether `line` ends in a word broken by hyphenation: letters, then the hyphen.
bool EndsHyphenated(std::string_view line) {
  auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<uint8_t>(c) >= 0x80;
  };
  return line.size() >= 3 && line.back() == '-' && letter(line[line.size() - 2]) &&
         letter(line[line.size() - 3]);
}

// A run of non-blank lines as an editor would have written it: one source line a paragraph,
// "\\" where a line ended before it had to. `styled` also gives back centred lines as headings
// and lines under a "- " or "* " as that list item; `joinHyphens` joins words that wrapping
// hyphenated. `early` counts the lines that ended early.
std::string RunSource(std::span<const std::string_view> run, bool styled, bool joinHyphens,
                      int& early) {
  std::vector<std::string> out;
  const bool centred =
      styled && std::all_of(run.begin(), run.end(), [](std::string_view l) {
        return Indent(l) > 0 && Indent(l) == (kArticleColumns - (l.size() - Indent(l))) / 2;
      });
  size_t hang = 0;  // of the list item being continued
  early = 0;
  for (size_t i = 0; i < run.size(); ++i) {
    const std::string_view l = run[i];
    const size_t indent = Indent(l);
    const std::string_view rest = l.substr(indent);
    if (centred) {
      out.push_back("= " + ToUtf8(rest));
      continue;
    }
    if (styled && (rest.substr(0, 2) == "- " || rest.substr(0, 2) == "* ")) {
      out.push_back(ToUtf8(l));
      hang = indent + 2;
      continue;
    }
    // A word wrapping hyphenated goes back together.
    auto join = [&](std::string_view next) {
      if (joinHyphens && EndsHyphenated(out.back())) {
        out.back().pop_back();
      } else {
        out.back() += " ";
      }
      out.back() += ToUtf8(next);
    };
    if (hang > 0 && indent == hang) {
      join(rest);
      continue;
    }
    hang = 0;
    if (i == 0 || indent > 0) {
      out.push_back(rest.substr(0, 2) == "- " && indent == 0 ? "– " + ToUtf8(rest.substr(2))
                                                             : ToUtf8(l));
      continue;
    }
    // Wrapping leaves a word on the line before if it fits there, carrying a one-letter word
    // down with the word after it and a word before a dash with the dash; so a dash begins a
    // wrapped line only after a line of one word.
    const std::string_view previous = run[i - 1];
    if (joinHyphens && EndsHyphenated(previous) && indent == 0) {
      join(l);
      continue;
    }
    auto wordEnd = [&](size_t from) { return std::min(l.find(' ', from), l.size()); };
    size_t first = wordEnd(0);
    if (first == 1 && first < l.size() && IsOneLetterWord(l.substr(0, 1)))
      first = wordEnd(first + 1);
    if (l.substr(first, 2) == " -" && (first + 2 == l.size() || l[first + 2] == ' ')) first += 2;
    const bool fits = previous.size() + 1 + first <= kArticleColumns;
    const bool severalBefore =
        previous.substr(Indent(previous)).find(' ') != std::string_view::npos;
    if (l.substr(0, 2) == "- " && (fits || severalBefore)) {
      out.push_back("– " + ToUtf8(l.substr(2)));
    } else if (fits) {
      out.back() += "\\";
      out.push_back(ToUtf8(l));
      ++early;
    } else {
      join(l);
    }
  }
  std::string text;
  for (const std::string& o : out) text += o + "\n";
  return text;
}

// The source an editor would have written for these lines: each run of lines between blank
// lines in the first form that gives it back (styled, plain, kept in a "~~~" block). Code and
// tables, where most lines end early, are kept; so is the end of a text whose last line is
// short or blank, which "~~~ last=N" or a block must hold. The caller checks the whole.
std::string EditableText(const std::vector<std::string_view>& lines, int lastWidth) {
  const size_t n = lines.size();
  std::vector<std::string> form(n);  // source of the run starting at a line
  std::vector<bool> kept(n, false), runStart(n, false);
  size_t tail = n;  // lines from here on are kept
  if (lastWidth != kArticleColumns || lines.back().empty()) {
    while (tail > 0 && lines[tail - 1].empty()) --tail;
    while (tail > 0 && !lines[tail - 1].empty()) --tail;
  }
  for (size_t from = 0; from < n;) {
    if (lines[from].empty()) {
      kept[from] = from >= tail;
      ++from;
      continue;
    }
    size_t to = from;
    while (to < n && !lines[to].empty()) ++to;
    const std::span<const std::string_view> run(lines.data() + from, to - from);
    const std::vector<std::string> want(run.begin(), run.end());
    bool found = false;
    for (bool styled : {true, false}) {
      for (bool joinHyphens : {true, false}) {
        if (found || from >= tail) break;
        int early = 0;
        std::string source = RunSource(run, styled, joinHyphens, early);
        if (early < 2 && ConvertedLines(source) == want) {
          form[from] = std::move(source);
          found = true;
        }
      }
    }
    runStart[from] = true;
    for (size_t i = from; i < to; ++i) kept[i] = !found;
    from = to;
  }
  // Blank lines between two kept runs stay inside one block.
  for (size_t i = 1; i < n; ++i) {
    if (!lines[i].empty() || kept[i]) continue;
    size_t next = i;
    while (next < n && lines[next].empty()) ++next;
    if (kept[i - 1] && next < n && kept[next])
      for (size_t k = i; k < next; ++k) kept[k] = true;
  }

  std::string text;
  bool inBlock = false;
  for (size_t i = 0; i < n; ++i) {
    if (kept[i] != inBlock) {
      text += "~~~\n";
      inBlock = kept[i];
    }
    if (inBlock || lines[i].empty())
      text += ToUtf8(lines[i]) + "\n";
    else if (runStart[i])
      text += form[i];
  }
  if (inBlock)
    text += lastWidth == kArticleColumns ? "~~~\n" : "~~~ last=" + std::to_string(lastWidth) + "\n";
  return text;
}

bool ConvertsBack(const std::string& text, std::span<const uint8_t> bytes) {
  try {
    std::vector<uint8_t> again = ArticleFromText(text, "extracted text");
    return std::equal(again.begin(), again.end(), bytes.begin(), bytes.end());
  } catch (const std::runtime_error&) {
    return false;
  }
}

}  // namespace

std::optional<std::string> ArticleToText(std::span<const uint8_t> bytes) {
  std::optional<ArticleShape> a = SplitArticle(bytes);
  if (!a) return std::nullopt;
  std::vector<std::string_view> lines;  // code page bytes, padding trimmed
  for (const std::string& padded : a->lines) {
    const std::string_view l = TrimRight(std::string_view(padded));
    if (l == "~~~" || l.substr(0, 4) == "~~~ ") return std::nullopt;  // reads as a "~~~" line
    lines.push_back(l);
  }
  if (std::string text = EditableText(lines, a->lastWidth); ConvertsBack(text, bytes)) return text;
  std::string text = "~~~\n";
  for (std::string_view l : lines) text += ToUtf8(l) + "\n";
  text +=
      a->lastWidth == kArticleColumns ? "~~~\n" : "~~~ last=" + std::to_string(a->lastWidth) + "\n";
  if (!ConvertsBack(text, bytes)) return std::nullopt;
  return text;
}

}  // namespace authoring
