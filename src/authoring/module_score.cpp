// The score format of the module writer.
//
// A score is plain text, one statement a line. A '#' at the start of a word starts a comment
// that runs to the end of the line ("C#2" is a note, "# bass" a comment). Blank lines are
// ignored. Numbers are decimal unless said otherwise.
//
//   title happy                 the module's title, up to 20 printable ASCII characters
//   tempo 125                   32..255; a tick lasts 2.5 / tempo seconds (default 125)
//   speed 6                     1..31 ticks a row (default 6)
//
//   instrument 1 lead wave=square duty=25 volume=40 attack=5 decay=300 sustain=40
//       Instrument number 1..31, a name (one word, up to 22 characters), then settings:
//         wave=square|saw|triangle|sine|noise   the waveform (default square)
//         volume=0..64     default volume (64)
//         duty=1..99       square only: percent of a cycle spent high (50)
//         octave=-2..2     moves the instrument's pitch by whole octaves (0)
//         attack=MS        0..2000 ms from silence to full level (0)
//         decay=MS         0..5000 ms from full level down to the sustain level (200)
//         sustain=0..100   percent of full level held while the note lasts; 0 makes a
//                          one-shot sound that dies away after the decay (0)
//         sweep=-48..48    semitones the pitch glides over attack and decay; one-shots only,
//                          e.g. a kick drum is a sine with sweep=-24 (0)
//       Times are at the instrument's home pitch, C-2; the module format plays higher notes
//       faster, so their envelopes are shorter. With octave=0, C-2 sounds as middle C.
//
//   pattern 0
//   C-2 01 ... | ... .. ... | C-1 02 047 | E-3 04 C20
//   .
//       Pattern number 0..63, then its rows, one a line, up to the next statement. A row has
//       up to four cells, one for each channel, separated by '|'. A cell holds up to three fields:
//         note        C-1 .. B-3 (sharps as C#2), or ... for none
//         instrument  1..31 (written 01), or .. for none
//         effect      three hex digits, the ProTracker effect and its parameter (C20: volume
//                     20h, 047: arpeggio, 4xy: vibrato, Axy: volume slide, ECx: note cut ...),
//                     or ... for none
//       Fields and cells at the end may be left out ("C-2 01" is a row with a note on the
//       first channel only); a cell may be empty. A line holding only '.' is an empty row. A
//       pattern has 1..64 rows; one of fewer than 64 rows ends early with a pattern break. The
//       effects Bxx, Dxx, Fxx, E6x and EEx are refused: the order list and the tempo and speed
//       lines alone decide the song's flow and its length.
//
//   order 0 1 0 2
//       Patterns in playing order (may be split over several order lines, 1..128 entries in
//       all). Every pattern that is defined must be played. At the end the song starts over.
//
// The writer puts the speed and tempo into the first row of the first pattern played, so two
// effect fields of that row must be free; a shorter pattern needs a free effect field in its
// last row for the break.

#include <cctype>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "authoring/module_writer.h"

namespace authoring {
namespace {

[[noreturn]] void Fail(int line, const std::string& message) {
  throw std::runtime_error("line " + std::to_string(line) + ": " + message);
}

std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

// The line without its comment.
std::string_view StripComment(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(s[i - 1])))) {
      return s.substr(0, i);
    }
  }
  return s;
}

int Number(const std::string& word, int lo, int hi, int line, const std::string& what) {
  int value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ec != std::errc() || ptr != end) Fail(line, what + " must be a number, not \"" + word + "\"");
  if (value < lo || value > hi) {
    Fail(line,
         what + " must be " + std::to_string(lo) + ".." + std::to_string(hi) + ", not " + word);
  }
  return value;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int ParseNote(const std::string& w, int line) {
  if (w == "..." || w == "---") return 0;
  static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(w.empty() ? ' ' : w[0])));
  if (w.size() != 3 || letter < 'A' || letter > 'G' || (w[1] != '-' && w[1] != '#') || w[2] < '1' ||
      w[2] > '3') {
    Fail(line, "\"" + w + "\" is not a note (C-1 .. B-3, C#2, or ...)");
  }
  int semitone = kSemitone[letter - 'A'] + (w[1] == '#' ? 1 : 0);
  if (semitone == 12 || (w[1] == '#' && (letter == 'E'))) {
    Fail(line, "\"" + w + "\" is not a note (there is no " + w.substr(0, 2) + ")");
  }
  return NotePeriod(w[2] - '0', semitone);
}

