/*
 * Runs lumo in a real window on a private X server and drives it from outside. Child starts and
 * reaps processes, and Xvfb and Desktop each hold one for their lifetime; RunCommand uses a
 * short-lived one for helper programs. Xvfb must be started first, because its display number goes
 * into the environment of lumo and of each xdotool call. Desktop::Start then finds the window id
 * that the later input, geometry and close calls depend on. Pictures come either from the X screen
 * or from lumo's own screenshot files.
 */
#if LUMO_HAVE_SDL
#include "desktop_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/support.h"

#if LUMO_HAVE_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

extern char** environ;

namespace desktop_test {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A missing or unreadable file gives an empty string, not an error; Xvfb::Start relies on this
// when it puts together its failure message.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Empty parts of PATH are skipped and so do not stand for the current folder. With PATH unset,
// /usr/bin and /bin are searched.
bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string d;
  while (std::getline(dirs, d, ':'))
    if (!d.empty() && access((fs::path(d) / program).c_str(), X_OK) == 0) return true;
  return false;
}

// --- processes -------------------------------------------------------------------------------

Child::~Child() { Kill(); }

// True means that the fork worked, not that the program runs: a failed setup shows up later as
// exit code 126 and a failed execve as 127. The program path is not looked up on PATH. The strings
// and pointer arrays are built before the fork, so the child has nothing left to allocate.
bool Child::Start(const std::vector<std::string>& argv, const Env& env, const fs::path& cwd,
                  const fs::path& out, const fs::path& err, int keepFd) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    if (!env.count(name)) envStrings.push_back(entry);
  }
  // An empty value removes the variable: the inherited one was dropped above and nothing takes its
  // place.
  for (const auto& [name, value] : env)
    if (!value.empty()) envStrings.push_back(name + "=" + value);
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The pointers are taken only once envStrings is complete, since another push_back could move
  // the strings and leave them dangling.
  for (auto& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // Ends with the test, whatever ends the test (a timeout's kill included): no X server or
    // reader is left behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Opened before the chdir, so relative log paths count from the test's folder and not from the
    // child's.
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // Closes what the child inherited, apart from keepFd. Otherwise it could hold the ends of
    // pipes open, and a reader waiting for end of file would never see it.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != keepFd) close(fd);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  pid_ = pid;
  status_.reset();
  return true;
}

// Also collects the exit status, which the system hands out once; status_ keeps it, and later
// calls return early without waiting on a pid that is already gone. Death by a signal is stored
// the shell's way, as 128 plus its number: SIGTERM gives 143.
bool Child::Running() {
  if (pid_ < 0 || status_) return false;
  int st = 0;
  pid_t r = waitpid(pid_, &st, WNOHANG);
  if (r == 0) return true;
  status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return false;
}

// Looks every 10 ms, and at least once even with a timeout of zero. Running out of time gives
// nullopt and leaves the process running, so the caller decides whether to kill it.
std::optional<int> Child::Wait(std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
  return status_;
}

// Does nothing for a process that was never started or has ended. The waitpid blocks until the
// kill has taken effect, so no zombie remains and the process no longer writes to its files.
void Child::Kill() {
  if (Running()) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    status_ = 128 + SIGKILL;
  }
}

Result RunCommand(const std::vector<std::string>& argv, const Env& env,
                  std::chrono::milliseconds timeout) {
  testing_support::TempDir scratch;
  Result r;
  std::vector<std::string> full = argv;
  // Child::Start uses execve, which does not search PATH, so a bare name is resolved here. One
  // that is not found stays as it is and normally ends as exit code 127.
  if (full[0].find('/') == std::string::npos) {  // look it up on PATH
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string d;
    while (std::getline(dirs, d, ':')) {
      fs::path candidate = fs::path(d) / argv[0];
      if (!d.empty() && access(candidate.c_str(), X_OK) == 0) {
        full[0] = candidate.string();
        break;
      }
    }
  }
  // Declared after scratch and so destroyed before it: the process is gone before the folder with
  // its output is removed.
  Child c;
  if (!c.Start(full, env, fs::current_path(), scratch / "out", scratch / "err")) return r;
  std::optional<int> code = c.Wait(timeout);
  if (!code) c.Kill();
  // A timeout is reported as -1, together with whatever the program had written by then.
  r.code = code.value_or(-1);
  r.out = ReadText(scratch / "out");
  r.err = ReadText(scratch / "err");
  return r;
}

// --- the X server ----------------------------------------------------------------------------

Xvfb::~Xvfb() {
  // SIGTERM comes first so that the server can remove its lock file and socket; it is killed only
  // if that takes more than five seconds.
  if (server_.Running()) {
    kill(server_.pid(), SIGTERM);
    if (!server_.Wait(5s)) server_.Kill();
  }
}

