/*
 * Builds the XHTML that the site and the book share, as strings put together from start to end.
 * PageStart opens a page and its caller closes it with kPageEnd; ArticleMarkup writes what goes
 * between, an article's header and then its blocks, wrapping runs of list items in lists as it
 * goes. Titles, authors and block lines pass through Escape on their way in, while the stylesheet
 * name is written as given. Nothing is kept between calls.
 */
#include "export/markup.h"

#include <cstdio>

#include "util/atomic_file.h"

namespace export_ {
namespace {

// Headings and lists compared without regard to spaces and case of ASCII letters.
std::string Folded(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ') continue;
    // Bytes of letters outside ASCII pass unchanged, so "Łódź" and "ŁÓDŹ" stay different.
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

}  // namespace

// Must be applied once: a second pass turns "&lt;" into "&amp;lt;". Apostrophes stay, so
// attributes holding the result need double quotes.
std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML has no place for control characters; none is text.
        out += (static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F ? ' ' : c;
    }
  }
  return out;
}

OutputFile Text(std::string name, std::string_view text) {
  return {std::move(name), std::vector<uint8_t>(text.begin(), text.end())};
}

std::string CssColour(const util::Rgb& c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c[0], c[1], c[2]);
  return buf;
}

std::string PageStart(std::string_view title, std::string_view css) {
  return "<!DOCTYPE html>\n"
         "<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"pl\" xml:lang=\"pl\">\n"
         "<head>\n"
         "<meta charset=\"utf-8\"/>\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
         "<title>" +
         Escape(title) +
         "</title>\n"
         "<link rel=\"stylesheet\" href=\"" +
         std::string(css) +
         "\"/>\n"
         "</head>\n"
         "<body>\n";
}

std::string ArticleMarkup(const Article& a) {
  std::string out = "<header>\n<h1>" + Escape(a.title) + "</h1>\n";
  if (!a.author.empty()) out += "<p class=\"author\">" + Escape(a.author) + "</p>\n";
  out += "</header>\n<div class=\"text\">\n";
  char list = 0;  // the marker of the list being written
  for (size_t i = 0; i < a.blocks.size(); ++i) {
    const TextBlock& b = a.blocks[i];
    const char marker = b.kind == TextBlock::Kind::ListItem ? b.marker : 0;
    // Closing comes before opening, so a change of marker ends one list and starts another. Items
    // '-', '-', '*' and then a paragraph give a <ul> of two, a <ul class="star"> of one, and its
    // end before the <p>.
    if (list && marker != list) out += "</ul>\n";
    if (marker && marker != list) out += marker == '*' ? "<ul class=\"star\">\n" : "<ul>\n";
    list = marker;
    // The block's lines from `first` on, each but the last ending in a line break.
    auto lines = [&](size_t first) {
      std::string text;
      for (size_t k = first; k < b.lines.size(); ++k) {
        if (k > first) text += b.kind == TextBlock::Kind::Preformatted ? "\n" : "<br/>\n";
        text += Escape(b.lines[k]);
      }
      return text;
    };
    switch (b.kind) {
      case TextBlock::Kind::Heading: {
        // Most articles open with their title: the page shows it once, in the header.
        const bool repeat = i == 0 && Folded(b.lines[0]) == Folded(a.title);
        // The repeated line stays in the markup under a class of its own, which the site's
        // stylesheet hides. With the title "Wstęp", a heading of "WSTęP" and "Part 1" gives a
        // hidden <h2> and a visible one holding "Part 1".
        if (repeat) out += "<h2 class=\"repeat\">" + Escape(b.lines[0]) + "</h2>\n";
        if (!repeat || b.lines.size() > 1) out += "<h2>" + lines(repeat ? 1 : 0) + "</h2>\n";
        break;
      }
      case TextBlock::Kind::Paragraph:
        out += "<p>" + lines(0) + "</p>\n";
        break;
      case TextBlock::Kind::ListItem:
        out += "<li>" + lines(0) + "</li>\n";
        break;
      case TextBlock::Kind::Preformatted:
        out += "<pre>" + lines(0) + "</pre>\n";
        break;
      case TextBlock::Kind::Rule:
        out += "<hr/>\n";
        break;
    }
  }
  // A list still open here had its last item as the article's last block.
  if (list) out += "</ul>\n";
  out += "</div>\n";
  return out;
}

}  // namespace export_
