// lumo-issue preview: an article's pages as the reader shows them, without an issue. The article
// goes into a new issue (the built-in font and placeholder pictures) as its first article, and
// the reader itself, on the headless host, opens it and turns its pages; every spread is a
// snapshot. So the pages are the reader's own: its font, its layout, its page frame.
#include "preview.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "authoring/article_text.h"
#include "authoring/demo_issue.h"
#include "authoring/manifest.h"
#include "authoring/new_issue.h"
#include "commands.h"
#include "host/headless/headless_host.h"
#include "startup/entry.h"
#include "util/atomic_file.h"
#include "util/input_file.h"
#include "util/text.h"

namespace fs = std::filesystem;

namespace {

// The first article of a new issue, which the menu's bar starts on.
constexpr const char* kFirstArticle = "texts/wstep.txt";

// A folder of our own under the system's temporary folder, removed at the end.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "lumo-preview-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary folder for the preview");
    path_ = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

}  // namespace

int Preview(const std::string& article, const std::string& outDir) {
  const std::vector<uint8_t> source =
      util::ReadRegularFile(article, uint64_t{1} << 20, "an article's text");
  std::vector<std::string> warnings;
  const std::vector<uint8_t> bytes = authoring::ArticleFromText(
      std::string_view(reinterpret_cast<const char*>(source.data()), source.size()), article,
      &warnings);
  for (const std::string& w : warnings) Say("warning: " + w);

  Scratch scratch;
  for (const authoring::ExtractedFile& f : authoring::NewIssueFiles()) {
    fs::create_directories((scratch.path() / f.name).parent_path());
    util::WriteFileAtomic(scratch.path() / f.name, f.bytes);
  }
  util::WriteFileAtomic(scratch.path() / kFirstArticle, source);
  const fs::path reader = scratch.path() / "reader";
  fs::create_directory(reader);
  authoring::Manifest m = authoring::ReadManifest(scratch.path() / authoring::kManifestName);
  util::WriteFileAtomic(reader / "lumo.prg", authoring::BuildFromManifest(m));
  authoring::WriteConfig(reader, false, 0);

  // Page p of the article is on the left of spread p; the last spread has the last page on
  // its right.
  const size_t pageCount = bytes.size() / 680;
  const size_t spreads = pageCount == 0 ? 1 : pageCount;
  std::string script = "wait\nkey enter\nwait\n";
  std::vector<std::string> names;
  for (size_t s = 0; s < spreads; ++s) {
    char name[64];
    std::snprintf(name, sizeof name, "pages-%02u-%02u.png", static_cast<unsigned>(s + 1),
                  static_cast<unsigned>(s + 2));
    names.push_back(name);
    if (s > 0) script += "key right\nwait\n";
    script += std::string("snap ") + name + "\n";
  }
  script += "key esc\nwait\nkey esc\n";

  host::headless::Options options;
  options.dir = reader;
  options.script = host::headless::ParseScript(script);
  options.snapshots = outDir;
  options.snapshotsGiven = true;
  options.mouseDriver = false;  // no pointer over the pages
  options.strict = true;
  fs::create_directories(outDir);
  host::headless::HeadlessHost host(std::move(options), stdout, stderr);
  host.Prepare();
  const int status = host.Run(lumo::RunReader);
  if (status != 0) {
    Say("the reader did not show the pages (status " + std::to_string(status) + ")");
    return kProblem;
  }
  std::printf("%s: %zu lines on %zu page%s; %zu spread%s in %s:\n",
              util::EscapeControlBytes(article).c_str(), (bytes.size() + 39) / 40, pageCount + 1,
              pageCount == 0 ? "" : "s", spreads, spreads == 1 ? "" : "s",
              util::EscapeControlBytes(outDir).c_str());
  for (const std::string& n : names) std::printf("  %s\n", n.c_str());
  return kOk;
}
