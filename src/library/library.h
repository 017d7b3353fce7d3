#pragma once
// A library: a folder whose subfolders are issues (each holding lumo.prg, in any case), with an
// optional library.toml beside them naming the magazine and, per folder, the issue's title,
// number, date and place in the order. Each issue is read once, as the export reads it, and
// checked as `verify` checks it; a damaged issue stays in the library, marked with its faults.
#include <filesystem>
#include <string>
#include <vector>

#include "export/issue_model.h"

namespace library {

struct Issue {
  std::string folder;               // the subfolder's name
  std::filesystem::path file;       // its lumo.prg, as the folder spells it
  std::string title;                // library.toml's, else the folder's name
  std::string number, date;         // library.toml's; empty: not given
  std::vector<std::string> faults;  // what verify finds; any fault makes the issue damaged
  export_::IssueModel model;        // what could be read of it
  bool Damaged() const { return !faults.empty(); }
};

struct Library {
  std::string name;                   // the magazine's name; empty: not given
  std::vector<Issue> issues;          // in the library's order
  std::vector<std::string> problems;  // of library.toml against the folder
};

// The folder's issues. Throws std::runtime_error for a library.toml that cannot be read (naming
// its line and column) and for a folder that cannot be listed.
Library ReadLibrary(const std::filesystem::path& dir);

// Whether `a` comes before `b` in natural order: runs of digits by their value, letters without
// regard to case.
bool NaturalLess(const std::string& a, const std::string& b);

}  // namespace library
