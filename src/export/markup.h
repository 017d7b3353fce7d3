#pragma once
// Markup shared by the web site and the book: XHTML that HTML parsers read the same way, so that
// one writer serves both.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "export/export.h"

namespace export_ {

// Text with &, <, > and " as entities.
std::string Escape(std::string_view text);

// The start of a page up to and including <body>, in Polish, with the stylesheet `css`.
std::string PageStart(std::string_view title, std::string_view css);
inline constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// An article's header (title and author) and its blocks.
std::string ArticleMarkup(const Article& article);

// A file of the outputs holding `text`.
OutputFile Text(std::string name, std::string_view text);

// "#rrggbb".
std::string CssColour(const util::Rgb& c);

}  // namespace export_