Cell ParseCell(std::string_view text, int line) {
  Cell cell;
  std::vector<std::string> f = Words(text);
  if (f.size() > 3) Fail(line, "a cell holds at most a note, an instrument and an effect");
  if (f.size() > 0) cell.period = ParseNote(f[0], line);
  if (f.size() > 1 && f[1] != "..") cell.instrument = Number(f[1], 1, 31, line, "the instrument");
  if (f.size() > 2 && f[2] != "...") {
    const std::string& e = f[2];
    int d0 = e.size() == 3 ? HexDigit(e[0]) : -1;
    int d1 = e.size() == 3 ? HexDigit(e[1]) : -1;
    int d2 = e.size() == 3 ? HexDigit(e[2]) : -1;
    if (d0 < 0 || d1 < 0 || d2 < 0) Fail(line, "\"" + e + "\" is not an effect (three hex digits)");
    cell.effect = d0;
    cell.param = d1 * 16 + d2;
    if (d0 == 0xB || d0 == 0xD || d0 == 0xF || (d0 == 0xE && (d1 == 6 || d1 == 0xE))) {
      Fail(line, "effect " + e +
                     " is not allowed: the order list and the tempo and speed lines set the song's "
                     "flow");
    }
    cell.hasEffect = cell.effect != 0 || cell.param != 0;
  }
  return cell;
}

Row ParseRow(std::string_view text, int line) {
  Row row;
  std::vector<std::string> words = Words(text);
  if (words.size() == 1 && words[0] == ".") return row;
  size_t start = 0;
  for (int ch = 0; ch < 4 && start <= text.size(); ++ch) {
    size_t bar = text.find('|', start);
    if (ch == 3 && bar != std::string_view::npos) Fail(line, "a row has only four cells");
    size_t end = bar == std::string_view::npos ? text.size() : bar;
    row[ch] = ParseCell(text.substr(start, end - start), line);
    start = end + 1;
  }
  return row;
}

void ParseInstrument(Score& score, const std::vector<std::string>& w, int line) {
  if (w.size() < 3) Fail(line, "instrument needs a number and a name");
  int number = Number(w[1], 1, 31, line, "the instrument number");
  if (score.instrumentDefined[number - 1]) Fail(line, "instrument " + w[1] + " is defined twice");
  Instrument ins;
  ins.line = line;
  ins.name = w[2];
  if (ins.name.size() > 22) Fail(line, "an instrument name has at most 22 characters");
  for (size_t i = 3; i < w.size(); ++i) {
    size_t eq = w[i].find('=');
    if (eq == std::string::npos) Fail(line, "\"" + w[i] + "\" is not a setting (key=value)");
    std::string key = w[i].substr(0, eq), value = w[i].substr(eq + 1);
    if (key == "wave") {
      if (value == "square")
        ins.wave = Wave::Square;
      else if (value == "saw")
        ins.wave = Wave::Saw;
      else if (value == "triangle")
        ins.wave = Wave::Triangle;
      else if (value == "sine")
        ins.wave = Wave::Sine;
      else if (value == "noise")
        ins.wave = Wave::Noise;
      else
        Fail(line, "unknown wave \"" + value + "\" (square, saw, triangle, sine, noise)");
    } else if (key == "volume") {
      ins.volume = Number(value, 0, 64, line, "volume");
    } else if (key == "duty") {
      ins.duty = Number(value, 1, 99, line, "duty");
    } else if (key == "octave") {
      ins.octave = Number(value, -2, 2, line, "octave");
    } else if (key == "attack") {
      ins.attackMs = Number(value, 0, 2000, line, "attack");
    } else if (key == "decay") {
      ins.decayMs = Number(value, 0, 5000, line, "decay");
    } else if (key == "sustain") {
      ins.sustain = Number(value, 0, 100, line, "sustain");
    } else if (key == "sweep") {
      ins.sweep = Number(value, -48, 48, line, "sweep");
    } else {
      Fail(line, "unknown setting \"" + key + "\"");
    }
  }
  if (ins.sweep != 0 && ins.sustain != 0) Fail(line, "sweep is for one-shot sounds (sustain=0)");
  if (ins.sustain == 0 && ins.attackMs + ins.decayMs == 0) {
    Fail(line, "a one-shot sound needs an attack or a decay");
  }
  score.instruments[number - 1] = ins;
  score.instrumentDefined[number - 1] = true;
}

}  // namespace

