// lumo: the reader in a desktop window.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/cli.h"
#include "host/sdl/sdl_host.h"
#include "pc/machine.h"
#include "session/session.h"
#include "session/store.h"
#include "startup/entry.h"
#include "util/file_watcher.h"

namespace {

// Without an X or Wayland server there is nothing to show a window on. A console display needs
// SDL_VIDEODRIVER to be named, so that a server never finds its console taken over.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as not set.
    if (v && *v) return true;
  }
  return false;
}

// Printed as laid out here, line breaks included. The exit codes it names must be kept in step
// with the returns of main and NoDisplay.
constexpr const char* kFooter = R"(
Reading:
  Up, Down             move the highlight in the contents (and turn its pages at the ends)
  Left, Right          turn the pages
  Enter, left click    open the article under the highlight, or the line clicked
  left click on the left or right edge of the screen   turn a page
  Esc, right button    back to the contents; Esc in the contents ends the reader
Window:
  Alt+Enter, F11       fullscreen on and off
  F12                  screenshot (PNG) into the --screenshots folder
  Ctrl+F12             start or stop a recording, lumo-YYYYMMDD-HHMMSS.mp4 in the same folder
                       (H.264 and AAC, the frames at the machine's rate with the music); the
                       title says "recording" meanwhile, and closing the window ends the file

Sessions: each window keeps the log of its inputs in $XDG_STATE_HOME/lumo/sessions (by default
~/.local/state/lumo/sessions). After a session that did not end by Esc in the contents (the
window closed, the process killed), the next start on the same folder goes on where it was
left; --fresh starts at the titles. A log of other issue files (a rebuild) is followed by its
last position instead, as --watch does after every change.

Exit status: the reader's own exit code (0 when it ends in order, also when it stops on a
missing lumo.cfg or lumo.prg; 203 when its memory runs out); 2 bad arguments, a folder that is
not there, or no display to open a window on.
)";

// Whether `dir` holds `file`, whatever the case of its name (DOS names have none).
bool Holds(const std::filesystem::path& dir, std::string_view file) {
  std::error_code ec;
  // With `ec` given, a folder that cannot be opened makes an empty range, so the answer is false
  // and not an exception.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only the entry's name is lowered, so callers must pass `file` in lower case: LUMO.PRG on
    // disk matches "lumo.prg".
    if (name == file) return true;
  }
  return false;
}
bool HoldsIssue(const std::filesystem::path& dir) { return Holds(dir, "lumo.prg"); }

// The desktop icon, where the installation or the build put it beside this program.
std::filesystem::path IconBeside(const std::filesystem::path& bin) {
  for (const char* relative :
       {"../share/icons/hicolor/48x48/apps/lumo.png", "../icons/lumo-48.png"}) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(bin / relative, ec)) return bin / relative;
  }
  // An empty path means that neither place holds an icon.
  return {};
}

// The folder's name, as the window's title shows it.
std::string IssueName(const std::filesystem::path& dir) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::weakly_canonical(dir, ec);
  // Resolving the path first gives "." a real name: started in /data/issue7, the title shows
  // "issue7". The root has no filename even then, so the next line falls back to the path as
  // given.
  const std::string name = (ec ? dir : full).filename().string();
  return name.empty() ? dir.string() : name;
}

// The folder to read when none is given: the current one when it holds an issue, else the sample
// issue installed beside this program (share/lumo/sample-issue), or the one of its build tree.
std::filesystem::path DefaultIssue(const std::filesystem::path& bin) {
  if (HoldsIssue(".")) return ".";
  if (!bin.empty()) {
    for (const char* relative : {"../share/lumo/sample-issue", "../sample-issue"}) {
      // Normalised because main prints the path: /usr/bin/../share/lumo/sample-issue becomes
      // /usr/share/lumo/sample-issue.
      const std::filesystem::path sample = (bin / relative).lexically_normal();
      if (HoldsIssue(sample)) return sample;
    }
  }
  // No issue was found anywhere. The current folder is returned all the same, and main names the
  // missing file after the run.
  return ".";
}

