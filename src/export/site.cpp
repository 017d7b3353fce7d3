// The web site: a contents page and a page per article, plain files that work from a folder or
// any web server, with no script.
#include <filesystem>

#include "export/export.h"
#include "export/markup.h"

namespace export_ {
namespace {

namespace fs = std::filesystem;

// The reader's look: its screen and page colours, the page frame as the border of a page where
// the screen is wide enough, its monospaced letters; plain black on white in print.
std::string Stylesheet(const IssueModel& m) {
  // The parts are added in a fixed order: common rules, font, frame, print. Later parts repeat
  // selectors of the common rules, such as ".page > h2.picture", and win only because they come
  // after them.
  const Colours& c = m.colours;
  std::string css =
      ":root {\n"
      "  --screen: " +
      CssColour(c.screen) +
      ";\n"
      "  --page: " +
      CssColour(c.page) +
      ";\n"
      "  --text: " +
      CssColour(c.text) +
      ";\n"
      "  --highlight: " +
      CssColour(c.highlight) +
      ";\n"
      "}\n"
      "html { background: var(--screen); color: var(--text); }\n"
      "body {\n"
      "  margin: 0 auto; padding: 1rem; max-width: 42rem;\n"
      "  font: 1rem/1.5 \"DejaVu Sans Mono\", \"Liberation Mono\", \"Noto Sans Mono\", Menlo,\n"
      "    Consolas, monospace;\n"
      "}\n"
      "img { display: block; width: 100%; height: auto; image-rendering: pixelated; }\n"
      "a { color: inherit; }\n"
      "a:hover, a:focus { background: var(--highlight); outline: none; }\n"
      "h1, h2 { font-size: 1.25rem; margin: 1rem 0 0.5rem; }\n"
      ".page { background: var(--page); padding: 1rem; margin: 0 0 1.5rem; }\n"
      ".titles { display: flex; flex-wrap: wrap; gap: 1rem; margin-bottom: 1.5rem; }\n"
      ".titles h1 { flex-basis: 100%; }\n"
      ".titles img { flex: 1 1 18rem; width: 18rem; aspect-ratio: 4 / 3; }\n"
      ".page > :first-child, .page header h1 { margin-top: 0; }\n"
      ".page > h2.picture { margin: -1rem -1rem 1rem; }\n"
      "h2.picture img { aspect-ratio: 14 / 3; }\n"
      ".menu { list-style: none; padding: 0; margin: 0; }\n"
      ".menu li { display: flex; flex-wrap: wrap; justify-content: space-between; gap: 0 1rem; }\n"
      ".menu .heading { font-weight: bold; margin-top: 0.5rem; }\n"
      ".menu a { flex: 1 1 auto; }\n"
      ".author { opacity: 0.8; }\n"
      ".missing { opacity: 0.6; font-style: italic; }\n"
      "header .author { margin: 0 0 1rem; }\n"
      ".repeat { display: none; }\n"
      "ul { list-style-type: \"\\2013  \"; padding-left: 2ch; }\n"
      "ul.star { list-style-type: \"*  \"; }\n"
      "pre { font: inherit; white-space: pre-wrap; overflow-wrap: anywhere; }\n"
      "hr { border: 0; border-top: 4px dashed var(--highlight); margin: 0 0 1rem; }\n"
      "nav { display: flex; flex-wrap: wrap; justify-content: space-between; gap: 0.5rem 1rem; }\n"
      "nav a { padding: 0.25rem 0; }\n";
  // With the 12-row em of web_font.cpp, 24px draws each font pixel as 2px and a letter 16px wide,
  // so 38 letters take 608px. At a 16px root size the 704px column, less 16px of padding and 16px
  // of frame on each side, leaves 640px for them. The 46rem limit is those 704px and the body's
  // own padding. The left margin is rounded down to keep the letters on whole pixels.
  if (!m.font.empty())
    // The issue's own letters where the screen is wide enough for 38 of them at twice their
    // size: whole multiples of their pixels keep them sharp, so every size here is one.
    css +=
        "@font-face { font-family: \"Lumo Issue\"; src: url(font.ttf) format(\"truetype\"); }\n"
        "@media screen and (min-width: 46rem) {\n"
        "  body { max-width: 704px; font-family: \"Lumo Issue\", monospace; font-size: 24px;\n"
        "    line-height: 24px; margin-left: round(down, (100% - 704px) / 2, 1px); }\n"
        "  h1, h2 { font-size: 24px; line-height: 24px; font-weight: normal; }\n"
        "  h1 { font-size: 48px; line-height: 48px; }\n"
        "  h2 { border-bottom: 4px solid var(--highlight); padding-bottom: 4px; }\n"
        "  h2.picture { border: none; padding: 0; }\n"
        "  p, ul, pre, header .author { margin: 0 0 24px; }\n"
        "  a { text-decoration: none; }\n"
        "}\n";
  // The slices 9, 8 and 6 are in the picture's own pixels: the sides grow from 8 to 16px, the top
  // from 9 rows to 25px and the bottom from 6 to 16px. The middle of the frame is not drawn, so
  // the page colour shows there. A section picture's negative margins undo both padding and border
  // to cover the frame's top, so they must change together with the border widths.
  if (m.frame.Present())
    // The frame's text area starts 8 pixels in from its sides, 9 rows down and ends 6 rows
    // above its bottom; drawn at twice the width, its rows as high as the screen shows them.
    css +=
        "@media screen and (min-width: 40rem) {\n"
        "  .page {\n"
        "    border-style: solid; border-width: 25px 16px 16px;\n"
        "    border-image: url(" +
        m.frame.fileName +
        ") 9 8 6 / 25px 16px 16px stretch;\n"
        "  }\n"
        "  .page > h2.picture { margin: calc(-1rem - 25px) calc(-1rem - 16px) 1rem; }\n"
        "}\n";
  // The font and frame rules apply to screens only, so print has just the common rules to undo.
  css +=
      "@media print {\n"
      "  html, .page { background: none; color: #000; }\n"
      "  .page { border: none; padding: 0; }\n"
      "  nav { display: none; }\n"
      "  a { text-decoration: none; }\n"
      "  .page > h2.picture { margin: 0 0 1rem; }\n"
      "  img { break-inside: avoid; }\n"
      "}\n";
  return css;
}

// The size is given at twice the picture's own, with the height corrected for pixels that are not
// square: 320 by 200 with a shownHeight of 240 is written as 640 by 480. The file name goes in
// unescaped and so must need no escaping.
std::string Img(const Picture& p, std::string_view alt) {
  return "<img src=\"" + p.fileName + "\" alt=\"" + Escape(alt) + "\" width=\"" +
         std::to_string(2 * p.width) + "\" height=\"" + std::to_string(2 * p.shownHeight) + "\"/>";
}

// Serves both as the id on the contents page and as the target of the articles' links back; page 0
// gives "dzial-1".
std::string SectionId(const Section& s) { return "dzial-" + std::to_string(s.page + 1); }

std::string ContentsPage(const IssueModel& m) {
  std::string out = PageStart(m.title + " – spis treści", "style.css");
  out += "<header class=\"titles\">\n<h1>" + Escape(m.title) + "</h1>\n";
  for (const Picture& p : m.titles)
    if (p.Present()) out += Img(p, "title picture") + "\n";
  out += "</header>\n<main>\n";
  for (const Section& s : m.sections) {
    out += "<section class=\"page\" id=\"" + SectionId(s) + "\">\n";
    // Picture numbers count from 1, hence the - 1. The number must belong to a picture that has
    // its PNG; the section's name then appears only as its alternative text.
    if (s.picture)
      out += "<h2 class=\"picture\">" + Img(m.sectionPictures[s.picture - 1], s.name) + "</h2>\n";
    else
      out += "<h2>" + Escape(s.name) + "</h2>\n";
    if (!s.lines.empty()) {
      out += "<ul class=\"menu\">\n";
      for (const MenuLine& l : s.lines) {
        // Headings must be taken out first: their article is -1 too, and below they would be
        // marked as missing their text.
        if (l.heading) {
          out += "<li class=\"heading\">" + Escape(l.title) + "</li>\n";
          continue;
        }
        const std::string author =
            l.author.empty() ? "" : " <span class=\"author\">" + Escape(l.author) + "</span>";
        // Article 0 is a real article; only a negative index means there is no page to link to.
        if (l.article >= 0)
          out += "<li><a href=\"" + m.articles[l.article].name + ".html\">" + Escape(l.title) +
                 "</a>" + author + "</li>\n";
        else
          out += "<li><span>" + Escape(l.title) + "</span>" + author +
                 " <span class=\"missing\">(tekstu brak)</span></li>\n";
      }
      out += "</ul>\n";
    }
    out += "</section>\n";
  }
  out += "</main>\n";
  out += kPageEnd;
  return out;
}

// The section whose page lists the article first.
const Section& SectionOf(const IssueModel& m, int article) {
  // An article listed on several menu pages links back to the earliest of them.
  for (const Section& s : m.sections)
    for (const MenuLine& l : s.lines)
      if (l.article == article) return s;
  // An article that no menu line points to goes back to the first section, so there must be at
  // least one.
  return m.sections.front();
}

std::string ArticlePage(const IssueModel& m, size_t i) {
  const Article& a = m.articles[i];
  // Built once and placed both above and below the article. The neighbours follow the order of
  // m.articles, across section borders, and the first and last articles have one link fewer.
  std::string nav = "<nav aria-label=\"Artykuły\">\n";
  if (i > 0)
    nav += "<a rel=\"prev\" href=\"" + m.articles[i - 1].name + ".html\">← " +
           Escape(m.articles[i - 1].title) + "</a>\n";
  nav += "<a href=\"index.html#" + SectionId(SectionOf(m, static_cast<int>(i))) +
         "\">Spis treści</a>\n";
  if (i + 1 < m.articles.size())
    nav += "<a rel=\"next\" href=\"" + m.articles[i + 1].name + ".html\">" +
           Escape(m.articles[i + 1].title) + " →</a>\n";
  nav += "</nav>\n";
  std::string out = PageStart(a.title + " – " + m.title, "style.css");
  out +=
      nav + "<main>\n<article class=\"page\">\n" + ArticleMarkup(a) + "</article>\n</main>\n" + nav;
  out += kPageEnd;
  return out;
}

}  // namespace

// Files refer to each other by bare name, so they have to end up in the same folder.
std::vector<OutputFile> HtmlFiles(const IssueModel& m) {
  std::vector<OutputFile> files;
  for (const Picture* p : {&m.titles[0], &m.titles[1], &m.frame})
    if (p->Present()) files.push_back({p->fileName, p->png});
  // Only pictures that a section shows are written out; the others would have nothing pointing to
  // them.
  for (const Section& s : m.sections)
    if (s.picture) {
      const Picture& p = m.sectionPictures[s.picture - 1];
      files.push_back({p.fileName, p.png});
    }
  // The name and the test for an empty font match those in Stylesheet, which asks for "font.ttf"
  // only when it is written here.
  if (!m.font.empty()) files.push_back({"font.ttf", m.font});
  files.push_back(Text("style.css", Stylesheet(m)));
  // The contents page and the neighbours' links build the same name, so a change here must be made
  // there too.
  for (size_t i = 0; i < m.articles.size(); ++i)
    files.push_back(Text(m.articles[i].name + ".html", ArticlePage(m, i)));
  files.push_back(Text("index.html", ContentsPage(m)));
  return files;
}

}  // namespace export_