// Success is nullopt, and a string is the reason for failure, so a test on the result reads the
// other way round from a bool.
std::optional<std::string> Xvfb::Start(int width, int height) {
  if (!OnPath("Xvfb")) return "Xvfb is not installed (Debian package xvfb)";
  if (!OnPath("xdotool")) return "xdotool is not installed (Debian package xdotool)";
  int fds[2];
  if (pipe(fds) != 0) return "no pipe for Xvfb";
  std::string xvfb;
  for (const char* d : {"/usr/bin/Xvfb", "/usr/local/bin/Xvfb"})
    if (access(d, X_OK) == 0) xvfb = d;
  if (xvfb.empty()) xvfb = "/usr/bin/Xvfb";
  // -displayfd: the server picks a free display itself and says which.
  std::vector<std::string> argv = {
      xvfb,        "-displayfd", std::to_string(fds[1]),
      "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
      "-nolisten", "tcp",        "-noreset"};
  // The write end of the pipe is passed as keepFd, or the child would close it before the server
  // could report its display. Without -noreset the server would start afresh whenever its last
  // client left, and each xdotool call is a client that comes and goes.
  bool started =
      server_.Start(argv, {}, scratch_, scratch_ / "xvfb.out", scratch_ / "xvfb.err", fds[1]);
  // With the parent's copy closed, the server holds the last write end: if it dies, read returns 0
  // and the loop below stops at once instead of waiting out the 15 seconds.
  close(fds[1]);
  if (!started) {
    close(fds[0]);
    return "Xvfb could not be started";
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  auto end = std::chrono::steady_clock::now() + 15s;
  // The number may arrive in pieces, so only the newline marks it as complete; a pipe that has
  // given \"1\" may still deliver \"02\\n\".
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
    if (poll(&p, 1, 100) > 0) {
      char buf[16];
      ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      number.append(buf, static_cast<size_t>(n));
    }
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    std::string err = ReadText(scratch_ / "xvfb.err");
    return "Xvfb did not start: " +
           (err.empty() ? std::string("no display number") : err.substr(0, 300));
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  return std::nullopt;
}

// --- lumo in its window ----------------------------------------------------------------------

Desktop::~Desktop() {
  if (lumo_.Running()) {
    kill(lumo_.pid(), SIGTERM);
    if (!lumo_.Wait(5s)) lumo_.Kill();
  }
}

// Runs xdotool as a new process on the private display and waits for it, so calls take effect in
// the order they are made.
Result Desktop::Xdo(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return RunCommand(args, {{"DISPLAY", x_.display()}}, 15s);
}

// On false, why holds the reason. The window must have been found before any method that uses
// window_ is called.
bool Desktop::Start(const fs::path& dir, const std::vector<std::string>& args, std::string& why,
                    const Env& extra) {
  fs::create_directories(screenshots());
  // The pointer waits in the screen's far corner, away from the window wherever it goes, so
  // that the machine's mouse stays where the driver starts it until a test moves it.
  Xdo({"mousemove", "10000", "10000"});  // clamped to the corner (16-bit protocol field)
  std::vector<std::string> argv = {testing_support::ToolPath("lumo").string(), dir.string(),
                                   "--screenshots", screenshots().string()};
  argv.insert(argv.end(), args.begin(), args.end());
  // The empty values unset WAYLAND_DISPLAY and SDL_VIDEODRIVER, so a desktop session around the
  // test cannot draw lumo's window away from the private server. The dummy audio driver needs no
  // sound device.
  Env env = {{"DISPLAY", x_.display()},
             {"WAYLAND_DISPLAY", ""},
             {"SDL_VIDEODRIVER", ""},
             {"SDL_AUDIODRIVER", "dummy"},
             // Session logs in the scratch folder: the next Desktop there resumes from them.
             {"XDG_STATE_HOME", (scratch_ / "state").string()}};
  // Applied last, so a test can override any of the defaults above, or unset one with an empty
  // value.
  for (const auto& [name, value] : extra) env[name] = value;
  if (!lumo_.Start(argv, env, dir, scratch_ / "lumo.out", scratch_ / "lumo.err")) {
    why = "lumo could not be started";
    return false;
  }
  auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    // The title is "lumo - " and the folder.
    Result r = Xdo({"search", "--onlyvisible", "--name", "^lumo( - |$)"});
    if (r.code == 0 && !r.out.empty()) {
      // The search prints one id per line; the first is kept. The focus is set explicitly because
      // the keys sent later go to whichever window has it, and no window manager is started here
      // to give it.
      window_ = r.out.substr(0, r.out.find('\n'));
      Xdo({"windowfocus", "--sync", window_});
      return true;
    }
    if (!lumo_.Running()) {
      why = "lumo ended before its window was seen: " + Stderr();
      return false;
    }
    std::this_thread::sleep_for(50ms);
  }
  why = "no window named lumo appeared";
  return false;
}

host::sdl::Size Desktop::WindowSize() {
  const host::sdl::Rect r = WindowRect();
  return {r.w, r.h};
}

