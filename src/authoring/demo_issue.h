#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "authoring/issue_writer.h"

namespace authoring {

// A small but complete issue made in code: every entry the reader opens, with simple pictures,
// a plain font, a few articles. Tests build on it (changing or dropping entries); the demo run
// shows it until the sample issue is there.
struct DemoArticle {
  std::string fileName;  // lower case, e.g. "art1.txt"
  std::string title;     // shown in the menu
  int lines;             // lines of text
};

std::vector<DemoArticle> DemoArticles();
// Entries in directory order: fnt.fnt, ega.pal, artspis.dat, logo.raw, szp.raw, dol.raw,
// dzial.raw, mag.ovp, lumo.ovp, then the articles.
std::vector<IssueEntry> DemoIssueEntries();

// Pieces, for tests that want to vary one.
std::vector<uint8_t> DemoFont();
std::vector<uint8_t> DemoPalette();
std::vector<uint8_t> DemoIndex(const std::vector<DemoArticle>& articles);
std::vector<uint8_t> DemoArticleText(int lines, int seed);
// Article text of the given lines: each padded to 38 characters, CR LF between lines.
std::vector<uint8_t> ArticleText(const std::vector<std::string>& lines);
// A packed title picture (64000 pixels then 768 palette bytes).
std::vector<uint8_t> DemoTitlePicture(int variant);

// Writes lumo.prg and a lumo.cfg (music word and colour scheme) into `dir`.
void WriteDemoIssue(const std::filesystem::path& dir, bool music = true, int colourScheme = 0);
void WriteConfig(const std::filesystem::path& dir, bool music, int colourScheme);

}  // namespace authoring
