#pragma once
#include <filesystem>
#include <functional>

// Runs `build` now and again whenever a file under `folder` changes (the output and the
// temporaries of atomic writes left out), until the process is ended. A failed build keeps the
// last good output, since a build writes nothing when it fails.
[[noreturn]] void BuildWatching(const std::filesystem::path& folder,
                                const std::filesystem::path& output,
                                const std::function<int()>& build);
