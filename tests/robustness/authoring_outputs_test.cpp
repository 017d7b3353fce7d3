// extract, export and new as a careless or hostile user runs them: an output never replaces an
// input or another output, a refusal leaves every file as it was, a failure or a kill leaves the
// old folder, none, or one that says it is incomplete, and nothing is removed that the tools did
// not make.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "authoring/demo_issue.h"
#include "authoring/issue_writer.h"
#include "support/support.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing_support::ReadBytes;
using testing_support::RunTool;
using testing_support::TempDir;
using testing_support::ToolPath;
using testing_support::WriteBytes;

constexpr int kSkip = 77;  // a row's script: what it needs (a mount, strace) is not here

// Every file below `dir` with its bytes (a folder as "/", a link as "-> target").
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
  // The map is sorted by relative path, so two snapshots compare equal whatever order the file
  // system lists its entries in. Names, contents and link targets count; times and permissions do
  // not.
  std::map<std::string, Bytes> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    // This test has to come first: is_directory follows links, so a link to a folder would
    // otherwise be recorded as a folder. The iterator does not descend through such links by
    // default, so the target text is what stands for them here.
    if (e.is_symlink()) {
      const std::string to = "-> " + fs::read_symlink(e.path()).string();
      files[name] = Bytes(to.begin(), to.end());
    } else if (e.is_directory()) {
      // The slash keeps a folder apart from a file of the same name, and recording the folder
      // itself makes an added or removed empty one show up as a difference.
      files[name + "/"] = {};
    } else {
      files[name] = ReadBytes(e.path());
    }
  }
  return files;
}

