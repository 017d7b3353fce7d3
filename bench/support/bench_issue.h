#pragma once
// What the benchmarks run on: the sample issue when it has been built, otherwise the
// demonstration issue made in code (with the sample's module, so that music costs what it
// will). Also the article they read and the keys that open it from the menu.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pc/host.h"
#include "pc/machine.h"

namespace bench {

// A host that shows nothing, feeds nothing and keeps nothing: lumo-headless without its
// outputs. With `sound`, it asks for the music to be rendered (as --audio and the desktop do).
class QuietHost : public pc::Host {
 public:
  explicit QuietHost(bool sound = false) : sound_(sound) {}
  void Present(const pc::Frame&) override {}
  uint64_t Service(pc::Machine&, uint64_t, bool) override { return UINT64_MAX; }
  void Stdout(const uint8_t*, size_t) override {}
  void Note(const std::string&) override {}
  bool WantsAudio() const override { return sound_; }

 private:
  bool sound_;
};

class BenchIssue {
 public:
  // The sample issue from $LUMO_BENCH_ISSUE, this build's sample-issue/ or the source tree's
  // build/sample-issue/, the first that holds lumo.prg; otherwise a demonstration issue written
  // into a temporary folder, removed again by the destructor.
  BenchIssue();
  ~BenchIssue();
  BenchIssue(const BenchIssue&) = delete;
  BenchIssue& operator=(const BenchIssue&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  bool sample() const { return sample_; }
  std::string label() const { return sample_ ? "sample" : "demo"; }
  // The bytes of entry `name` of lumo.prg (any case), or nothing.
  std::vector<uint8_t> Entry(const std::string& name) const;

 private:
  std::filesystem::path dir_;
  bool sample_ = false;
  bool owned_ = false;
};

// The menu item (1..118) whose article has the most pages, and that count.
struct Article {
  uint16_t item = 0;
  int pages = 0;
};
Article LongestArticle(const std::filesystem::path& dir);
// Every item that opens an article, in the index's order.
std::vector<Article> Articles(const std::filesystem::path& dir);

// Key names (as the headless script takes them) that take the menu from where it starts to
// `item` and open it.
std::vector<std::string> KeysToOpen(uint16_t item);

}  // namespace bench
