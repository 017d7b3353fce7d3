// An article's lines back into headings and paragraphs. The lines may come from our wrapper or
// from any other tool, so nothing here insists on one layout; what cannot be read as flowing
// text is kept line for line.
#include <algorithm>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "export/issue_model.h"

namespace export_ {
namespace {

using authoring::kArticleColumns;
using authoring::kArticleLineBytes;
using Line = std::u32string;

constexpr std::u32string_view kLowerLetters = U"ąćęłńóśźżáâäăçčďđéëěíîĺľňőôöŕřšşťţúůűüýžß";
constexpr std::u32string_view kUpperLetters = U"ĄĆĘŁŃÓŚŹŻÁÂÄĂÇČĎĐÉËĚÍÎĹĽŇŐÔÖŔŘŠŞŤŢÚŮŰÜÝŽ";

bool IsLower(char32_t c) {
  return (c >= U'a' && c <= U'z') || kLowerLetters.find(c) != std::u32string_view::npos;
}
bool IsLetter(char32_t c) {
  return IsLower(c) || (c >= U'A' && c <= U'Z') ||
         kUpperLetters.find(c) != std::u32string_view::npos;
}
// Box and block drawing: a picture made of characters.
bool IsDrawing(char32_t c) { return c >= 0x2500 && c <= 0x25A0; }

size_t Indent(const Line& l) { return std::min(l.find_first_not_of(U' '), l.size()); }

// Centred as a heading is: the free columns split evenly, an odd one going right.
bool Centred(const Line& l) {
  const size_t indent = Indent(l);
  const int free = kArticleColumns - static_cast<int>(l.size() - indent);
  return indent > 0 &&
         (free / 2 == static_cast<int>(indent) || (free + 1) / 2 == static_cast<int>(indent));
}

// A run of two spaces inside the text of a line that does not fill it: columns lined up.
bool Aligned(const Line& l) {
  return static_cast<int>(l.size()) < kArticleColumns && l.find(U"  ", Indent(l)) != Line::npos;
}

// Polish typesetting keeps these at the start of a line.
bool IsOneLetterWord(std::u32string_view w) {
  return w.size() == 1 && std::u32string_view(U"aiouwzAIOUWZ").find(w[0]) != Line::npos;
}

// Whether `previous` ended before it had to: the start of `next` that a wrapper moves as one
// (a one-letter word with the word after it, a word with the dash after it) would have fitted.
bool EndedEarly(const Line& previous, const Line& next) {
  auto wordEnd = [&](size_t from) { return std::min(next.find(U' ', from), next.size()); };
  size_t first = wordEnd(0);
  if (first == 1 && first < next.size() && IsOneLetterWord(next.substr(0, 1)))
    first = wordEnd(first + 1);
  if (next.substr(first, 2) == U" -" && (first + 2 == next.size() || next[first + 2] == U' '))
    first += 2;
  return previous.size() + 1 + first <= static_cast<size_t>(kArticleColumns);
}

// A line of one character repeated: a rule between pieces of text.
bool IsRule(const Line& l) {
  const std::u32string_view rest = std::u32string_view(l).substr(Indent(l));
  return rest.size() >= 3 && std::u32string_view(U"-=_*~#+").find(rest[0]) != Line::npos &&
         rest.find_first_not_of(rest[0]) == std::u32string_view::npos;
}

bool ItemStart(const Line& l) {
  const std::u32string_view rest = std::u32string_view(l).substr(Indent(l));
  return rest.substr(0, 2) == U"- " || rest.substr(0, 2) == U"* ";
}

// Whether `previous` ends in a word the wrapper hyphenated: letters and a hyphen, then letters
// of the same case, and the word whole would not have fitted on the line. A hyphen of the word's
// own ("Bielsku-Białej", "dwu- i trzy-") fails one test or the other.
bool Hyphenated(const Line& previous, std::u32string_view next) {
  const size_t n = previous.size();
  if (n < 3 || previous[n - 1] != U'-' || !IsLetter(previous[n - 2]) ||
      !IsLetter(previous[n - 3]) || next.empty() || !IsLetter(next[0]) ||
      IsLower(next[0]) != IsLower(previous[n - 2]))
    return false;
  const size_t start = previous.rfind(U' ') == Line::npos ? 0 : previous.rfind(U' ') + 1;
  const size_t rest = std::min(next.find(U' '), next.size());
  return start + (n - 1 - start) + rest > static_cast<size_t>(kArticleColumns);
}

// Appends a wrapped line to the text before it: with a space, or without one where a word was
// cut in two (hyphenated at the end of a line, or cut because it is longer than a line).
void Join(Line& text, const Line& previous, std::u32string_view next) {
  if (previous.size() == static_cast<size_t>(kArticleColumns) &&
      previous.find(U' ') == Line::npos) {
    text += next;
    return;
  }
  if (Hyphenated(previous, next)) {
    text.pop_back();
    text += next;
    return;
  }
  text += U' ';
  text += next;
}

// Runs of spaces made one, trailing ones dropped; `marks` are moved with the characters.
std::u32string Squeeze(std::u32string_view s, std::vector<TextBlock::RowStart>& marks) {
  std::u32string out;
  std::vector<size_t> moved(s.size() + 1);
  for (size_t i = 0; i < s.size(); ++i) {
    moved[i] = out.size();
    const char32_t c = s[i];
    if (c == U' ' && (out.empty() || out.back() == U' ')) continue;
    out += c;
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  moved[s.size()] = out.size();
  for (TextBlock::RowStart& m : marks) m.at = std::min(moved[std::min(m.at, s.size())], out.size());
  return out;
}

class Reader {
 public:
  std::vector<TextBlock> Read(const std::vector<Line>& lines) {
    for (size_t from = 0; from < lines.size();) {
      if (lines[from].empty()) {
        ++from;
        continue;
      }
      size_t to = from;
      while (to < lines.size() && !lines[to].empty()) ++to;
      firstRow_ = static_cast<int>(from);
      Run(std::vector<Line>(lines.begin() + from, lines.begin() + to));
      from = to;
    }
    return std::move(blocks_);
  }

 private:
  // Code, tables and character drawings: many lines ending early with indented lines among
  // them, lines indented alike one after another, columns lined up, or drawing characters.
  static bool Kept(const std::vector<Line>& run) {
    int early = 0, alike = 0;
    bool indented = false;
    size_t hang = 0;  // of the list item the lines continue
    for (size_t i = 0; i < run.size(); ++i) {
      const Line& l = run[i];
      if (Aligned(l) || std::any_of(l.begin(), l.end(), IsDrawing)) return true;
      alike = Indent(l) > 0 && Indent(l) != hang && !ItemStart(l) && i > 0 &&
                      Indent(l) == Indent(run[i - 1])
                  ? alike + 1
                  : 0;
      if (alike == 2) return true;
      const bool starts = ItemStart(l) || Centred(l);
      if (ItemStart(l)) hang = Indent(l) + 2;
      if (i > 0 && !starts && Indent(l) > 0 && Indent(l) != hang) indented = true;
      if (i + 1 < run.size() && !ItemStart(run[i + 1]) && !Centred(run[i + 1]) &&
          EndedEarly(l, run[i + 1].substr(Indent(run[i + 1]))))
        ++early;
    }
    return early >= 2 && indented;
  }

  void Run(const std::vector<Line>& run) {
    if (Kept(run)) {
      TextBlock b{TextBlock::Kind::Preformatted, {}, 0, {}};
      for (const Line& l : run) {
        b.rows.push_back({{0, firstRow_ + static_cast<int>(b.lines.size())}});
        b.lines.push_back(authoring::EncodeUtf8(l));
      }
      blocks_.push_back(std::move(b));
      return;
    }
    // The run's dash lines are list items when one of them hangs, dialogue when one flows on
    // at the left edge or stands alone between blank lines.
    bool hangs = false, flows = false;
    for (size_t i = 0; i + 1 < run.size(); ++i) {
      if (!ItemStart(run[i])) continue;
      hangs = hangs || Indent(run[i + 1]) == Indent(run[i]) + 2;
      flows = flows || (Indent(run[i + 1]) == 0 && !ItemStart(run[i + 1]) &&
                        !EndedEarly(run[i], run[i + 1]));
    }
    const bool dialogue = !hangs && (flows || run.size() == 1);
    size_t hang = 0;  // of the list item being continued
    for (size_t i = 0; i < run.size(); ++i) {
      const Line& l = run[i];
      row_ = firstRow_ + static_cast<int>(i);
      const size_t indent = Indent(l);
      const std::u32string_view rest = std::u32string_view(l).substr(indent);
      const bool continues =
          i > 0 && open_ && (kind_ == TextBlock::Kind::ListItem ? indent == hang : indent == 0);
      if (IsRule(l)) {
        Start(TextBlock::Kind::Rule, rest, 0);
        End();
        hang = 0;
        continue;
      }
      if (Centred(l) && !(hang > 0 && indent == hang)) {
        if (open_ && kind_ == TextBlock::Kind::Heading) {
          // Headings are wrapped before they are centred.
          const Line previous = run[i - 1].substr(Indent(run[i - 1]));
          if (EndedEarly(previous, Line(rest))) {
            NextLine(rest);
          } else {
            Join(text_, previous, rest);
            marks_.push_back({text_.size() - rest.size(), row_});
          }
        } else {
          Start(TextBlock::Kind::Heading, rest, 0);
        }
        hang = 0;
        continue;
      }
      if (ItemStart(l)) {
        if (dialogue && rest[0] == U'-') {
          Start(TextBlock::Kind::Paragraph, rest, 0);
          hang = 0;
        } else {
          Start(TextBlock::Kind::ListItem, rest.substr(2), static_cast<char>(rest[0]));
          hang = indent + 2;
        }
        continue;
      }
      if (!continues || kind_ == TextBlock::Kind::Heading) {
        Start(TextBlock::Kind::Paragraph, rest, 0);
        hang = 0;
        continue;
      }
      const std::u32string_view words = std::u32string_view(l).substr(indent);
      if (EndedEarly(run[i - 1], Line(words))) {
        NextLine(words);
      } else {
        Join(text_, run[i - 1], words);
        marks_.push_back({text_.size() - words.size(), row_});
      }
    }
    End();
  }

  void Start(TextBlock::Kind kind, std::u32string_view text, char marker) {
    End();
    open_ = true;
    kind_ = kind;
    marker_ = marker;
    text_ = text;
    marks_ = {{0, row_}};
  }

  // The block goes on in a new line of its own, from the reader's line being read.
  void NextLine(std::u32string_view text) {
    lines_.push_back(Squeeze(text_, marks_));
    rows_.push_back(std::move(marks_));
    text_ = text;
    marks_ = {{0, row_}};
  }

  void End() {
    if (!open_) return;
    lines_.push_back(Squeeze(text_, marks_));
    rows_.push_back(std::move(marks_));
    TextBlock b{kind_, {}, marker_, std::move(rows_)};
    for (const std::u32string& l : lines_) b.lines.push_back(authoring::EncodeUtf8(l));
    blocks_.push_back(std::move(b));
    lines_.clear();
    rows_.clear();
    marks_.clear();
    open_ = false;
  }

  std::vector<TextBlock> blocks_;
  bool open_ = false;
  TextBlock::Kind kind_ = TextBlock::Kind::Paragraph;
  char marker_ = 0;
  std::u32string text_;                                 // the line of the block being read
  std::vector<std::u32string> lines_;                   // its lines before that
  std::vector<TextBlock::RowStart> marks_;              // where the reader's lines start in text_
  std::vector<std::vector<TextBlock::RowStart>> rows_;  // and in lines_
  int firstRow_ = 0;                                    // the reader's line the run starts on
  int row_ = 0;                                         // the reader's line being read
};

}  // namespace

std::vector<TextBlock> ArticleBlocks(std::span<const uint8_t> bytes, int& controlBytes) {
  controlBytes = 0;
  std::vector<Line> lines;
  for (size_t at = 0; at < bytes.size(); at += kArticleLineBytes) {
    const size_t width = std::min<size_t>(kArticleColumns, bytes.size() - at);
    Line l;
    for (size_t k = 0; k < width; ++k) {
      const uint8_t b = bytes[at + k];
      const bool control = b < 0x20 || b == 0x7F;
      controlBytes += control;
      l += control ? U' ' : authoring::FromCp852(b);
    }
    while (!l.empty() && (l.back() == U' ' || l.back() == 0xA0)) l.pop_back();
    lines.push_back(std::move(l));
  }
  return Reader().Read(lines);
}

}  // namespace export_