int NoDisplay(const std::string& why) {
  return cli::Fail(
      "lumo",
      "no display to open a window on (" + why + "); lumo-headless runs the reader without one",
      cli::kUsage);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumo: reads an issue of the magazine in a window"};
  cli::SetUp(app, "lumo");
  app.footer(kFooter);
  std::string dir;
  host::sdl::SdlOptions options;
  int scale = 0;
  std::string filter = "sharp";
  bool noMouse = false;
  std::string screenshots = ".";
  app.add_option("DIR", dir,
                 "the issue's folder: holds lumo.prg and lumo.cfg (default: the current folder "
                 "when it holds lumo.prg, else the installed sample issue)");
  app.add_flag("--fullscreen", options.fullscreen,
               "start in fullscreen (Alt+Enter or F11 toggle it)");
  app.add_option("--scale", scale,
                 "initial window size as a multiple of 640x480, 1 to 8 (default, and at most: "
                 "what fits on the screen)")
      ->check(cli::Number(1, 8, true));
  app.add_option("--filter", filter, "scaling: sharp (default), nearest or linear")
      ->check(CLI::IsMember({"sharp", "nearest", "linear"}));
  app.add_flag("--no-mouse", noMouse, "run the machine without a mouse driver");
  app.add_flag("--mute", options.mute, "open no sound device");
  app.add_option("--screenshots", screenshots,
                 "folder for F12 screenshots and Ctrl+F12 recordings (default: here)");
  bool fresh = false;
  app.add_flag("--fresh", fresh,
               "start at the title screens, not where the last session on DIR was left");
  std::string openAt;
  auto* openOption =
      app.add_option("--open", openAt,
                     "open at spread SPREAD (default 1) of the article on line ITEM (1-118) of "
                     "the contents")
          ->type_name("ITEM[:SPREAD]");
  bool watch = false;
  app.add_flag("--watch", watch,
               "start the reader again whenever lumo.prg, lumo.cfg or happy.mod in DIR changes, "
               "also after its message: beside an editor and lumo-issue build --watch");
  if (std::optional<int> code = cli::Parse(app, argc, argv)) return *code;
  std::error_code binError;
  const std::filesystem::path bin =
      std::filesystem::read_symlink("/proc/self/exe", binError).parent_path();

  if (dir.empty()) {
    dir = DefaultIssue(bin).string();
    cli::PrintError("lumo", "reading the issue in " + dir);
  }
  if (std::optional<std::string> why = cli::NotAFolder(dir))
    return cli::Fail("lumo", dir + ": " + *why, cli::kUsage);
  std::optional<session::Position> openPosition;
  if (openOption->count() > 0) {
    openPosition = session::ParseOpen(openAt);
    if (!openPosition)
      return cli::Fail("lumo",
                       "--open takes ITEM or ITEM:SPREAD, the item 1 to 118, the spread from 1 "
                       "(lumo --help lists the options)",
                       cli::kUsage);
  }
  if (scale > 0) options.scale = scale;
  options.filter = *host::sdl::ParseFilter(filter);
  options.mouseDriver = !noMouse;
  options.screenshots = screenshots;
  options.title = "lumo - " + IssueName(dir);
  options.icon = IconBeside(bin);

  if (!DisplayNamed()) return NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
  // The files the reader opens, in any case of their names; nothing else in the folder.
  util::FileWatcher watcher;
  auto watchIssue = [&] {
    watcher.Clear();
    for (const char* name : {"lumo.prg", "lumo.cfg", "happy.mod"}) watcher.WatchName(dir, name);
  };
  if (watch) options.stopWhen = [&] { return watcher.Changed(); };
  // The session: its log, and what is played before the window's input (the last session where
  // it was left, a position asked for).
  std::unique_ptr<session::SessionPlayer> player;
  options.feed = [&](pc::Machine& m, uint64_t now, bool idle, bool& playing) {
    const uint64_t next = player->Service(m, now, idle, playing);
    for (const std::string& note : player->TakeNotes()) cli::PrintError("lumo", note);
    return next;
  };
  options.onEarlyWake = [&](uint64_t at) { player->Wake(at); };
  session::LogClaim claim(session::SessionsFolder(), dir);
  const std::filesystem::path logPath = claim.path();
  host::sdl::SdlHost host(options);
  std::string error;
  if (!host.Open(error)) return NoDisplay(error);

  pc::MachineConfig config;
  config.dir = dir;
  config.mouseDriver = options.mouseDriver;
  pc::ProgramEnd end;
  std::optional<session::Position> carried = openPosition;  // where the next run goes first
  bool resume = !fresh && !openPosition;
  for (;;) {
    if (watch) watchIssue();
    player = std::make_unique<session::SessionPlayer>();
    std::optional<session::Log> last;
    std::error_code ec;
    if (resume && !logPath.empty() && std::filesystem::exists(logPath, ec)) {
      try {
        last = session::ReadLog(logPath);
      } catch (const session::LogError& e) {
        cli::PrintError("lumo", std::string("the last session's log cannot be used (") + e.what() +
                                    "); starting afresh");
        std::filesystem::remove(logPath, ec);  // the new session's log takes its place
      }
    }
    resume = false;
    if (last) {
      player->Replay(*last, dir);
      for (const std::string& note : player->TakeNotes()) cli::PrintError("lumo", note);
    } else if (carried) {
      player->Open(*carried);
    }
    carried.reset();
    if (!logPath.empty()) {
      // A log replayed as it is goes on; any other starts afresh.
      const bool goesOn =
          last && player->Playing() && last->header.files == session::HashIssue(dir);
      player->Record(goesOn
                         ? std::make_unique<session::LogWriter>(logPath, last->validBytes)
                         : std::make_unique<session::LogWriter>(logPath, session::NewHeader(dir)),
                     !goesOn);
    }
    // Checked as this run starts, said when it ends: the program's own message comes first.
    const bool noConfig = !Holds(dir, "lumo.cfg"), noIssue = !HoldsIssue(dir);
    pc::Machine machine(host, config);
    end = lumo::RunReader(machine);
    if (watch && end.reason == pc::EndReason::Stopped) {
      // The issue changed: the next run goes to where the reader was, not by the old inputs.
      const session::Position at = session::ReadPosition(machine);
      if (at.where != session::Position::Where::Titles) carried = at;
      player->Finish();
      cli::PrintError("lumo", dir + " changed; reading it again");
      continue;
    }
    // The program's own end needs no resuming; a closed window does.
    if (end.reason == pc::EndReason::Exit)
      player->Retire();
    else
      player->Finish();
    for (const std::string& note : player->TakeNotes()) cli::PrintError("lumo", note);
    if (noConfig)
      cli::PrintError("lumo", dir + " has no lumo.cfg, the reader's settings; lumo-setup " + dir +
                                  " writes one");
    else if (noIssue)
      cli::PrintError("lumo", dir +
                                  " has no lumo.prg, the issue file; lumo-issue build makes one "
                                  "from an issue's sources");
    // A message left on the text screen stays in the window until it is answered, or, when
    // watching, until the issue changes (put back whole, say).
    if (end.reason == pc::EndReason::Exit && machine.PresentLastScreen() && host.HoldPicture()) {
      cli::PrintError("lumo", dir + " changed; reading it again");
      continue;
    }
    break;
  }
  return end.code;
}
