#pragma once
#include <filesystem>
#include <functional>

// Runs `build` now and again whenever a file it read (or looked for and did not find) changes,
// until the process is ended. A failed build keeps the last good output, since a build writes
// nothing when it fails. `folder` is the manifest's, as said to the user.
[[noreturn]] void BuildWatching(const std::filesystem::path& folder,
                                const std::filesystem::path& output,
                                const std::function<int()>& build);
