// lumo-issue: builds and inspects issue files.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "authoring/issue_format.h"
#include "authoring/issue_writer.h"
#include "authoring/manifest.h"

namespace {

constexpr int kOk = 0, kProblem = 1, kUsage = 2;

// A name as it is stored, with bytes outside printable ASCII escaped.
std::string Printable(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out;
}

std::string Marks(const authoring::RecordView& r) {
  std::string m;
  auto add = [&](bool on, const char* what) {
    if (on) m += (m.empty() ? "" : ", ") + std::string(what);
  };
  add(r.recordCut, "record cut by end of file");
  add(r.dataOutside, "data outside the file");
  add(r.cutWhenReadWhole, "over 65535 bytes, a whole read is cut");
  add(r.nameTooLong, "name length over 12");
  add(r.lowerCase, "lower-case name, never found");
  add(r.duplicate, "duplicate name, never found");
  return m;
}

int List(const std::string& file) {
  authoring::DirectoryView d = authoring::ReadDirectory(authoring::ReadFileBytes(file));
  std::printf("%s: %llu bytes\n", file.c_str(), static_cast<unsigned long long>(d.fileSize));
  std::printf("directory at %lld (last page %u bytes, %u pages)%s\n",
              static_cast<long long>(d.directoryAt), d.lastPageBytes, d.pageCount,
              d.headerWhole ? "" : "  ! header cut by end of file");
  std::printf("last index %u%s\n", d.lastIndex,
              d.lastIndexWhole ? "" : "  ! not in the file, read as 0");
  std::printf("%5s  %-14s %10s %10s  %s\n", "index", "name", "offset", "size", "problems");
  for (const authoring::RecordView& r : d.records) {
    std::string name = Printable(r.Name());
    if (r.nameTooLong) name += " (" + std::to_string(r.nameLength) + ")";
    std::string marks = Marks(r);
    std::printf("%5u  %-14s %10d %10d  %s\n", r.index, name.c_str(), r.offset, r.size,
                marks.empty() ? "" : ("! " + marks).c_str());
  }
  if (d.missingRecords)
    std::printf("! records %u to %u lie beyond the end of the file\n",
                d.lastIndex + 1 - d.missingRecords, d.lastIndex);

  uint32_t records = d.lastIndex + 1u;
  uint32_t bad = d.MarkedRecords() + d.missingRecords;
  if (d.Sound()) {
    std::printf("%u records, all readable\n", records);
    return kOk;
  }
  std::printf("%u records, %u the reader cannot read in full%s\n", records, bad,
              d.headerWhole && d.lastIndexWhole ? "" : "; the directory itself is damaged");
  return kProblem;
}

int Build(const std::string& manifestPath, const std::string& output) {
  authoring::Manifest m = authoring::ReadManifest(manifestPath);
  std::vector<uint8_t> bytes = authoring::BuildFromManifest(m);
  authoring::WriteFileAtomically(output, bytes);
  authoring::DirectoryView d = authoring::ReadDirectory(bytes);
  std::printf("%s: %zu entries, %zu bytes, directory at %lld\n", output.c_str(), m.entries.size(),
              bytes.size(), static_cast<long long>(d.directoryAt));
  return kOk;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds and inspects lumo issue files."};
  app.footer("Exit codes: 0 ok, 1 a problem found in the file (or a failed build), 2 bad usage.");
  app.require_subcommand(1);

  std::string listFile;
  CLI::App* list = app.add_subcommand(
      "list", "Shows the directory; marks every entry the reader cannot read in full.");
  list->add_option("FILE", listFile, "issue file (lumo.prg)")->required()->check(CLI::ExistingFile);

  std::string manifest, output;
  CLI::App* build = app.add_subcommand("build", "Builds an issue file from a TOML manifest.");
  build->add_option("MANIFEST", manifest, "manifest (.toml)")->required()->check(CLI::ExistingFile);
  build->add_option("-o,--output", output, "issue file to write")->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    int code = app.exit(e);
    return code == 0 ? kOk : kUsage;
  }

  try {
    if (*list) return List(listFile);
    if (*build) return Build(manifest, output);
  } catch (const std::exception& e) {
    std::fflush(stdout);
    std::cerr << "lumo-issue: " << e.what() << "\n";
    return kProblem;
  }
  return kUsage;
}
