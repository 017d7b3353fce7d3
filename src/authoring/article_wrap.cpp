// Source text to the article entry: wrapping at 38 columns.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "authoring/hyphenation.h"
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

  // Typographic characters the code page lacks, taken by their stand-ins: one warning a text.
  const std::vector<std::string>& Warnings() const { return warnings_; }

  std::optional<std::string> StandInWarning() const {
    if (standIns_ == 0) return std::nullopt;
    return source_ + ":" + std::to_string(firstStandIn_.first) + ":" +
           std::to_string(firstStandIn_.second) + ": " + std::to_string(standIns_) +
           " typographic character" + (standIns_ == 1 ? "" : "s") + " that code page 852 lacks (" +
           standInChars_ + ") became the nearest it has (\" ' - ...)";
  }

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
    lineNumber_ = number;
    if (IsDirective(line)) return Directive(TrimRight(line), number);
    if (ended_) {
      if (!TrimRight(line).empty())
        throw TextError(source_, number, 1, "text after \"~~~ last=\", which ends the text");
      return;
    }
    // The dialogue mark is the source's way to say "dialogue", not a character taken by its
    // stand-in: the page has only the hyphen for it, so it is not reported.
    size_t mark = std::u32string_view::npos;
    if (!kept_) {
      const size_t first = line.find_first_not_of(U" \t");
      if (first != std::u32string_view::npos && first + 1 < line.size() &&
          (line[first] == U'–' || line[first] == U'—') && line[first + 1] == U' ')
        mark = first;
    }
    MappedLine m = Map(TrimRight(line), number, mark);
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
      pendingHeading_ = false;  // the editor's own page break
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

  MappedLine Map(std::u32string_view line, int number, size_t quiet) {
    MappedLine m;
    int column = 0;
    for (char32_t c : line) {
      ++column;
      if (static_cast<size_t>(column - 1) == quiet) {
        m.bytes += '-';
        m.columns.push_back(column);
        continue;
      }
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
        if (standIns_++ == 0) firstStandIn_ = {number, column};
        std::string shown;
        AppendUtf8(shown, c);
        if (standInChars_.find(shown) == std::string::npos) standInChars_ += shown;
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
    if (!line.empty()) KeepHeadingWithText();
    lines_.push_back(std::move(line));
    if (keep) keep_ = lines_.size();
  }

  // The first text after a heading is due on a later page than the heading's last line: the
  // heading would stand alone at the foot of its page, so it moves to the top of the next one.
  void KeepHeadingWithText() {
    if (!pendingHeading_) return;
    const size_t from = pendingFrom_;
    pendingHeading_ = false;
    const size_t page = kArticlePageLines;
    if ((pendingTo_ - 1) / page == lines_.size() / page || from % page == 0) return;
    const size_t move = page - from % page;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(from), move, std::string());
    keep_ += move;
    if (unitFrom_ >= from) unitFrom_ += move;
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
  // than a whole line is broken (BreakLongWord). As Polish typesetting has it, a one-letter word
  // does not end a line and a dash does not begin one: either moves down with the word next to it.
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
      if (!heading_ && Hyphenate(word, room)) continue;
      if (hasWord_) {
        const size_t lastAt = current_.rfind(' ') + 1;
        const std::string last = current_.substr(lastAt);
        const bool carry = words_ > 1 && (IsOneLetterWord(last) || word == "-");
        if (carry) current_.resize(lastAt - 1);
        Flush();
        if (carry) Place(last);
        continue;
      }
      BreakLongWord(word, room);
    }
  }

  // A word longer than a whole line, at a line's start: broken after a hyphen of its own that
  // fits, else where the patterns allow, else hard with a hyphen at the line's end, and said.
  void BreakLongWord(std::string_view& word, size_t room) {
    size_t at = 0;
    for (size_t i = 1; i + 1 < word.size() && i <= room; ++i)
      if (word[i - 1] == '-') at = i;
    std::string piece;
    if (at > 0) {
      piece = word.substr(0, at);
    } else {
      // The patterns take no word with a hyphen inside: its part before the first one.
      for (size_t p : HyphenationPoints(word.substr(0, word.find('-'))))
        if (p + 1 <= room) at = p;
      if (at == 0) {
        at = room - 1;
        warnings_.push_back(source_ + ":" + std::to_string(lineNumber_) + ": the word \"" +
                            Cp852ToUtf8(std::vector<uint8_t>(word.begin(), word.end())) +
                            "\" is longer than a line and has no break that fits; it is broken "
                            "after " +
                            std::to_string(at) + " characters, with a hyphen");
      }
      piece = std::string(word.substr(0, at)) + "-";
    }
    current_ += piece;
    word.remove_prefix(at);
    hasWord_ = true;
    Flush();
  }

  // Puts as much of `word` as fits in `room`, with a hyphen, at a break the Polish patterns
  // allow, and ends the line; `word` keeps the rest. False when no break fits.
  bool Hyphenate(std::string_view& word, size_t room) {
    const size_t space = hasWord_ ? 1 : 0;
    if (room <= space + 1) return false;
    size_t best = 0;
    for (size_t p : HyphenationPoints(word))
      if (p + 1 + space <= room) best = p;
    if (best == 0) return false;
    if (hasWord_) current_ += ' ';
    current_ += std::string(word.substr(0, best)) + "-";
    word.remove_prefix(best);
    hasWord_ = true;
    Flush();
    return true;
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
      pendingHeading_ = lines_.size() > unitFrom_;
      pendingFrom_ = unitFrom_;
      pendingTo_ = lines_.size();
    }
    open_ = false;
    heading_ = false;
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

  // The last heading, until the text after it is placed: its lines.
  bool pendingHeading_ = false;
  size_t pendingFrom_ = 0, pendingTo_ = 0;

  int lineNumber_ = 0;                 // of the source line being wrapped
  std::vector<std::string> warnings_;  // words broken hard

  int standIns_ = 0;
  std::pair<int, int> firstStandIn_;  // line, column
  std::string standInChars_;          // each once, UTF-8
};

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

bool IsStandInWarning(std::string_view warning) {
  return warning.find("typographic character") != std::string_view::npos &&
         warning.find("that code page 852 lacks") != std::string_view::npos;
}

std::vector<uint8_t> ArticleFromText(std::string_view utf8, const std::string& source,
                                     std::vector<std::string>* warnings) {
  Wrapper w(source);
  std::vector<uint8_t> out = w.Convert(DecodeUtf8(utf8, source));
  if (warnings) {
    if (std::optional<std::string> warning = w.StandInWarning()) warnings->push_back(*warning);
    warnings->insert(warnings->end(), w.Warnings().begin(), w.Warnings().end());
  }
  return out;
}

std::vector<uint8_t> ConvertArticleText(const std::filesystem::path& source,
                                        const ConvertOptions& options) {
  // An article holds at most 30001 bytes, each from a few bytes of UTF-8.
  std::vector<uint8_t> bytes = ReadFileBytes(source, uint64_t{1} << 20, "an article's text");
  return ArticleFromText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source.string(),
      options.warnings);
}

}  // namespace authoring
