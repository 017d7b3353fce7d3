#include "watch.h"

#include <cstdio>

#include "util/file_watcher.h"
#include "util/input_file.h"
#include "util/text.h"

void BuildWatching(const std::filesystem::path& folder, const std::filesystem::path& output,
                   const std::function<int()>& build) {
  const std::string shown = util::EscapeControlBytes(folder.string());
  util::FileWatcher watcher;
  for (;;) {
    // Every file the build reads or looks for, as it was then: a save during the build is a
    // change once the watch begins.
    util::InputLog inputs;
    if (build() != 0)
      std::fprintf(stderr, "lumo-issue: %s stays as it was\n",
                   util::EscapeControlBytes(output.string()).c_str());
    watcher.Clear();
    for (const util::InputLog::Read& r : inputs.Reads()) watcher.Watch(r.path, r.stamp);
    for (const util::InputLog::Read& r : inputs.Folders()) watcher.WatchFolder(r.path, r.stamp);
    std::printf("lumo-issue: watching %s for changes (Ctrl-C ends)\n", shown.c_str());
    std::fflush(stdout);
    watcher.Wait();
  }
}