// Parts of what a command prints.
struct Says {
  // Left implicit so that a row can give one bare literal for `says`. With the list constructor
  // alone, a literal would need two user-defined conversions, to std::string and then to Says, and
  // the row would not compile.
  Says(const char* part) : parts{part} {}
  Says(std::initializer_list<std::string> all) : parts(all) {}
  std::vector<std::string> parts;
};

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(AuthoringOutputs, RefusalsChangeNothingAndFailuresLeaveOldOrNewOrIncomplete) {
  // The issue extracted in src/, with an entry of its own, and another: the plain demo.
  const std::vector<authoring::IssueEntry> other = authoring::DemoIssueEntries();
  // The two issues differ by extra.dat alone. A forced extraction of other.prg over src/ therefore
  // has exactly one stale file to deal with, and the rows look for that name.
  std::vector<authoring::IssueEntry> demo = other;
  demo.push_back({"extra.dat", {1, 2, 3}, std::nullopt});
  // An issue whose index names articles it does not hold: nothing to make a book of.
  std::vector<authoring::IssueEntry> noArticles;
  for (const authoring::IssueEntry& e : demo) {
    std::string name = e.name;
    // Lowercasing makes the suffix test below independent of the case of the entry names. The
    // lambda takes unsigned char because std::tolower is undefined for negative char values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (!name.ends_with(".txt")) noArticles.push_back(e);
  }

  const std::string tool = ToolPath("lumo-issue").string();
  // Scripts run by sh in a folder holding demo.prg, other.prg, none.prg and src/, demo.prg
  // extracted; "lumo-issue" in them is the tool.
  struct Row {
    std::string what;
    // Runs after src/ has been extracted and must exit with 0. What it makes belongs to the state
    // that `run` is measured against.
    std::string setup;  // before the folder is looked at
    std::string run;
    int exit;
    Says says;       // in what it prints
    // False only means that the folder is not compared; it does not require a change.
    bool unchanged;  // every file as before `run`
    // Rows that leave this out get an empty function, which the loop tests for before calling.
    std::function<void(const fs::path&)> check = nullptr;
  } rows[] = {
      {"extract --force over a folder with a file system mounted inside",
       "",
       "command -v unshare >/dev/null || exit 77\n"
       "unshare -Urm sh -c 'mkdir src/mnt && mount -t tmpfs none src/mnt || exit 77\n"
       "  echo mine > src/mnt/f\n"
       "  lumo-issue extract other.prg src --force; e=$?; cat src/mnt/f; exit $e'",
       2,
       {"src/mnt is another file system mounted inside src", "mine"},
       false,
       [](const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "src/extra.dat")); }},

      {"export --text into extracted sources", "", "lumo-issue export demo.prg --text src", 1,
       "src holds an issue's sources (issue.toml), which --text would write over", true},
      {"export --text into extracted sources, forced", "",
       "lumo-issue export demo.prg --text src --force", 0, "articles exported", false,
       [](const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "src/index.txt")); }},
      {"export --html of an issue at site/index.html", "mkdir site && cp demo.prg site/index.html",
       "lumo-issue export site/index.html --html site", 1,
       "site/index.html: a file the export reads; refused, nothing written", true},
      {"export --text of an issue at text/index.txt", "mkdir text && cp demo.prg text/index.txt",
       "lumo-issue export text/index.txt --text text --epub b.epub", 1,
       "text/index.txt: a file the export reads", true},
      {"export --html over the contents it reads",
       "mkdir site && cp src/artspis.dat.toml site/index.html",
       "lumo-issue export demo.prg --html site --contents site/index.html", 1,
       "site/index.html: a file the export reads", true},
      {"export --epub onto a page of the site it writes", "",
       "lumo-issue export demo.prg --html site --epub site/index.html", 1,
       "site/index.html: written by both --html and --epub", true},
      {"export --epub onto the folder --text writes", "",
       "lumo-issue export demo.prg --text t --epub t", 1, "t: written by both --text and --epub",
       true},

      {"export --html over a site whose style.css is a folder",
       "lumo-issue export demo.prg --html site >/dev/null && rm site/style.css && "
       "mkdir site/style.css && echo old > site/font.ttf",
       "lumo-issue export demo.prg --html site", 1, "site/style.css: not a regular file", true},

      {"a title with U+FFFE", "",
       "lumo-issue export demo.prg --html site --text t --epub b.epub --title \"$(printf "
       "'Lumo \\357\\277\\276')\"",
       1, "the title: character 6 is U+FFFE, which XML cannot hold", true},
      {"a title with a terminal escape", "",
       "lumo-issue export demo.prg --text t --title \"$(printf 'Lumo\\033[2J')\"", 1,
       "the title: character 5 is U+001B, a control character", true},
      {"a section name with U+FFFF", "printf '[[section]]\\nname = \"A\\\\uFFFF\"\\n' > c.toml",
       "lumo-issue export demo.prg --epub b.epub --contents c.toml", 1,
       "the name of section 1 \"A\\xEF\\xBF\\xBF\": character 2 is U+FFFF", true},
      {"export --epub into a folder not made yet", "",
       "lumo-issue export demo.prg --html site --epub books/b.epub", 0, "articles exported", false,
       [](const fs::path& dir) { EXPECT_TRUE(fs::exists(dir / "books/b.epub")); }},
      {"a book of an issue without an article", "", "lumo-issue export none.prg --epub b.epub", 1,
       "the EPUB book \"b.epub\": the issue has no article, and a book needs a chapter", true},

      {"a user's file named like a killed run's temporary",
       "echo mine > .notes.lumo-999999999-abc123", "lumo-issue build src -o out.prg", 0,
       "out.prg: 21 records", false,
       [](const fs::path& dir) {
         // The name has the pattern of a temporary file but the content is the user's, so the
         // build has to leave it alone. The expected bytes end in a newline because echo adds one.
         const fs::path mine = dir / ".notes.lumo-999999999-abc123";
         EXPECT_TRUE(fs::exists(mine) && ReadBytes(mine) == Bytes({'m', 'i', 'n', 'e', '\n'}));
       }},

      {"new on a full disk, and again", "",
       "sh -c \"trap '' XFSZ; ulimit -f 1; exec lumo-issue new fresh\"", 1, "File too large", true,
       [&](const fs::path& dir) {
         // In the script, ignoring XFSZ turns the file size limit into a write error instead of a
         // fatal signal, so the tool can report it and clean up. This second run has no limit and
         // uses the same folder name, so it succeeds only if the failed run left nothing in its
         // way.
         EXPECT_EQ(RunTool("lumo-issue", {"new", "fresh"}, dir).exitCode, 0);
         EXPECT_TRUE(fs::exists(dir / "fresh/issue.toml"));
       }},

      {"extract --force of another issue over an extraction",
       "echo mine > src/notes.txt && mkdir src/drafts && echo d > src/drafts/d.txt",
       "lumo-issue extract other.prg src --force",
       0,
       {"removed, named by the folder's old manifest and not in this issue: extra.dat\n",
        "kept, named by no manifest: drafts notes.txt\n"},
       false,
       [&](const fs::path& dir) {
         // Stale sources go and the user's own files stay: extra.dat was named by the manifest of
         // the first extraction, while notes.txt and drafts/ came from the setup.
         EXPECT_FALSE(fs::exists(dir / "src/extra.dat"));
         EXPECT_TRUE(fs::exists(dir / "src/notes.txt"));
         EXPECT_TRUE(fs::exists(dir / "src/drafts/d.txt"));
         // Rebuilding shows that src/ now describes the other issue completely: the result must
         // equal other.prg byte for byte, so neither a leftover of the old issue nor a user's file
         // may get into it.
         EXPECT_EQ(RunTool("lumo-issue", {"build", "src", "-o", "again.prg"}, dir).exitCode, 0);
         EXPECT_EQ(ReadBytes(dir / "again.prg"), ReadBytes(dir / "other.prg"));
       }},
      {"the same in the folder it runs in", "echo mine > src/notes.txt",
       "cd src && lumo-issue extract ../other.prg . --force", 0,
       "removed, named by the folder's old manifest and not in this issue: extra.dat", false,
       [&](const fs::path& dir) {
         // The script's cd affected only its own shell, so `dir` is still the folder above src/
         // and the paths here are the same as in the row before.
         EXPECT_FALSE(fs::exists(dir / "src/extra.dat"));
         EXPECT_TRUE(fs::exists(dir / "src/notes.txt"));
         EXPECT_EQ(RunTool("lumo-issue", {"build", "src", "-o", "again.prg"}, dir).exitCode, 0);
         EXPECT_EQ(ReadBytes(dir / "again.prg"), ReadBytes(dir / "other.prg"));
       }},
      // Killed as it moves the first article in: how many renames come before that is counted on
      // a copy first.
      {"extract --force . killed midway", "",
       "strace -o /dev/null true 2>/dev/null || exit 77\n"
       "cp -a src probe && cd probe\n"
       "strace -f -o ../log -e trace=rename lumo-issue extract ../other.prg . --force >/dev/null\n"
       "cd ../src && n=$(grep 'rename(' ../log | grep -n 'probe/pomoc.txt\")' | head -1 | cut -d: "
       "-f1)\n"
       "rm -r ../probe ../log\n"
       "strace -f -o /dev/null -e trace=rename -e inject=rename:signal=KILL:when=$n "
       "lumo-issue extract ../other.prg . --force >/dev/null\n"
       "cd .. && lumo-issue build src -o out.prg",
       1, "an extraction into this folder did not finish", false,
       [](const fs::path& dir) { EXPECT_FALSE(fs::exists(dir / "out.prg")); }},
  };
  // Puts the tool's full path in place of each "lumo-issue" in a script, so the shell needs no
  // PATH entry for it.
  auto withTool = [&](std::string script) {
    for (size_t at = 0; (at = script.find("lumo-issue", at)) != std::string::npos;) {
      script.replace(at, 10, tool);
      // Steps over the inserted path, which can itself contain "lumo-issue"; searching it again
      // would never end. In "cd src && lumo-issue ..." the name is found at 10, and with a path of
      // 30 characters the search resumes at 40.
      at += tool.size();
    }
    return script;
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row gets its own folder, so no row depends on what an earlier one left behind.
    TempDir dir;
    WriteBytes(dir / "demo.prg", authoring::BuildIssue(demo));
    WriteBytes(dir / "other.prg", authoring::BuildIssue(other));
    WriteBytes(dir / "none.prg", authoring::BuildIssue(noArticles));
    // The tool itself makes src/, so the folder holds the manifest that later forced extractions
    // read. A failure here or in the setup ends the whole test, not just the row, since nothing
    // after it would mean anything.
    ASSERT_EQ(RunTool("lumo-issue", {"extract", "demo.prg", "src"}, dir.path()).exitCode, 0);
    if (!row.setup.empty()) {
      ASSERT_EQ(RunTool("/bin/sh", {"-c", withTool(row.setup)}, dir.path()).exitCode, 0);
    }
    // Taken after the setup and before the run, so that only what `run` does can make a
    // difference.
    const auto before = Snapshot(dir.path());
    // The status is that of the script's last command or its explicit exit. That is why the mount
    // row saves $? before its cat, and why the killed extraction is judged by the build that
    // follows it.
    auto r = RunTool("/bin/sh", {"-c", withTool(row.run)}, dir.path());
    // Has to come before the comparison of exit codes, which would report a missing mount or
    // strace as a failure. It also means that no row can expect 77 as its own result.
    if (r.exitCode == kSkip) {
      std::printf("skipped: %s (%s)\n", row.what.c_str(), r.err.c_str());
      continue;
    }
    EXPECT_EQ(r.exitCode, row.exit) << r.out << r.err;
    // Both streams are searched as one text, so a row does not say which of them carries a
    // message, nor in what order its parts appear.
    for (const std::string& part : row.says.parts) EXPECT_TRUE(Has(r.out + r.err, part)) << part;
    // HasFailure covers the whole test so far, so after the first failing row the output of each
    // later row that is not skipped is printed too.
    if (::testing::Test::HasFailure()) std::printf("%s%s", r.out.c_str(), r.err.c_str());
    if (row.unchanged) {
      // Compares the whole folder, so a stray temporary file or a half-made output folder fails
      // the row just as a changed input does.
      EXPECT_EQ(Snapshot(dir.path()), before);
    }
    // Comes last because some checks run the tool again and write files such as again.prg or
    // fresh/, which would upset the comparison above.
    if (row.check) row.check(dir.path());
  }
}

}  // namespace
