#include "authoring/article_text.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "authoring/codepage852.h"
#include "authoring/manifest.h"

namespace authoring {
namespace {

constexpr int kTabStop = 8;
constexpr int kMaxIndent = 30;  // leaves room for a word on an indented line
constexpr std::u32string_view kFence = U"~~~";

std::u32string_view TrimRight(std::u32string_view s) {
  while (!s.empty() && (s.back() == U' ' || s.back() == U'\t')) s.remove_suffix(1);
  return s;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool IsDirective(std::u32string_view line) {
  line = TrimRight(line);
  return line == kFence || (line.size() > kFence.size() && line.substr(0, 3) == kFence &&
                            line[kFence.size()] == U' ');
}

// Polish typesetting keeps these at the start of a line.
bool IsOneLetterWord(std::string_view word) {
  return word.size() == 1 &&
         std::string_view("aiouwzAIOUWZ").find(word[0]) != std::string_view::npos;
}

// A source line in code page bytes, tabs expanded, with the source column of every byte.
struct MappedLine {
  std::string bytes;
  std::vector<int> columns;
};

class Wrapper {
 public:
  explicit Wrapper(std::string source) : source_(std::move(source)) {}

  std::vector<uint8_t> Convert(std::u32string_view text) {
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(U'\n', start);
      if (end == std::u32string_view::npos) end = text.size();
      std::u32string_view line = text.substr(start, end - start);
      if (!line.empty() && line.back() == U'\r') line.remove_suffix(1);
      Line(line, ++number);
      start = end + 1;
    }
    if (kept_)
      throw TextError(source_, keptFrom_, 1, "the \"~~~\" block begun here is never closed");
    EndUnit();
    lines_.resize(keep_);  // blank lines at the end are dropped
    if (lines_.empty() || (lines_.size() == 1 && lastWidth_ == 0))
      throw std::runtime_error(source_ + ": the text is empty");

    std::vector<uint8_t> out;
    for (size_t i = 0; i < lines_.size(); ++i) {
      const bool last = i + 1 == lines_.size();
      std::string line = lines_[i];
      int width = last ? lastWidth_ : kArticleColumns;
      if (static_cast<int>(line.size()) > width)
        throw TextError(source_, lastLine_, 1,
                        "the last line is longer than " + std::to_string(width) +
                            " characters, the width this line gives it");
      line.resize(width, ' ');
      out.insert(out.end(), line.begin(), line.end());
      if (!last) out.insert(out.end(), {'\r', '\n'});
    }
    if (out.size() > kArticleMaxBytes)
      throw std::runtime_error(source_ + ": the text makes " + std::to_string(lines_.size()) +
                               " lines (" + std::to_string(out.size()) +
                               " bytes); an article holds at most " +
                               std::to_string(kArticleMaxBytes) + " bytes (750 lines, 44 pages)");
    return out;
  }

 private:
  void Line(std::u32string_view line, int number) {
    if (IsDirective(line)) return Directive(TrimRight(line), number);
    if (ended_) {
      if (!TrimRight(line).empty())
        throw TextError(source_, number, 1, "text after \"~~~ last=\", which ends the text");
      return;
    }
    MappedLine m = Map(TrimRight(line), number);
    std::string_view bytes = TrimRight(std::string_view(m.bytes));
    if (kept_) {
      if (bytes.size() > kArticleColumns)
        throw TextError(source_, number, m.columns[kArticleColumns],
                        "a kept line holds at most 38 characters");
      Emit(std::string(bytes), true);
      return;
    }
    if (bytes.empty()) {
      EndUnit();
      Emit("", false);
      return;
    }

    // What the line starts is read from the source, where a dash is still a dash.
    const size_t indent = bytes.find_first_not_of(' ');
    if (indent > static_cast<size_t>(kMaxIndent))
      throw TextError(source_, number, 1, "an indentation of over 30 columns leaves no room");
    const std::u32string_view trimmed = TrimRight(line);
    const std::u32string_view rest = trimmed.substr(trimmed.find_first_not_of(U" \t"));
    auto startsWith = [&](std::u32string_view marker) { return rest.substr(0, 2) == marker; };
    const bool heading = startsWith(U"= ");
    const bool item = startsWith(U"- ") || startsWith(U"* ");
    const bool dialogue = startsWith(U"– ") || startsWith(U"— ");

    std::string_view words = bytes.substr(indent);
    const bool lineBreak = words.back() == '\\';
    if (lineBreak) words.remove_suffix(1);
    if (heading) {
      EndUnit();
      StartUnit("", 0, true);
      words.remove_prefix(2);
    } else if (item) {
      EndUnit();
      StartUnit(std::string(indent, ' ') + std::string(words.substr(0, 2)), indent + 2, false);
      words.remove_prefix(2);
    } else if (!open_ || indent > 0 || dialogue) {
      EndUnit();
      StartUnit(std::string(indent, ' '), 0, false);
    }
    AddWords(words);
    if (lineBreak) Flush();
    if (heading) EndUnit();
  }

  void Directive(std::u32string_view line, int number) {
    std::u32string_view argument = line.substr(kFence.size());
    while (!argument.empty() && argument.front() == U' ') argument.remove_prefix(1);
    if (ended_)
      throw TextError(source_, number, 1, "text after \"~~~ last=\", which ends the text");
    if (argument.empty()) {
      EndUnit();
      kept_ = !kept_;
      keptFrom_ = number;
      return;
    }
    const std::string word = EncodeUtf8(argument);
    if (word == "page") {
      EndUnit();
      while (lines_.size() % kArticlePageLines != 0) Emit("", false);
      return;
    }
    if (word.rfind("last=", 0) == 0) {
      int width = -1;
      const char* digits = word.data() + 5;
      auto r = std::from_chars(digits, word.data() + word.size(), width);
      if (r.ec != std::errc() || r.ptr != word.data() + word.size() || width < 0 ||
          width > kArticleColumns)
        throw TextError(source_, number, 1, "\"~~~ last=N\" takes a width N of 0 to 38");
      if (!kept_)
        throw TextError(source_, number, 1, "\"~~~ last=N\" closes a \"~~~\" block; none is open");
      kept_ = false;
      ended_ = true;
      lastWidth_ = width;
      lastLine_ = number;
      keep_ = lines_.size();
      return;
    }
    throw TextError(source_, number, 1,
                    "unknown line \"~~~ " + word + "\" (known: ~~~, ~~~ page, ~~~ last=N)");
  }

  MappedLine Map(std::u32string_view line, int number) const {
    MappedLine m;
    int column = 0;
    for (char32_t c : line) {
      ++column;
      if (c == U'\t') {
        do {
          m.bytes += ' ';
          m.columns.push_back(column);
        } while (m.bytes.size() % kTabStop != 0);
        continue;
      }
      if (c < 0x20 || c == 0x7F) {
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        throw TextError(source_, number, column, std::string("control character ") + name);
      }
      std::string mapped;
      if (std::optional<uint8_t> b = ToCp852(c)) {
        mapped = static_cast<char>(*b);
      } else if (std::optional<std::string_view> s = AsciiStandIn(c)) {
        mapped = *s;
      } else {
        std::string shown;
        AppendUtf8(shown, c);
        char name[16];
        std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
        throw TextError(source_, number, column,
                        "\"" + shown + "\" (" + name + ") is not in code page 852");
      }
      m.bytes += mapped;
      m.columns.insert(m.columns.end(), mapped.size(), column);
    }
    return m;
  }

  void Emit(std::string line, bool keep) {
    lines_.push_back(std::move(line));
    if (keep) keep_ = lines_.size();
  }

  void StartUnit(std::string prefix, size_t hang, bool heading) {
    open_ = true;
    current_ = std::move(prefix);
    hasWord_ = false;
    words_ = 0;
    hang_ = hang;
    heading_ = heading;
    unitFrom_ = lines_.size();
  }

  void AddWords(std::string_view words) {
    size_t i = 0;
    while (i < words.size()) {
      if (words[i] == ' ') {
        ++i;
        continue;
      }
      size_t end = words.find(' ', i);
      if (end == std::string_view::npos) end = words.size();
      Place(words.substr(i, end - i));
      i = end;
    }
  }

  // Greedy: the word goes on the current line if it fits, else on the next; a word longer
  // than a whole line is cut. As Polish typesetting has it, a one-letter word does not end a
  // line and a dash does not begin one: either moves down with the word next to it.
  void Place(std::string_view word) {
    while (!word.empty()) {
      const size_t room = kArticleColumns - current_.size();
      if (word.size() + (hasWord_ ? 1 : 0) <= room) {
        if (hasWord_) current_ += ' ';
        current_ += word;
        ++words_;
        hasWord_ = true;
        return;
      }
      if (hasWord_) {
        const size_t lastAt = current_.rfind(' ') + 1;
        const std::string last = current_.substr(lastAt);
        const bool carry = words_ > 1 && (IsOneLetterWord(last) || word == "-");
        if (carry) current_.resize(lastAt - 1);
        Flush();
        if (carry) Place(last);
        continue;
      }
      current_ += word.substr(0, room);
      word.remove_prefix(room);
      hasWord_ = true;
      Flush();
    }
  }

  void Flush() {
    Emit(std::string(TrimRight(std::string_view(current_))), true);
    current_.assign(hang_, ' ');
    hasWord_ = false;
    words_ = 0;
  }

  void EndUnit() {
    if (!open_) return;
    if (hasWord_) Flush();
    if (heading_) {
      for (size_t i = unitFrom_; i < lines_.size(); ++i)
        lines_[i] = std::string((kArticleColumns - lines_[i].size()) / 2, ' ') + lines_[i];
    }
    open_ = false;
  }

  std::string source_;
  std::vector<std::string> lines_;  // code page bytes, without padding
  size_t keep_ = 0;                 // lines before this stay, even blank ones
  int lastWidth_ = kArticleColumns;
  int lastLine_ = 0;  // the "~~~ last=" line, for messages
  bool kept_ = false, ended_ = false;
  int keptFrom_ = 0;

  // The paragraph, list item or heading being wrapped.
  bool open_ = false, hasWord_ = false, heading_ = false;
  std::string current_;
  int words_ = 0;  // on the current line
  size_t hang_ = 0;
  size_t unitFrom_ = 0;
};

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

// A run of non-blank lines as an editor would have written it: one source line a paragraph,
// "\\" where a line ended before it had to. `styled` also gives back centred lines as headings
// and lines under a "- " or "* " as that list item. `early` counts the lines that ended early.
std::string RunSource(std::span<const std::string_view> run, bool styled, int& early) {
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
    if (hang > 0 && indent == hang) {
      out.back().append(" ").append(ToUtf8(rest));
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
      out.back().append(" ").append(ToUtf8(l));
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
      if (found || from >= tail) break;
      int early = 0;
      std::string source = RunSource(run, styled, early);
      if (early < 2 && ConvertedLines(source) == want) {
        form[from] = std::move(source);
        found = true;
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

std::optional<std::string_view> AsciiStandIn(char32_t c) {
  switch (c) {
    case U'„':
    case U'”':
    case U'“':
    case U'‟':
    case U'″':
      return "\"";
    case U'‘':
    case U'’':
    case U'‚':
    case U'′':
      return "'";
    case U'–':
    case U'—':
    case U'‒':
    case U'―':
    case U'−':
      return "-";
    case U'…':
      return "...";
    default:
      return std::nullopt;
  }
}

std::vector<uint8_t> ArticleFromText(std::string_view utf8, const std::string& source) {
  return Wrapper(source).Convert(DecodeUtf8(utf8, source));
}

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

std::vector<uint8_t> ConvertArticleText(const std::filesystem::path& source,
                                        const ConvertOptions&) {
  std::vector<uint8_t> bytes = ReadFileBytes(source);
  return ArticleFromText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source.string());
}

}  // namespace authoring
