// lumo: the reader in a desktop window.
#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "frame/entry.h"
#include "host/sdl/sdl_host.h"
#include "pc/machine.h"

namespace {

// Without an X or Wayland server there is nothing to show a window on. A console display needs
// SDL_VIDEODRIVER to be named, so that a server never finds its console taken over.
bool DisplayNamed() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

// Whether `dir` holds the issue file, whatever the case of its name (DOS names have none).
bool HoldsIssue(const std::filesystem::path& dir) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "lumo.prg") return true;
  }
  return false;
}

// The folder to read when none is given: the current one when it holds an issue, else the sample
// issue installed beside this program (share/lumo/sample-issue), or the one of its build tree.
std::filesystem::path DefaultIssue() {
  if (HoldsIssue(".")) return ".";
  std::error_code ec;
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  if (!ec) {
    for (const char* relative : {"../share/lumo/sample-issue", "../sample-issue"}) {
      const std::filesystem::path sample = (bin / relative).lexically_normal();
      if (HoldsIssue(sample)) return sample;
    }
  }
  return ".";
}

int NoDisplay(const std::string& why) {
  std::fprintf(
      stderr,
      "lumo: no display to open a window on (%s); lumo-headless runs the reader without one\n",
      why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"lumo: reads an issue of the magazine in a window"};
  app.set_version_flag("--version", "lumo " LUMO_VERSION);
  std::string dir;
  sdlhost::SdlOptions options;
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
                 "initial window size as a multiple of 640x480 (default: what fits)")
      ->check(CLI::PositiveNumber);
  app.add_option("--filter", filter, "scaling: sharp (default), nearest or linear")
      ->check(CLI::IsMember({"sharp", "nearest", "linear"}));
  app.add_flag("--no-mouse", noMouse, "run the machine without a mouse driver");
  app.add_flag("--mute", options.mute, "open no sound device");
  app.add_option("--screenshots", screenshots, "folder for F12 screenshots (default: here)");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }

  if (dir.empty()) {
    dir = DefaultIssue().string();
    std::fprintf(stderr, "lumo: reading the issue in %s\n", dir.c_str());
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "lumo: %s is not a folder\n", dir.c_str());
    return 2;
  }
  if (scale > 0) options.scale = scale;
  options.filter = *sdlhost::ParseFilter(filter);
  options.mouseDriver = !noMouse;
  options.screenshots = screenshots;

  if (!DisplayNamed()) return NoDisplay("neither DISPLAY nor WAYLAND_DISPLAY is set");
  sdlhost::SdlHost host(options);
  std::string error;
  if (!host.Open(error)) return NoDisplay(error);

  pc::MachineConfig config;
  config.dir = dir;
  config.mouseDriver = options.mouseDriver;
  pc::Machine machine(host, config);
  pc::ProgramEnd end = lumo::RunReader(machine);
  return end.code;
}
