#pragma once
// Running the desktop reader for real: a private X server (Xvfb), `lumo` in a window on it,
// driven with xdotool, its F12 screenshots read back; and the lumo-headless run of the same
// input to compare with.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/sdl/placement.h"
#include "util/png.h"

namespace desktop_test {

using Env = std::map<std::string, std::string>;  // value "" removes the variable

// A child process with its standard output and error in files.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts `argv` (argv[0] a path) in `cwd` with the test's environment changed by `env`.
  bool Start(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& cwd,
             const std::filesystem::path& out, const std::filesystem::path& err, int keepFd = -1);
  bool Running();
  // The exit status (or 128 + signal), or nothing when it has not ended within `timeout`.
  std::optional<int> Wait(std::chrono::milliseconds timeout);
  void Kill();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct Result {
  int code = -1;
  std::string out, err;
};
// Runs a command to its end (at most `timeout`) and returns what it printed.
Result RunCommand(const std::vector<std::string>& argv, const Env& env = {},
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));

std::string ReadText(const std::filesystem::path& path);
bool OnPath(const std::string& program);

// A private X server. Start() gives the reason it could not start, for a skip.
class Xvfb {
 public:
  explicit Xvfb(const std::filesystem::path& scratch) : scratch_(scratch) {}
  ~Xvfb();
  std::optional<std::string> Start(int width = 1024, int height = 768);
  const std::string& display() const { return display_; }

 private:
  std::filesystem::path scratch_;
  Child server_;
  std::string display_;
};

// lumo running on an Xvfb display.
class Desktop {
 public:
  Desktop(const Xvfb& x, const std::filesystem::path& scratch) : x_(x), scratch_(scratch) {}
  ~Desktop();

  // Starts lumo on `dir` and waits for its window. False (with the reason) when no window came.
  bool Start(const std::filesystem::path& dir, const std::vector<std::string>& args,
             std::string& why, const Env& env = {});
  // Where the window is on the screen, and its size.
  host::sdl::Rect WindowRect();
  // The whole X screen as it shows now (what a user sees, the window manager's part included).
  std::optional<util::PngImage> ScreenImage();
  const std::string& window() const { return window_; }
  std::string Title();
  host::sdl::Size WindowSize();
  bool Resize(int w, int h);

  // xdotool input into the window: key names as xdotool knows them ("Down", "Return").
  void Key(const std::string& name);
  void KeyDown(const std::string& name);
  void KeyUp(const std::string& name);
  // Moves the pointer to the window place that shows screen pixel (x, y) of 640x350.
  void MouseToScreen(int x, int y);
  void MouseToWindow(int wx, int wy);
  void Click(int button);  // 1 left, 3 right

  // Presses F12 and reads the screenshot it writes; nothing if none appears.
  std::optional<util::PngImage> Screenshot();
  // Presses F12 until the screenshot equals `expected` or `timeout` passes; the last
  // screenshot in `last`.
  bool WaitForFrame(const util::PngImage& expected, std::chrono::milliseconds timeout,
                    std::optional<util::PngImage>& last);

  // Asks the window manager's way for the window to close (WM_DELETE_WINDOW).
  bool RequestClose();
  std::optional<int> Wait(std::chrono::milliseconds timeout) { return lumo_.Wait(timeout); }
  std::string Stdout() const { return ReadText(scratch_ / "lumo.out"); }
  std::string Stderr() const { return ReadText(scratch_ / "lumo.err"); }
  std::filesystem::path screenshots() const { return scratch_ / "shots"; }

 private:
  Result Xdo(std::vector<std::string> args);

  const Xvfb& x_;
  std::filesystem::path scratch_;
  Child lumo_;
  std::string window_;
  int shots_ = 0;
};

// The window place that shows screen pixel (sx, sy), for a picture placed at `r`.
inline int ScreenToWindowX(const host::sdl::Rect& r, int sx) {
  return r.x + static_cast<int>((2L * sx + 1) * r.w / (2 * host::sdl::kScreenWidth));
}
inline int ScreenToWindowY(const host::sdl::Rect& r, int sy) {
  return r.y + static_cast<int>((2L * sy + 1) * r.h / (2 * host::sdl::kScreenHeight));
}

bool SamePicture(const util::PngImage& a, const util::PngImage& b);
// How many pixels differ, for messages.
long DifferentPixels(const util::PngImage& a, const util::PngImage& b);

}  // namespace desktop_test
