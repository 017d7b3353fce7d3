/*
 * Builds a Library from a folder on disk. ReadLibrary takes the optional library.toml into a map
 * keyed by folder name, gathers the subfolders that hold an issue file, merges the listed details
 * into them, sorts them, and only then reads each issue's contents. A failure to read library.toml
 * or to list the folder ends the call with an exception, while trouble found in a single issue's
 * contents is recorded in its faults and the other issues are still read.
 */
#include "library/library.h"

#include <algorithm>
#include <climits>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "authoring/issue_format.h"
#include "authoring/manifest.h"
#include "authoring/toml_reader.h"
#include "authoring/verify.h"

namespace fs = std::filesystem;

namespace library {
namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A folder that cannot be opened gives nullopt, like one without the file, because the error goes
// to ec instead of being thrown.
std::optional<fs::path> IssueFileIn(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> found;
  for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
    std::string name = e.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(), Lower);
    if (name == "lumo.prg" && e.is_regular_file(ec)) found.push_back(e.path());
  }
  if (found.empty()) return std::nullopt;
  std::sort(found.begin(), found.end());  // the same one every time, were there two spellings
  return found.front();
}

// A field stays empty when library.toml leaves it out, so ReadLibrary can tell that from a given
// value and keep its default.
struct Listed {
  std::optional<std::string> title, number, date;
  std::optional<int64_t> order;
};

std::string ReadText(const fs::path& file) {
  const std::vector<uint8_t> bytes = authoring::ReadFileBytes(file, 1 << 24, "a library.toml");
  return std::string(bytes.begin(), bytes.end());
}

// A number or a date may be written as TOML's own kind or as a string.
std::optional<std::string> Text(const authoring::TomlReader& r, const toml::table& t,
                                std::string_view key) {
  const toml::node* n = t.get(key);
  if (!n) return std::nullopt;
  // A TOML integer 7 becomes "7" and a TOML date its printed form; other kinds are left to String.
  if (auto i = n->as_integer()) return std::to_string(i->get());
  if (auto d = n->as_date()) {
    std::ostringstream s;
    s << d->get();
    return s.str();
  }
  return r.String(t, key);
}

void ReadToml(const fs::path& file, Library& lib, std::map<std::string, Listed>& listed) {
  const authoring::TomlReader r(file.string());
  const toml::table top = r.Parse(ReadText(file));
  r.OnlyKeys(top, {"name", "issue"}, "library.toml");
  lib.name = r.String(top, "name").value_or("");
  const toml::node* issues = top.get("issue");
  if (!issues) return;
  if (!issues->is_table()) r.Fail(issues, "\"issue\" must be a table of folders");
  for (auto&& [key, node] : *issues->as_table()) {
    // Fail must not return here: the next line dereferences as_table(), which is null for another
    // kind.
    if (!node.is_table()) r.Fail(&node, "issue." + std::string(key.str()) + " must be a table");
    const toml::table& t = *node.as_table();
    r.OnlyKeys(t, {"title", "number", "date", "order"}, "issue." + std::string(key.str()));
    Listed l;
    l.title = r.String(t, "title");
    l.number = Text(r, t, "number");
    l.date = Text(r, t, "date");
    if (const toml::node* o = t.get("order")) {
      if (!o->is_integer()) r.Fail(o, "\"order\" must be a whole number");
      l.order = o->as_integer()->get();
    }
    listed[std::string(key.str())] = l;
  }
}

// Stops at bytes that cannot be read or are no issue file, but goes on to the model after
// CheckIssue's problems, so a damaged issue may still have one. issue.title must be final by now,
// as it goes into the metadata for the model.
void ReadIssue(Issue& issue) {
  std::vector<uint8_t> bytes;
  try {
    bytes = authoring::ReadFileBytes(issue.file, authoring::kIssueFileLimit, "an issue file");
  } catch (const std::exception& e) {
    issue.faults.push_back(e.what());
    return;
  }
  if (std::optional<std::string> why = authoring::NotAnIssueFile(bytes)) {
    issue.faults.push_back("no issue file: " + *why);
    return;
  }
  for (std::string& p : authoring::CheckIssue(bytes).problems) issue.faults.push_back(std::move(p));
  try {
    export_::IssueMeta meta;
    meta.title = issue.title;
    issue.model = export_::ReadIssueModel(bytes, meta);
  } catch (const std::exception& e) {
    issue.faults.push_back(e.what());
  }
}

}  // namespace

// Walks both names in step, taking a run of digits as one unit. "issue9" comes before "issue10"
// because one digit is fewer than two; no run is converted to an integer, so a long one cannot
// overflow. Skipping zeros leaves at least one digit, so "000" counts as "0".
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      size_t ie = i, je = j;
      while (ie < a.size() && IsDigit(a[ie])) ++ie;
      while (je < b.size() && IsDigit(b[je])) ++je;
      // Leading zeros do not count; the value is compared by its digits' count, then by them.
      size_t iz = i, jz = j;
      while (iz + 1 < ie && a[iz] == '0') ++iz;
      while (jz + 1 < je && b[jz] == '0') ++jz;
      if (ie - iz != je - jz) return ie - iz < je - jz;
      const int c = a.compare(iz, ie - iz, b, jz, je - jz);
      if (c != 0) return c < 0;
      i = ie;
      j = je;
      continue;
    }
    const char x = Lower(a[i]), y = Lower(b[j]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    ++i;
    ++j;
  }
  // One name ran out first and comes first: "a" goes before "a1".
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  return a < b;  // equal but for case or zeros: still one order
}

Library ReadLibrary(const fs::path& dir) {
  Library lib;
  std::map<std::string, Listed> listed;
  const fs::path toml = dir / "library.toml";
  std::error_code ec;
  if (fs::is_regular_file(toml, ec)) ReadToml(toml, lib, listed);

  std::vector<fs::path> folders;
  // No error code is passed here, so a folder that cannot be listed throws.
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    if (e.is_directory(ec)) folders.push_back(e.path());
  }
  for (const fs::path& f : folders) {
    std::optional<fs::path> file = IssueFileIn(f);
    if (!file) continue;
    Issue issue;
    issue.folder = f.filename().string();
    issue.file = *file;
    issue.title = issue.folder;
    // The match is exact, case included; an unlisted issue keeps its folder name as title.
    if (auto it = listed.find(issue.folder); it != listed.end()) {
      if (it->second.title) issue.title = *it->second.title;
      issue.number = it->second.number.value_or("");
      issue.date = it->second.date.value_or("");
    }
    lib.issues.push_back(std::move(issue));
  }
  for (const auto& entry : listed) {
    const std::string& folder = entry.first;
    if (std::none_of(lib.issues.begin(), lib.issues.end(),
                     [&](const Issue& i) { return i.folder == folder; }))
      lib.problems.push_back("library.toml: issue." + folder + ": no folder " + folder +
                             " holding lumo.prg");
  }
  auto order = [&](const Issue& i) {
    auto it = listed.find(i.folder);
    // An issue without an order sorts after those with smaller numbers: orders 1 and 2 lead, and
    // the rest follow by folder name.
    return it != listed.end() && it->second.order ? *it->second.order : INT64_MAX;
  };
  std::sort(lib.issues.begin(), lib.issues.end(), [&](const Issue& a, const Issue& b) {
    const int64_t x = order(a), y = order(b);
    if (x != y) return x < y;
    return NaturalLess(a.folder, b.folder);
  });
  // Read after the sort, which therefore moves the issues before their models are loaded.
  for (Issue& i : lib.issues) ReadIssue(i);
  return lib;
}

}  // namespace library
