/*
 * Runs a build callback in an endless loop: take a snapshot of the folder, build, then poll until
 * a fresh snapshot differs from the one taken beforehand.
 */
#include "watch.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "util/folder_state.h"
#include "util/text.h"

void BuildWatching(const std::filesystem::path& folder, const std::filesystem::path& output,
                   const std::function<int()>& build) {
  const std::string shown = util::EscapeControlBytes(folder.string());
  for (;;) {
    // Taken before the build, so that a save during it builds again.
    const util::FolderState before = util::ReadFolderState(folder, true, {output});
    if (build() != 0)
      std::fprintf(stderr, "lumo-issue: %s stays as it was\n",
                   util::EscapeControlBytes(output.string()).c_str());
    std::printf("lumo-issue: watching %s for changes (Ctrl-C ends)\n", shown.c_str());
    // Without the flush, a redirected stdout could hold the line back while the loop below waits.
    std::fflush(stdout);
    while (util::ReadFolderState(folder, true, {output}) == before)
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}
