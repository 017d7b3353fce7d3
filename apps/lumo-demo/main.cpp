// lumo-demo DIR: writes a small demonstration issue made in code (lumo.prg and lumo.cfg).
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "authoring/demo_issue.h"

// Makes DIR if it is missing and has WriteDemoIssue fill it; wrong usage exits with 2, a standard
// exception with 1.
int main(int argc, char** argv) {
  if (argc == 2 && !std::strcmp(argv[1], "--version")) {
    std::printf("lumo-demo %s\n", LUMO_VERSION);
    return 0;
  }
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    std::fprintf(argc < 2 ? stderr : stdout,
                 "usage: lumo-demo DIR [--no-music]\n"
                 "Writes a small demonstration issue (lumo.prg, lumo.cfg) into DIR.\n");
    return argc < 2 ? 2 : 0;
  }
  // The flag counts only straight after DIR; any other word there leaves the music on.
  bool music = !(argc > 2 && !std::strcmp(argv[2], "--no-music"));
  try {
    std::filesystem::create_directories(argv[1]);
    authoring::WriteDemoIssue(argv[1], music);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-demo: %s\n", e.what());
    return 1;
  }
  return 0;
}
