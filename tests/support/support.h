#pragma once
// Shared helpers for the tests: temporary folders, files, running the project's programs.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Every file and folder under `dir`, relative, sorted; links as links.
std::vector<std::string> Tree(const std::filesystem::path& dir);
// Bytes below 20h other than line ends and tabs: what a hostile name could put on a terminal.
bool HasControlBytes(const std::string& s);

struct CommandResult {
  int exitCode = -1;
  std::string out;  // standard output, byte for byte
  std::string err;  // standard error
};
// Runs a program of build/bin (e.g. "lumo-headless") with arguments, in folder `cwd`.
CommandResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                      const std::filesystem::path& cwd = std::filesystem::current_path());
std::filesystem::path ToolPath(const std::string& tool);
// The sample issue the build makes (lumo.prg, lumo.cfg, happy.mod).
std::filesystem::path SampleIssueDir();

}  // namespace testing_support
