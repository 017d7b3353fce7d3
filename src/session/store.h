#pragma once
// Where a desktop session's log lives: $XDG_STATE_HOME/lumo/sessions (by default
// ~/.local/state/lumo/sessions), one log per issue folder and window.
#include <filesystem>

namespace session {

// The folder, made if missing (owner only); empty when there is no such place.
std::filesystem::path SessionsFolder();

// The log of this window on the issue in `issueDir`: named by a hash of the folder's full path.
// The first window takes "<hash>-1.log", and holds a lock beside it for as long as the claim
// lives; a second window on the same issue finds it locked and takes "-2", and so on, so that
// each keeps its own log. path() is empty when none could be had.
class LogClaim {
 public:
  LogClaim(const std::filesystem::path& folder, const std::filesystem::path& issueDir);
  ~LogClaim();
  LogClaim(const LogClaim&) = delete;
  LogClaim& operator=(const LogClaim&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
};

}  // namespace session