Score ParseScore(const std::string& text) {
  Score score;
  bool tempoSet = false, speedSet = false, titleSet = false;
  int currentPattern = -1;
  int lineNo = 0;
  std::vector<int> orderLines;  // the line of each order entry
  std::istringstream in(text);
  std::string raw;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string_view body = StripComment(raw);
    std::vector<std::string> w = Words(body);
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "title") {
      if (titleSet) Fail(lineNo, "title is given twice");
      titleSet = true;
      size_t at = body.find("title") + 5;
      std::string t(body.substr(at));
      t.erase(0, t.find_first_not_of(" \t"));
      t.erase(t.find_last_not_of(" \t") + 1);
      if (t.size() > 20) Fail(lineNo, "a title has at most 20 characters");
      for (char c : t) {
        if (c < 0x20 || c > 0x7E) Fail(lineNo, "a title is printable ASCII");
      }
      score.title = t;
      currentPattern = -1;
    } else if (key == "tempo" || key == "speed") {
      if (w.size() != 2) Fail(lineNo, key + " takes one number");
      bool& set = key == "tempo" ? tempoSet : speedSet;
      if (set) Fail(lineNo, key + " is given twice");
      set = true;
      if (key == "tempo")
        score.tempo = Number(w[1], 32, 255, lineNo, "tempo");
      else
        score.speed = Number(w[1], 1, 31, lineNo, "speed");
      currentPattern = -1;
    } else if (key == "instrument") {
      ParseInstrument(score, w, lineNo);
      currentPattern = -1;
    } else if (key == "pattern") {
      if (w.size() != 2) Fail(lineNo, "pattern takes one number");
      int n = Number(w[1], 0, 63, lineNo, "the pattern number");
      if (static_cast<int>(score.patterns.size()) <= n) score.patterns.resize(n + 1);
      if (score.patterns[n].defined) Fail(lineNo, "pattern " + w[1] + " is defined twice");
      score.patterns[n].defined = true;
      score.patterns[n].line = lineNo;
      currentPattern = n;
    } else if (key == "order") {
      for (size_t i = 1; i < w.size(); ++i) {
        score.order.push_back(Number(w[i], 0, 63, lineNo, "a pattern number"));
        orderLines.push_back(lineNo);
        if (score.order.size() > 128) Fail(lineNo, "the order list has at most 128 entries");
      }
      currentPattern = -1;
    } else if (currentPattern >= 0) {
      Pattern& p = score.patterns[currentPattern];
      if (p.rows.size() == 64) Fail(lineNo, "a pattern has at most 64 rows");
      Row row = ParseRow(body, lineNo);
      for (const Cell& c : row) {
        if (c.instrument && !score.instrumentDefined[c.instrument - 1]) {
          Fail(lineNo, "instrument " + std::to_string(c.instrument) + " is not defined");
        }
      }
      p.rows.push_back(row);
      p.rowLines.push_back(lineNo);
    } else {
      Fail(lineNo, "unknown statement \"" + key + "\"");
    }
  }
  if (score.order.empty()) Fail(lineNo + 1, "the score has no order list");
  for (size_t i = 0; i < score.order.size(); ++i) {
    int n = score.order[i];
    if (n >= static_cast<int>(score.patterns.size()) || !score.patterns[n].defined) {
      Fail(orderLines[i],
           "the order list plays pattern " + std::to_string(n) + ", which is not defined");
    }
  }
  for (size_t n = 0; n < score.patterns.size(); ++n) {
    const Pattern& p = score.patterns[n];
    if (!p.defined) continue;
    if (p.rows.empty()) Fail(p.line, "pattern " + std::to_string(n) + " has no rows");
    bool played = false;
    for (int o : score.order) played = played || o == static_cast<int>(n);
    if (!played) Fail(p.line, "pattern " + std::to_string(n) + " is never played");
  }
  return score;
}

double PlayingSeconds(const Score& score) {
  size_t rows = 0;
  for (int n : score.order) rows += score.patterns[n].rows.size();
  return static_cast<double>(rows) * score.speed * 2.5 / score.tempo;
}

}  // namespace authoring
