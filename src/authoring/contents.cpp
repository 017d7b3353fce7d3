/*
 * Translates an issue's contents between TOML, the Contents structure and the fixed-size binary
 * index, and converts the articles' source texts into entries. Reader fills Contents with only the
 * checks a single row allows; IndexFromContents then assigns rows and enforces page order, entry
 * names and line width. ContentsFromIndex goes the other way and accepts an index only if
 * IndexFromContents rebuilds it byte for byte, so a layout change has to be made in both.
 * ConvertIndex and IndexArticles read the contents file independently, and the option "articles"
 * decides whether sources are refused or converted.
 */
#include "authoring/contents.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "authoring/article_text.h"
#include "authoring/codepage852.h"
#include "authoring/manifest.h"
#include "authoring/toml_reader.h"
#include "util/text.h"

namespace authoring {
namespace fs = std::filesystem;
namespace {

// A length byte and 38 characters make 39 bytes; two fields in each of 118 records give the 9204
// of kIndexBytes.
constexpr int kFieldBytes = 1 + kIndexFieldChars;
constexpr std::string_view kBlankName = "empty", kBlankTitle = "---";

// ---- TOML in ----

class Reader : public TomlReader {
 public:
  using TomlReader::TomlReader;

  // Faults are gathered while reading goes on. At the end they are either handed to the caller
  // together with the rows that could be read, or thrown together when `faults` is null.
  Contents Read(std::string_view text, std::vector<std::string>* faults) const {
    toml::table root = Parse(text);
    // Every row's fault is said in one go, each at its line.
    std::vector<std::string> errors;
    // Runs one read and turns its runtime_error into a list item, so a bad row does not keep the
    // rows after it from being read. Other exception types pass through.
    auto collect = [&](const std::function<void()>& read) {
      try {
        read();
      } catch (const std::runtime_error& e) {
        errors.push_back(e.what());
      }
    };
    OnlyKeys(root, {"section"}, "the contents", &errors);
    Contents c;
    const toml::node* sections = root.get("section");
    // A missing "section" key is no fault: the result has no sections, which makes an index of
    // blank pages.
    const toml::array* list = sections ? sections->as_array() : nullptr;
    if (sections && !list)
      collect([&] { Fail(sections, "sections are written as [[section]] tables"); });
    if (list)
      for (const toml::node& n : *list) {
        const toml::table* t = n.as_table();
        if (!t) {
          collect([&] { Fail(&n, "sections are written as [[section]] tables"); });
          // No placeholder is added, so when faults are collected, later sections sit at lower
          // positions in the result than in the file. Page numbers can't be relied on then.
          continue;
        }
        OnlyKeys(*t, {"name", "article"}, "a section", &errors);
        ContentsSection s;
        // A fault in the name leaves it empty, and the section's articles are still read.
        collect([&] { s.name = String(*t, "name").value_or(""); });
        if (const toml::node* a = t->get("article")) {
          const toml::array* articles = a->as_array();
          if (!articles)
            collect([&] { Fail(a, "articles are written as [[section.article]] tables"); });
          else
            for (const toml::node& an : *articles)
              collect([&] { s.articles.push_back(Article(an)); });
        }
        c.sections.push_back(std::move(s));
      }
    if (faults)
      faults->insert(faults->end(), errors.begin(), errors.end());
    else
      ThrowErrors(std::move(errors));
    return c;
  }

