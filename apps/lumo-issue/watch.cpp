#include "watch.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "util/folder_state.h"
#include "util/text.h"

void BuildWatching(const std::filesystem::path& folder, const std::filesystem::path& output,
                   const std::function<int()>& build) {
  const std::string shown = util::EscapeControlBytes(folder.string());
  // What the build writes is no change to build again for: the issue file, or a runnable
  // folder's three files.
  std::vector<std::filesystem::path> written{output};
  const std::string o = output.string();
  std::error_code ec;
  if ((!o.empty() && o.back() == '/') || std::filesystem::is_directory(output, ec))
    for (const char* name : {"lumo.prg", "happy.mod", "lumo.cfg"}) written.push_back(output / name);
  for (;;) {
    // Taken before the build, so that a save during it builds again.
    const util::FolderState before = util::ReadFolderState(folder, true, written);
    if (build() != 0)
      std::fprintf(stderr, "lumo-issue: %s stays as it was\n",
                   util::EscapeControlBytes(output.string()).c_str());
    std::printf("lumo-issue: watching %s for changes (Ctrl-C ends)\n", shown.c_str());
    std::fflush(stdout);
    while (util::ReadFolderState(folder, true, written) == before)
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}