// Reads lines such as WIDTH=640; the number added to the pointer is the length of the prefix, 6 in
// this case. Lines with other keys are passed over.
host::sdl::Rect Desktop::WindowRect() {
  Result r = Xdo({"getwindowgeometry", "--shell", window_});
  host::sdl::Rect rect;
  std::stringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("X=", 0) == 0) rect.x = std::atoi(line.c_str() + 2);
    if (line.rfind("Y=", 0) == 0) rect.y = std::atoi(line.c_str() + 2);
    if (line.rfind("WIDTH=", 0) == 0) rect.w = std::atoi(line.c_str() + 6);
    if (line.rfind("HEIGHT=", 0) == 0) rect.h = std::atoi(line.c_str() + 7);
  }
  return rect;
}

// Captures the root window, so it shows what the X server displays, where Screenshot shows what
// lumo itself saves. The png24: prefix fixes the format at 24-bit colour, whatever the picture
// contains.
std::optional<util::PngImage> Desktop::ScreenImage() {
  const fs::path file = scratch_ / "screen.png";
  Result r = RunCommand({"import", "-window", "root", "png24:" + file.string()},
                        {{"DISPLAY", x_.display()}}, 15s);
  if (r.code != 0 || !fs::exists(file)) return std::nullopt;
  return util::ReadPng(file);
}

bool Desktop::Resize(int w, int h) {
  // At the screen's corner, so that all of it is on the screen and the pointer can reach it.
  Xdo({"windowmove", "--sync", window_, "0", "0"});
  Xdo({"windowsize", "--sync", window_, std::to_string(w), std::to_string(h)});
  // The size is read back, since a request to resize need not be granted exactly.
  return WindowSize() == host::sdl::Size{w, h};
}

std::string Desktop::Title() {
  std::string name = Xdo({"getwindowname", window_}).out;
  return name.substr(0, name.find('\n'));
}

void Desktop::Key(const std::string& name) { Xdo({"key", name}); }
void Desktop::KeyDown(const std::string& name) { Xdo({"keydown", name}); }
void Desktop::KeyUp(const std::string& name) { Xdo({"keyup", name}); }

void Desktop::MouseToWindow(int wx, int wy) {
  Xdo({"mousemove", "--sync", "--window", window_, std::to_string(wx), std::to_string(wy)});
}

// Takes a position in lumo's own picture. The window's size is asked for on each call, so the same
// x and y hit the same spot of the picture after a Resize.
void Desktop::MouseToScreen(int x, int y) {
  host::sdl::Size s = WindowSize();
  host::sdl::Rect r = host::sdl::PlacePicture(s.w, s.h);
  MouseToWindow(ScreenToWindowX(r, x), ScreenToWindowY(r, y));
}

// Clicks wherever the pointer is, so one of the mouse moves has to come first.
void Desktop::Click(int button) { Xdo({"click", std::to_string(button)}); }

// The file name is predicted, not reported: with shots_ at 6, this press must produce
// lumo-0007.png. An F12 sent through Key would put the two counts out of step.
std::optional<util::PngImage> Desktop::Screenshot() {
  char name[32];
  std::snprintf(name, sizeof name, "lumo-%04d.png", ++shots_);
  fs::path file = screenshots() / name;
  Xdo({"key", "F12"});
  // The file appears whole (written beside and renamed), so its presence means it is done.
  auto end = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(file)) {
    if (std::chrono::steady_clock::now() >= end || !lumo_.Running()) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
  try {
    return util::ReadPng(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Tries at least once, and each try saves a new screenshot. The deadline is checked only between
// tries, and one Screenshot may itself wait up to 10 seconds. On failure last holds the final
// attempt, which is empty if no picture could be had.
bool Desktop::WaitForFrame(const util::PngImage& expected, std::chrono::milliseconds timeout,
                           std::optional<util::PngImage>& last) {
  auto end = std::chrono::steady_clock::now() + timeout;
  do {
    last = Screenshot();
    if (last && SamePicture(*last, expected)) return true;
    if (!lumo_.Running()) return false;
    std::this_thread::sleep_for(150ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// Sends the message a window manager sends when the close button is pressed, so lumo can shut down
// in its own way. True means that the event was sent, not that lumo has ended; without X11 support
// the answer is false.
bool Desktop::RequestClose() {
#if LUMO_HAVE_X11
  Display* d = XOpenDisplay(x_.display().c_str());
  if (!d) return false;
  // xdotool prints window ids in decimal, hence base 10.
  Window w = static_cast<Window>(std::strtoul(window_.c_str(), nullptr, 10));
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the server delivers the event to the client that created the window,
  // which is lumo.
  Status ok = XSendEvent(d, w, False, NoEventMask, &e);
  XFlush(d);
  XCloseDisplay(d);
  return ok != 0;
#else
  return false;
#endif
}

bool SamePicture(const util::PngImage& a, const util::PngImage& b) {
  if (a.width != b.width || a.height != b.height) return false;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x)
      if (a.At(x, y) != b.At(x, y)) return false;
  return true;
}

// A result of -1 means that the sizes differ and nothing was compared, which keeps it apart from 0
// for equal pictures. Each unequal pixel adds 1, however small the difference in colour.
long DifferentPixels(const util::PngImage& a, const util::PngImage& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long n = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) n += a.At(x, y) != b.At(x, y);
  return n;
}

}  // namespace desktop_test
#endif