 private:
  // An article is taken whole or not at all: a fault leaves by exception before the caller's
  // push_back, so no half-filled article reaches the contents.
  ContentsArticle Article(const toml::node& n) const {
    const toml::table* t = n.as_table();
    if (!t) Fail(&n, "articles are written as [[section.article]] tables");
    OnlyKeys(*t, {"title", "author", "entry", "source", "row"}, "an article");
    ContentsArticle a;
    std::optional<std::string> title = String(*t, "title"), entry = String(*t, "entry");
    if (!title) Fail(&n, "an article needs a title");
    if (!entry) Fail(&n, "article \"" + *title + "\" needs an entry name");
    a.title = *title;
    a.entry = *entry;
    a.author = String(*t, "author").value_or("");
    a.source = String(*t, "source").value_or("");
    a.line = static_cast<int>(n.source().begin.line);
    if (const toml::node* r = t->get("row")) {
      // The type test comes first because as_integer() gives null for other types, and the range
      // is tested before the value is narrowed to int. Picture rows, the shorter last page and the
      // order of rows depend on the section, so IndexFromContents checks those.
      if (!r->is_integer() || r->as_integer()->get() < 0 || r->as_integer()->get() > 16)
        Fail(r, "row is a page row, 0 to 16");
      a.row = static_cast<int>(r->as_integer()->get());
    }
    return a;
  }
};

// ---- TOML out ----

// ---- the index ----

std::string Describe(size_t section, const ContentsSection& s) {
  std::string d = "section " + std::to_string(section + 1);
  return s.name.empty() ? d : d + " (\"" + s.name + "\")";
}

// "contents.toml:12" where the file gives the article, else the file alone.
std::string At(const std::string& sourceName, const ContentsArticle& a) {
  return a.line ? sourceName + ":" + std::to_string(a.line) : sourceName;
}

// UTF-8 to code page bytes, typographic characters by their stand-ins.
// `standIns` collects the typographic characters taken by their stand-ins, each once.
std::string ToCodePage(const std::string& utf8, const std::string& what, std::string& standIns) {
  std::string out;
  for (char32_t c : DecodeUtf8(utf8, what)) {
    if (std::optional<uint8_t> b = ToCp852(c)) {
      out += static_cast<char>(*b);
    } else if (std::optional<std::string_view> s = AsciiStandIn(c)) {
      out += *s;
      std::string shown;
      AppendUtf8(shown, c);
      // A complete UTF-8 sequence cannot match in the middle of another character, so this
      // substring search is a reliable test for a character already listed.
      if (standIns.find(shown) == std::string::npos) standIns += shown;
    } else {
      std::string shown;
      AppendUtf8(shown, c);
      throw std::runtime_error(what + ": \"" + shown + "\" is not in code page 852");
    }
  }
  return out;
}

std::string FromCodePage(std::string_view bytes) {
  return Cp852ToUtf8(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// `text` must be code page bytes, at most 38 of them; with more, the unsigned subtraction for the
// padding would wrap. The length byte is the full field width, not the length of the text, so
// readers have to trim the spaces.
void PutField(std::vector<uint8_t>& out, std::string_view text) {
  out.push_back(kIndexFieldChars);
  out.insert(out.end(), text.begin(), text.end());
  out.insert(out.end(), kIndexFieldChars - text.size(), ' ');
}

// The defaults describe a blank line, so a row that no article takes needs no further work.
struct Record {
  std::string title = std::string(kBlankTitle);  // code page bytes, at most 38
  std::string name = std::string(kBlankName);
};

}  // namespace

// `page` is 0 to 6. Page 6 starts at record 102, which leaves 118 - 102 = 16 rows.
int MenuRowsOnPage(int page) {
  return std::min(kMenuPageRows, kIndexRecords - page * kMenuPageRows);
}

bool IsArticleEntryName(std::string_view name) {
  auto part = [](std::string_view p, size_t most) {
    if (p.empty() || p.size() > most) return false;
    return std::all_of(p.begin(), p.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
  };
  // Without a dot the first part is the whole name. With one, the rest is the extension, so
  // "a.b.c" fails because "b.c" contains a dot, and "wstep." fails because its extension is empty.
  const size_t dot = name.find('.');
  if (!part(name.substr(0, dot), 8)) return false;
  if (dot != std::string_view::npos && !part(name.substr(dot + 1), 3)) return false;
  // Compares the first five characters, the length of both reserved words. It refuses "empty1.txt"
  // as well as "empty"; a reserved word of another length would need its own count.
  return name.substr(0, 5) != kBlankName && name.substr(0, 5) != "dzial";
}

Contents ParseContents(std::string_view text, const std::string& sourceName,
                       std::vector<std::string>* faults) {
  return Reader(sourceName).Read(text, faults);
}

Contents ReadContents(const fs::path& path, std::vector<std::string>* faults) {
  // 118 articles, their titles and sources, take a few kilobytes.
  std::vector<uint8_t> bytes = ReadFileBytes(path, uint64_t{1} << 20, "the contents");
  return ParseContents(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                       path.string(), faults);
}

std::string FormatContents(const Contents& contents) {
  std::ostringstream out;
  out << "# The issue's contents: the menu's seven pages in order, one [[section]] each, with\n"
         "# the articles listed on them. Rows 0 to 4 of a page are its section picture's.\n";
  for (const ContentsSection& s : contents.sections) {
    out << "\n[[section]]\n";
    // Optional keys are left out when empty, as Reader gives the same empty value for a missing
    // key. The name has to precede the first [[section.article]] header, or TOML would take it for
    // a key of that article.
    if (!s.name.empty()) out << "name = " << util::TomlString(s.name) << "\n";
    for (const ContentsArticle& a : s.articles) {
      out << "\n[[section.article]]\ntitle = " << util::TomlString(a.title) << "\n";
      if (!a.author.empty()) out << "author = " << util::TomlString(a.author) << "\n";
      out << "entry = " << util::TomlString(a.entry) << "\n";
      if (!a.source.empty()) out << "source = " << util::TomlString(a.source) << "\n";
      if (a.row) out << "row = " << *a.row << "\n";
    }
  }
  return out.str();
}

std::vector<uint8_t> IndexFromContents(const Contents& contents, const std::string& sourceName,
                                       std::vector<std::string>* warnings) {
  // Shared by all titles and authors, so the whole index gives at most one warning.
  std::string standIns;
  // Checked before any row is placed, as the section number is used to index the records below.
  if (contents.sections.size() > kMenuPages)
    throw std::runtime_error(sourceName + ": " + std::to_string(contents.sections.size()) +
                             " sections; the menu has 7 pages, one section each");
  std::vector<Record> records(kIndexRecords);
  for (size_t p = 0; p < contents.sections.size(); ++p) {
    const ContentsSection& s = contents.sections[p];
    const int rows = MenuRowsOnPage(static_cast<int>(p));
    // Starts on the last picture row, so the first article falls on row 5 by default and an
    // explicit row has to lie below the picture.
    int row = kPictureRows - 1;
    for (size_t i = 0; i < s.articles.size(); ++i) {
      const ContentsArticle& a = s.articles[i];
      const std::string what = At(sourceName, a) + ": " + Describe(p, s) + ", article " +
                               std::to_string(i + 1) + " (\"" + a.title + "\")";
      auto fail = [&](const std::string& why) { throw std::runtime_error(what + ": " + why); };
      // One comparison covers two faults, and the message tells them apart: row 3 belongs to the
      // picture, while row 7 after an article on row 7 is out of order.
      if (a.row && *a.row <= row)
        fail(*a.row < kPictureRows
                 ? "rows 0 to 4 are the section picture's"
                 : "row " + std::to_string(*a.row) + " is not below the article before it (row " +
                       std::to_string(row) + ")");
      // Articles with no row, row 7 and no row land on rows 5, 7 and 8.
      row = a.row.value_or(row + 1);
      // Also keeps the record index in range: row 16 of page 6 would be record 6 * 17 + 16 = 118,
      // one past the end.
      if (row >= rows)
        fail("page " + std::to_string(p) + " has room for " + std::to_string(rows - kPictureRows) +
             " articles, in rows 5 to " + std::to_string(rows - 1) + "; this one would be at row " +
             std::to_string(row));
      if (!IsArticleEntryName(a.entry))
        fail("entry \"" + a.entry +
             "\" is not a lower-case 8.3 name of a-z, 0-9, _ and - (nor may it begin with "
             "\"empty\" or \"dzial\", which mark blank and heading lines)");
      // Converted before measuring because a menu column is one code page byte: "Słowo" is six
      // bytes in UTF-8 but five columns.
      const std::string title = ToCodePage(a.title, what + ", title", standIns);
      const std::string author = ToCodePage(a.author, what + ", author", standIns);
      const size_t width = title.size() + (author.empty() ? 0 : 1 + author.size());
      if (width > kIndexFieldChars)
        fail("title and author take " + std::to_string(width) +
             " columns with the space between them; a menu line has 38");
      Record& r = records[p * kMenuPageRows + row];
      // The spaces between push the author to the right edge: a title of 13 and an author of 13
      // leave 12. The width check guarantees at least one space when there is an author.
      r.title = title + std::string(kIndexFieldChars - title.size() - author.size(), ' ') + author;
      r.name = a.entry;
    }
  }
  // The order is fixed: records by page and row, the title field before the name field.
  // ContentsFromIndex relies on it.
  std::vector<uint8_t> out;
  out.reserve(kIndexBytes);
  for (const Record& r : records) {
    PutField(out, r.title);
    PutField(out, r.name);
  }
  if (warnings && !standIns.empty())
    warnings->push_back(sourceName + ": typographic characters that code page 852 lacks (" +
                        standIns + ") became the nearest it has in the titles");
  return out;
}

// Returns views into `line`, which must outlive the result. A single space before the author can't
// be told from a space in the title, so such a line comes back as all title; IndexFromContents
// still makes the same bytes of it.
MenuLine SplitMenuLine(std::string_view line) {
  // The author is what follows the last run of two or more spaces, if the line ends in it.
  const size_t gap = line.rfind("  ");
  if (!line.empty() && line.back() != ' ' && gap != std::string_view::npos)
    return {TrimRight(line.substr(0, gap)), line.substr(gap + 2)};
  return {TrimRight(line), {}};
}

std::optional<Contents> ContentsFromIndex(std::span<const uint8_t> bytes) {
  // The exact size is settled first, so the field reads below need no bounds checks.
  if (bytes.size() != kIndexBytes) return std::nullopt;
  // Fields are numbered through the whole index: record n has its title at 2n and its name at 2n +
  // 1. A length byte other than 38 means another layout.
  auto field = [&](int index) -> std::optional<std::string_view> {
    const uint8_t* f = bytes.data() + static_cast<size_t>(index) * kFieldBytes;
    if (f[0] != kIndexFieldChars) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(f + 1), kIndexFieldChars);
  };
  Contents c;
  c.sections.resize(kMenuPages);
  int previousRow = 0;
  for (int n = 0; n < kIndexRecords; ++n) {
    const int page = n / kMenuPageRows, row = n % kMenuPageRows;
    // Every page starts afresh, matching the starting row in IndexFromContents.
    if (row == 0) previousRow = kPictureRows - 1;
    std::optional<std::string_view> title = field(2 * n), name = field(2 * n + 1);
    if (!title || !name) return std::nullopt;
    const std::string_view entry = TrimRight(*name);
    if (entry == kBlankName) {
      // A blank name with any other title would be lost in Contents, which doesn't store blank
      // rows, so the index is refused.
      if (TrimRight(*title) != kBlankTitle) return std::nullopt;
      continue;
    }
    if (row < kPictureRows || !IsArticleEntryName(entry)) return std::nullopt;
    ContentsArticle a;
    a.entry = entry;
    const MenuLine line = SplitMenuLine(*title);
    a.title = FromCodePage(line.title);
    a.author = FromCodePage(line.author);
    // The row is stored only where the default would give a different one: of articles on rows 5,
    // 7 and 8, only the second gets it.
    if (row != previousRow + 1) a.row = row;
    previousRow = row;
    c.sections[page].articles.push_back(std::move(a));
  }
  // Whatever the reading above could not tell apart is caught here.
  std::vector<uint8_t> again;
  try {
    again = IndexFromContents(c, "index");
  } catch (const std::runtime_error&) {
    return std::nullopt;
  }
  // Given both ends of both ranges, std::equal compares the lengths too. Contents are returned
  // only when they can replace the raw index without changing a byte.
  if (!std::equal(again.begin(), again.end(), bytes.begin(), bytes.end())) return std::nullopt;
  return c;
}

std::vector<uint8_t> ConvertIndex(const fs::path& source, const ConvertOptions& options) {
  const Contents contents = ReadContents(source);
  // Articles with a source are gathered and refused together, so that the user doesn't meet them
  // one at a time.
  if (!options.Bool("articles", false)) {
    std::vector<std::string> errors;
    for (const ContentsSection& s : contents.sections)
      for (const ContentsArticle& a : s.articles)
        if (!a.source.empty())
          errors.push_back(At(source.string(), a) + ": article \"" + a.title + "\": source \"" +
                           a.source +
                           "\" builds nothing here: give the index entry options = { articles "
                           "= true } to make every article from its source, or remove it and "
                           "make the entry in the manifest");
    ThrowErrors(std::move(errors));
  }
  return IndexFromContents(contents, source.string(), options.warnings);
}

std::vector<IssueEntry> IndexArticles(const fs::path& source, const ConvertOptions& options) {
  // With the option off, the contents file isn't even opened.
  if (!options.Bool("articles", false)) return {};
  // The articles whose rows read are made even when others' rows are faulty.
  std::vector<std::string> errors;
  // Faulty rows start the error list and don't stop the work, so faults in the contents and in the
  // sources are reported together.
  const Contents contents = ReadContents(source, &errors);
  const fs::path base = source.parent_path();
  std::vector<IssueEntry> entries;
  std::map<std::string, std::string> made;  // entry -> its source
  for (const ContentsSection& s : contents.sections) {
    for (const ContentsArticle& a : s.articles) {
      const std::string what = At(source.string(), a) + ": article \"" + a.title + "\"";
      if (a.source.empty()) {
        errors.push_back(what +
                         " has no source; with the option \"articles\" every "
                         "article's entry is made from its source");
        continue;
      }
      // The entry is noted before its source is converted, so a second listing doesn't repeat a
      // conversion that failed. Sources are compared as spelled: "a.txt" and "./a.txt" count as
      // different and make a fault.
      auto [it, added] = made.emplace(a.entry, a.source);
      if (!added) {
        if (it->second != a.source)
          errors.push_back(what + ": entry \"" + a.entry + "\" is made from both \"" + it->second +
                           "\" and \"" + a.source + "\"");
        continue;
      }
      // The text converter gets fresh options: just the fence and the warnings list come from the
      // index entry, and source paths are resolved from the folder of the contents file.
      ConvertOptions textOptions;
      textOptions.baseDir = base;
      textOptions.entryName = a.entry;
      textOptions.fence = options.fence;
      textOptions.warnings = options.warnings;
      // Anything derived from std::exception is caught and noted with its article, so one bad
      // source doesn't hide faults in the others.
      try {
        const fs::path path = Present(textOptions.Inside(a.source, "source"), "source");
        entries.push_back({a.entry, ConvertSource("text", path, textOptions), {}});
      } catch (const std::exception& x) {
        AddErrors(errors, what + ", entry \"" + a.entry + "\": ", x);
      }
    }
  }
  // Entries are returned only if the error list is empty; one fault withholds them all, including
  // those already converted.
  ThrowErrors(std::move(errors));
  return entries;
}

}  // namespace authoring
