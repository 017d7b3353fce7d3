// lumo: the reader in a desktop window.
#include <CLI/CLI.hpp>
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
  std::string dir = ".";
  sdlhost::SdlOptions options;
  int scale = 0;
  std::string filter = "sharp";
  bool noMouse = false;
  std::string screenshots = ".";
  app.add_option("DIR", dir, "the issue's folder: holds lumo.prg and lumo.cfg (default: here)");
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
