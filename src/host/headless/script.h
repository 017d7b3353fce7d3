#pragma once
// The input script of lumo-headless: one command a line, checked completely before a run.
//
//   frames N             let N frames of virtual time pass
//   wait                 until the program waits for input with nothing pending (at most 60 s)
//   key NAME|0xHH        press, and release 50 ms later
//   keydown NAME|0xHH    press only          keyup NAME|0xHH   release only
//   mouse X Y            move to (X, Y) on the 640x350 screen
//   press left|right     release left|right
//   click left|right [X Y]   (move,) press, and release 50 ms later
//   snap FILE.png        write the last presented frame into the snapshots folder
//   close                close the window: the program ends in order (the last command)
//
// `#` starts a comment; blank lines are ignored. The mouse driver holds only its latest state, so
// after a mouse command the next command waits for the program's next call of the host. Key names:
// esc enter space tab backspace, a-z, 0-9, f1-f12, and the grey keys up down left right home end
// pgup pgdn ins del, which send the E0-prefixed codes. 0xHH is a make code of scan code set 1
// (01h-7Fh); its break is HH|80h.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace host::headless {

// The bytes a keyboard sends for one key, scan code set 1.
struct KeyCodes {
  std::vector<uint8_t> make;
  std::vector<uint8_t> brk;
};
// The codes of a key name or a 0xHH make code, or nothing when it names no key.
std::optional<KeyCodes> LookUpKey(std::string_view name);

enum class Op { Frames, Wait, Key, KeyDown, KeyUp, Mouse, Press, Release, Click, Snap, Close };

struct Command {
  Op op = Op::Wait;
  int line = 0;        // in the script file, from 1
  uint64_t count = 0;  // frames
  KeyCodes key;        // key, keydown, keyup
  uint8_t button = 0;  // press, release, click: bit 0 left, bit 1 right (as Machine::SetMouse)
  bool move = false;   // mouse, and click with a position
  int x = 0, y = 0;
  std::string file;  // snap

  bool UsesMouse() const {
    return op == Op::Mouse || op == Op::Press || op == Op::Release || op == Op::Click;
  }
};

// A line the parser cannot take; what() reads "line N: ...".
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

struct Script {
  std::vector<Command> commands;

  bool UsesMouse() const;
  bool Snaps() const;
  // The first command that needs the mouse driver, or nullptr.
  const Command* FirstMouseCommand() const;
};

inline constexpr int kScreenWidth = 640;  // the mouse's screen
inline constexpr int kScreenHeight = 350;
inline constexpr uint64_t kMaxFrames = 1'000'000'000;

// Parses a whole script; throws ScriptError at the first line it cannot take.
Script ParseScript(std::string_view text);
// Whether `name` may be a snapshot: a plain file name ending in ".png".
bool IsSnapshotName(std::string_view name);

}  // namespace host::headless
