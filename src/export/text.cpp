// Plain text: the contents and one file per article, for search tools and archives.
#include <filesystem>

#include "export/export.h"
#include "export/markup.h"

namespace export_ {
namespace {

std::string ArticleText(const Article& a) {
  std::string out = a.title + "\n";
  if (!a.author.empty()) out += a.author + "\n";
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    const TextBlock& b = a.blocks[i];
    const bool listGoesOn = i > 0 && b.kind == TextBlock::Kind::ListItem &&
                            a.blocks[i - 1].kind == TextBlock::Kind::ListItem;
    // The first block also gets its empty line, which sets it off from the title and author. Only
    // an item straight after another goes without, whatever their markers.
    if (!listGoesOn) out += "\n";
    for (size_t k = 0; k < b.lines.size(); ++k) {
      // Further lines of an item are indented by two spaces to stand under its text, past the
      // marker and its space.
      if (b.kind == TextBlock::Kind::ListItem)
        out += k == 0 ? std::string(1, b.marker) + " " : "  ";
      out += b.lines[k] + "\n";
    }
  }
  return out;
}

std::string ContentsText(const IssueModel& m) {
  std::string out = m.title + "\n";
  for (const Section& s : m.sections) {
    out += "\n" + s.name + "\n";
    for (const MenuLine& l : s.lines) {
      // Tested before the article index, since a heading has none and would be listed as lacking
      // its text.
      if (l.heading) {
        out += "  " + l.title + "\n";
        continue;
      }
      out += "  " + l.title + (l.author.empty() ? "" : " – " + l.author);
      out += l.article >= 0 ? " (" + m.articles[l.article].name + ".txt)\n" : " (tekstu brak)\n";
    }
  }
  return out;
}

}  // namespace

std::vector<OutputFile> TextFiles(const IssueModel& m) {
  std::vector<OutputFile> files;
  // The contents name these files in brackets, so both must form the name alike.
  for (const Article& a : m.articles) files.push_back(Text(a.name + ".txt", ArticleText(a)));
  files.push_back(Text("index.txt", ContentsText(m)));
  return files;
}

}  // namespace export_
