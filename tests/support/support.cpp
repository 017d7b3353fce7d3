/*
 * Gives tests scratch folders, whole-file input and output, sorted folder listings and a way to
 * run the built programs. RunTool sends a child's output to files in its own TempDir and reads
 * them back once the child has ended, so large output cannot block on a full pipe. ReadBytes
 * throws when a file cannot be opened, while Slurp then yields an empty string.
 */
#include "support/support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testing_support {
namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("lumo-test-" + std::to_string(rd()));
    // False means the folder already exists, so another random number is tried instead of sharing
    // it.
    if (fs::create_directory(p)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot make a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const fs::path& path, const std::string& text) {
  WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(f), {}};
}

std::vector<std::string> Tree(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    out.push_back(fs::relative(e.path(), dir).generic_string() +
                  (e.is_symlink() ? " -> link" : ""));
  // Directory iteration has no set order; sorting makes listings comparable.
  std::sort(out.begin(), out.end());
  return out;
}

bool HasControlBytes(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, byte C3h would be -61 and pass for a control byte; as unsigned it is
    // 195.
    auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && u != '\n' && u != '\t') || u == 0x7F;
  });
}

fs::path SampleIssueDir() { return fs::path(LUMO_BIN_DIR).parent_path() / "sample-issue"; }

fs::path ToolPath(const std::string& tool) { return fs::path(LUMO_BIN_DIR) / tool; }

namespace {
std::string Slurp(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
}  // namespace

CommandResult RunTool(const std::string& tool, const std::vector<std::string>& args,
                      const fs::path& cwd) {
  TempDir io;
  fs::path outPath = io / "out", errPath = io / "err";
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // The child leaves through _exit, which runs no destructors, so it does not delete the folder
    // the parent still reads.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    FILE* o = freopen(outPath.c_str(), "wb", stdout);
    FILE* e = freopen(errPath.c_str(), "wb", stderr);
    if (!o || !e) _exit(127);
    std::string exe = ToolPath(tool).string();
    std::vector<char*> argv{exe.data()};
    std::vector<std::string> copy = args;
    // The pointers lead into copy and exe, which must stay unchanged until execv.
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  CommandResult r;
  // Exit code 3 stays 3; death by signal 9 gives 137.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = Slurp(outPath);
  r.err = Slurp(errPath);
  return r;
}

}  // namespace testing_support
