#pragma once
// A library as one static web site: the shelf (index.html: covers, titles, dates, a search
// box), a page per issue with its sections and articles, the issues' files for one copy of the
// web reader, each issue's HTML export and the search index in parts that only a search loads.
// No server code; the same bytes for the same library.
#include <filesystem>
#include <string>
#include <vector>

#include "library/library.h"

namespace library {

struct SiteFile {
  std::string path;  // relative, with "/"
  std::vector<uint8_t> bytes;
};

// The site's files, sorted by path. `reader`: the web reader's files (a folder the web build
// made), copied into reader/; empty: none, and the pages link the issues' text instead.
std::vector<SiteFile> SiteFiles(const Library& lib, const std::filesystem::path& libraryDir,
                                const std::filesystem::path& reader);

// Writes the files as the folder `dir`, made beside it and swapped in whole, so that a failure
// leaves the old site. Refuses a folder that is the library or holds it.
void WriteSite(const std::vector<SiteFile>& files, const std::filesystem::path& dir,
               const std::filesystem::path& libraryDir);

// `text` for a URL path segment: bytes other than letters, digits and -._~ as %XX.
std::string UrlSegment(std::string_view text);

}  // namespace library
