/*
 * Turns the text of an input script into a list of commands, all or nothing: the first bad line
 * throws a ScriptError with its number, and no Script is returned. ParseScript cuts the text into
 * rows and words, and ParseLine fills one Command from each row that has words. Key names pass
 * through LookUpKey, which gives the bytes for both press and release. The words are views into
 * the caller's text, so whatever a Command keeps is copied or converted.
 */
#include "host/headless/script.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "pc/scan_codes.h"

namespace host::headless {
namespace {

using namespace pc::scan_code;

// `name` must be in lower case, because LookUpKey lowers the word it is asked for before
// comparing.
struct NamedKey {
  std::string_view name;
  uint8_t code;
  bool grey;  // sent with an E0 prefix, as the keys outside the numeric pad are
};

constexpr std::array kNamedKeys{
    NamedKey{"esc", kEsc, false},      NamedKey{"backspace", kBackspace, false},
    NamedKey{"tab", kTab, false},      NamedKey{"enter", kEnter, false},
    NamedKey{"space", kSpace, false},  NamedKey{"f11", kF11, false},
    NamedKey{"f12", kF12, false},      NamedKey{"home", kHome, true},
    NamedKey{"up", kUp, true},         NamedKey{"pgup", kPageUp, true},
    NamedKey{"left", kLeft, true},     NamedKey{"right", kRight, true},
    NamedKey{"end", kEnd, true},       NamedKey{"down", kDown, true},
    NamedKey{"pgdn", kPageDown, true}, NamedKey{"ins", kInsert, true},
    NamedKey{"del", kDelete, true},
};

// Letters by their place on the keyboard's three rows.
constexpr std::array<std::string_view, 3> kLetterRows{"qwertyuiop", "asdfghjkl", "zxcvbnm"};
// Scan codes run on without a gap along each row, so a letter's code is its row's first code plus
// its index: 'e', at index 2 after Q (10h), gives 12h.
constexpr std::array<uint8_t, 3> kLetterRowStart{kQ, kA, kZ};

// Needs a lower-case name that is not empty, as LookUpKey passes it: `name[0]` is read unchecked.
std::optional<uint8_t> PlainKeyCode(std::string_view name) {
  if (name.size() == 1) {
    char c = name[0];
    if (c >= '1' && c <= '9') return static_cast<uint8_t>(k1 + (c - '1'));
    // '0' sits after '9' on the keyboard; the sum above would give k1 - 1, the code of Esc.
    if (c == '0') return k0;
    for (size_t row = 0; row < kLetterRows.size(); ++row) {
      size_t at = kLetterRows[row].find(c);
      if (at != std::string_view::npos) return static_cast<uint8_t>(kLetterRowStart[row] + at);
    }
    return std::nullopt;
  }
  if (name[0] == 'f') {  // f11 and f12 are in the table
    int n = 0;
    auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The number must fill the rest of the name, so "f1x" is refused, and so is "f01" by its
    // leading zero. `name[1]` exists because names of one character have returned above.
    if (ec == std::errc() && end == name.data() + name.size() && name[1] != '0' && n >= 1 &&
        n <= 10) {
      return static_cast<uint8_t>(kF1 + n - 1);
    }
  }
  return std::nullopt;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    // Blanks at the end of the line leave `start` equal to `i`; without the test they would add an
    // empty word.
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Takes decimal digits only: a sign, trailing characters or a value beyond 64 bits gives nothing.
std::optional<uint64_t> ParseCount(std::string_view word) {
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return v;
}

uint8_t ParseButton(std::string_view word, int line, std::string_view op) {
  std::string w = Lower(word);
  if (w == "left") return 1;
  if (w == "right") return 2;
  throw ScriptError(
      line, std::string(op) + ": '" + std::string(word) + "' is not a button (left or right)");
}

void ParsePosition(std::string_view xs, std::string_view ys, int line, Command& c) {
  auto x = ParseCount(xs), y = ParseCount(ys);
  // The bounds are tested on the 64-bit values, before they are narrowed to int; 4294967296 could
  // otherwise turn into 0.
  if (!x || !y || *x >= kScreenWidth || *y >= kScreenHeight) {
    throw ScriptError(line, "'" + std::string(xs) + " " + std::string(ys) +
                                "' is not a place on the 640x350 screen (X 0-639, Y 0-349)");
  }
  c.move = true;
  c.x = static_cast<int>(*x);
  c.y = static_cast<int>(*y);
}

Command ParseLine(const std::vector<std::string_view>& w, int line) {
  Command c;
  c.line = line;
  std::string op = Lower(w[0]);
  size_t args = w.size() - 1;
  // Called before any argument is read, since `w[1]` to `w[3]` exist only when the count is right.
  auto need = [&](bool ok, const char* usage) {
    if (!ok) throw ScriptError(line, std::string("usage: ") + usage);
  };
  if (op == "frames") {
    c.op = Op::Frames;
    need(args == 1, "frames N");
    auto n = ParseCount(w[1]);
    if (!n || *n > kMaxFrames) {
      throw ScriptError(line, "frames: '" + std::string(w[1]) + "' is not a count of frames (0-" +
                                  std::to_string(kMaxFrames) + ")");
    }
    c.count = *n;
  } else if (op == "wait") {
    c.op = Op::Wait;
    need(args == 0, "wait");
  } else if (op == "key" || op == "keydown" || op == "keyup") {
    c.op = op == "key" ? Op::Key : (op == "keydown" ? Op::KeyDown : Op::KeyUp);
    need(args == 1, (op + " NAME|0xHH").c_str());
    auto codes = LookUpKey(w[1]);
    if (!codes) throw ScriptError(line, op + ": unknown key '" + std::string(w[1]) + "'");
    c.key = *codes;
  } else if (op == "mouse") {
    c.op = Op::Mouse;
    need(args == 2, "mouse X Y");
    ParsePosition(w[1], w[2], line, c);
  } else if (op == "press" || op == "release") {
    c.op = op == "press" ? Op::Press : Op::Release;
    need(args == 1, (op + " left|right").c_str());
    c.button = ParseButton(w[1], line, op);
  } else if (op == "click") {
    c.op = Op::Click;
    need(args == 1 || args == 3, "click left|right [X Y]");
    c.button = ParseButton(w[1], line, op);
    // Without a position `c.move` stays false, which tells a plain click from one at (0, 0).
    if (args == 3) ParsePosition(w[2], w[3], line, c);
  } else if (op == "snap") {
    c.op = Op::Snap;
    need(args == 1, "snap FILE.png");
    if (!IsSnapshotName(w[1])) {
      throw ScriptError(
          line, "snap: '" + std::string(w[1]) + "' is not a plain file name ending in .png");
    }
    c.file = std::string(w[1]);
  } else if (op == "close") {
    c.op = Op::Close;
    need(args == 0, "close");
  } else {
    throw ScriptError(line, "unknown command '" + std::string(w[0]) + "'");
  }
  return c;
}

}  // namespace

std::optional<KeyCodes> LookUpKey(std::string_view name) {
  if (name.empty()) return std::nullopt;
  std::string n = Lower(name);
  if (n.size() > 2 && n[0] == '0' && n[1] == 'x') {
    unsigned v = 0;
    auto [end, ec] = std::from_chars(n.data() + 2, n.data() + n.size(), v, 16);
    // From 80h up the break bit is already set, so press and release would be the same byte. 0x1c
    // gives 1Ch and 9Ch.
    if (ec != std::errc() || end != n.data() + n.size() || v < 0x01 || v >= kBreakBit) {
      return std::nullopt;
    }
    auto code = static_cast<uint8_t>(v);
    return KeyCodes{{code}, {static_cast<uint8_t>(code | kBreakBit)}};
  }
  for (const NamedKey& k : kNamedKeys) {
    if (k.name == n) {
      uint8_t brk = k.code | kBreakBit;
      // The prefix goes before the break code too: "up" is E0 48 when pressed and E0 C8 when
      // released.
      if (k.grey) return KeyCodes{{kExtendedPrefix, k.code}, {kExtendedPrefix, brk}};
      return KeyCodes{{k.code}, {brk}};
    }
  }
  if (auto code = PlainKeyCode(n))
    return KeyCodes{{*code}, {static_cast<uint8_t>(*code | kBreakBit)}};
  return std::nullopt;
}

// With separators refused, the name joined to the snapshots folder stays directly in it. ".png"
// alone is too short.
bool IsSnapshotName(std::string_view name) {
  if (name.size() <= 4 || Lower(name.substr(name.size() - 4)) != ".png") return false;
  // Where char is signed, bytes from 80h up, as in UTF-8 names, would compare as negative and be
  // refused without the cast.
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20;
  });
}

bool Script::UsesMouse() const { return FirstMouseCommand() != nullptr; }

bool Script::Snaps() const {
  return std::any_of(commands.begin(), commands.end(),
                     [](const Command& c) { return c.op == Op::Snap; });
}

// The pointer goes into `commands` and holds only until that vector changes.
const Command* Script::FirstMouseCommand() const {
  for (const Command& c : commands) {
    if (c.UsesMouse()) return &c;
  }
  return nullptr;
}

Script ParseScript(std::string_view text) {
  Script script;
  int line = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the numbers in messages match the script file.
    ++line;
    size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    // A '#' cuts the row even inside a word: "snap a#b.png" is read as "snap a" and refused.
    row = row.substr(0, row.find('#'));
    auto words = Words(row);
    if (words.empty()) continue;
    // Tested after the skip above, so comments and blank lines may still follow 'close'.
    if (!script.commands.empty() && script.commands.back().op == Op::Close) {
      throw ScriptError(line, "nothing can follow 'close' (line " +
                                  std::to_string(script.commands.back().line) +
                                  "): the program ends there");
    }
    script.commands.push_back(ParseLine(words, line));
  }
  return script;
}

}  // namespace host::headless
