/*
 * Turns a library into the files of a static web site held in memory, then writes them out as one
 * folder. SiteFiles walks the issues once, gathering each one's own files, page and text export
 * and filling in the links the search index needs. The shelf page and the index files are made
 * after that walk because they use what it gathered. Pages, style sheet and search script share
 * class names, element ids and relative paths, so a change to one can break another. WriteSite
 * makes its refusals before it touches the disk, builds the new folder apart and swaps it in last.
 */
#include "library/site.h"

#include <algorithm>
#include <stdexcept>

#include "authoring/manifest.h"
#include "export/export.h"
#include "export/markup.h"
#include "library/search.h"
#include "util/atomic_file.h"
#include "util/folder_swap.h"

namespace fs = std::filesystem;

namespace library {
namespace {

using export_::Escape;

// Copies the text byte for byte, with no terminator or line end added, so the UTF-8 of the pages
// reaches the site unchanged.
SiteFile File(std::string path, std::string_view text) {
  return {std::move(path), std::vector<uint8_t>(text.begin(), text.end())};
}

// One sheet for the shelf and the issue pages; ".context" is set by the search script, not by a
// page built here. The fixed 4 / 3 ratio overrides the picture's own, so a cover of 640 by 350
// pixels is still shown 4 to 3.
constexpr std::string_view kStyle =
    "html { background: #101018; color: #e8e8f0; }\n"
    "body { margin: 0 auto; padding: 1rem; max-width: 60rem;\n"
    "  font: 1rem/1.5 \"DejaVu Sans Mono\", \"Liberation Mono\", Menlo, Consolas, monospace; }\n"
    "a { color: inherit; }\n"
    "a:hover, a:focus { background: #404070; outline: none; }\n"
    "h1 { font-size: 1.5rem; } h2 { font-size: 1.1rem; margin: 0.5rem 0 0; }\n"
    ".shelf { list-style: none; padding: 0; display: grid; gap: 1.5rem;\n"
    "  grid-template-columns: repeat(auto-fill, minmax(14rem, 1fr)); }\n"
    ".shelf img, .cover { display: block; width: 100%; height: auto; aspect-ratio: 4 / 3;\n"
    "  image-rendering: pixelated; background: #000; }\n"
    ".cover { max-width: 40rem; }\n"
    ".shelf p { margin: 0; opacity: 0.8; }\n"
    ".damaged { color: #ff8080; }\n"
    "#search input { font: inherit; width: 100%; max-width: 30rem; }\n"
    "#results li { margin-bottom: 0.5rem; }\n"
    ".context { opacity: 0.8; }\n"
    ".menu { list-style: none; padding: 0; }\n"
    ".menu li { display: flex; flex-wrap: wrap; justify-content: space-between; gap: 0 1rem; }\n"
    ".menu .heading { font-weight: bold; margin-top: 0.5rem; }\n";

// Searching: the index's head is fetched when the box is first used, then only the shards of
// the words asked for and the lines of the results shown; the words are folded by the index's own
// table, as the tools fold them.
constexpr std::string_view kSearchScript = R"JS('use strict';
// The library's search: the same words, folding, ranking and order as lumo-issue search.
(() => {
  let loaded = null;
  const shards = new Map(), texts = new Map();
  // Folded text: letters and digits as the index's table folds them, every other character a
  // space.
  function folder(fold) {
    const table = { ...fold };
    for (let c = 65; c <= 90; c++) table[String.fromCharCode(c)] = String.fromCharCode(c + 32);
    return (text) => text.replace(/[^a-z0-9]/gu, (c) => table[c] || ' ');
  }
  const words = (folded) => folded.split(/[^a-z0-9]+/).filter((w) => w !== '');
  const json = async (name) => (await fetch('search/' + name)).json();
  function load() {
    if (!loaded) {
      loaded = (async () => {
        const head = await json('index.json');
        return { head, fold: folder(head.fold), keys: new Set(head.shards) };
      })();
    }
    return loaded;
  }
  // A shard's words and their postings: [article, 1 title | 2 author, lines...].
  function shard(key) {
    if (!shards.has(key)) shards.set(key, json('w-' + key + '.json').then(Object.entries));
    return shards.get(key);
  }
  // The lines of an article and each line's spread.
  async function lines(head, n) {
    const t = Math.floor(n / head.textArticles);
    if (!texts.has(t)) texts.set(t, json('text-' + t + '.json'));
    const a = (await texts.get(t))[n % head.textArticles];
    if (!a.lines) {
      a.lines = a.text.split('\n');
      a.spreadOf = [];
      a.spreads.forEach((c, k) => { for (let i = 0; i < c; i++) a.spreadOf.push(k + 1); });
    }
    return a;
  }
  async function search(query, most = 50) {
    const { head, fold, keys } = await load();
    const terms = [...new Set(words(fold(query)))].sort();
    if (terms.length === 0) return [];
    // Each term: the articles holding a word it starts, with their flags and lines.
    const held = await Promise.all(terms.map(async (t) => {
      const mine = t.length >= 2 ? (keys.has(t.slice(0, 2)) ? [t.slice(0, 2)] : [])
                                 : head.shards.filter((k) => k.startsWith(t));
      const on = new Map();
      for (const entries of await Promise.all(mine.map(shard))) {
        for (const [word, postings] of entries) {
          if (!word.startsWith(t)) continue;
          for (const p of postings) {
            let got = on.get(p[0]);
            if (!got) on.set(p[0], got = { flags: 0, lines: [] });
            got.flags |= p[1];
            for (let i = 2; i < p.length; i++) got.lines.push(p[i]);
          }
        }
      }
      return on;
    }));
    const fewest = held.reduce((x, y) => (y.size < x.size ? y : x));
    const ids = [...fewest.keys()].filter((n) => held.every((on) => on.has(n)));
    ids.sort((x, y) => x - y);
    let results = [];
    for (const n of ids) {
      let score = 0;
      const termsOn = new Map();  // line -> how many of the terms stand in it
      for (const on of held) {
        const got = on.get(n);
        if (got.flags & 1) score += 100;
        if (got.flags & 2) score += 50;
        for (const line of new Set(got.lines)) termsOn.set(line, (termsOn.get(line) || 0) + 1);
      }
      let best = -1, bestTerms = 0;
      for (const [line, c] of termsOn)
        if (c > bestTerms || (c === bestTerms && line < best)) { best = line; bestTerms = c; }
      results.push({ n, score: score + Math.min(termsOn.size, 20), best, titled: score !== 0 });
    }
    results.sort((x, y) => y.score - x.score);
    results = results.slice(0, most);
    return Promise.all(results.map(async ({ n, score, best, titled }) => {
      const [issueAt, item, title, author, page] = head.articles[n];
      const issue = head.issues[issueAt];
      const r = { issue: issueAt, folder: issue.folder, item, title, author, spread: 1,
                  context: title, score };
      if (!titled && best >= 0) {
        const a = await lines(head, n);
        r.spread = a.spreadOf[best];
        r.context = a.lines[best];
      }
      r.href = issue.reader ? issue.reader + '#item=' + r.item + '&spread=' + r.spread
                            : issue.pages + page + '.html';
      r.issueTitle = issue.title;
      return r;
    }));
  }
  window.lumoSearch = search;
  const box = document.getElementById('q');
  const list = document.getElementById('results');
  let asked = 0;
  async function show() {
    const mine = ++asked;
    const found = box.value.trim() === '' ? [] : await search(box.value);
    if (mine !== asked) return;
    list.replaceChildren(...found.map((r) => {
      const li = document.createElement('li');
      const a = document.createElement('a');
      a.href = r.href;
      a.textContent = r.title;
      li.append(a, r.author ? ' (' + r.author + ')' : '', ', ' + r.issueTitle);
      const c = document.createElement('div');
      c.className = 'context';
      c.textContent = r.context;
      li.append(c);
      return li;
    }));
  }
  box.addEventListener('focus', load, { once: true });
  box.addEventListener('input', show);
  document.getElementById('search').addEventListener('submit', (e) => {
    e.preventDefault();
    show();
  });
})();
)JS";

// Opens html and body, which export_::kPageEnd closes, so a page has to end with it. The title is
// escaped here and must come in plain; `css` goes in as it is and must already be fit for an
// attribute.
std::string PageStart(std::string_view title, std::string_view css) {
  return "<!DOCTYPE html>\n<html lang=\"pl\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         Escape(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + std::string(css) +
         "\">\n</head>\n<body>\n";
}

// The first title picture that is present, or null when the issue has none. The pages and
// SiteFiles both ask here, so an img tag for cover.png is written exactly when the file is. The
// pointer leads into the issue's model and lasts no longer than that.
const export_::Picture* Cover(const Issue& i) {
  for (const export_::Picture& p : i.model.titles)
    if (p.Present()) return &p;
  return nullptr;
}

// `src` is not escaped here: callers pass a fixed name, or one behind a path that UrlSegment has
// made. Without a cover the result is empty.
std::string CoverImg(const Issue& i, const std::string& src, bool lazy) {
  const export_::Picture* p = Cover(i);
  if (!p) return "";
  // The height is the one the picture is shown at, which need not be the number of rows stored.
  return "<img src=\"" + src + "\" alt=\"okładka: " + Escape(i.title) + "\" width=\"" +
         std::to_string(p->width) + "\" height=\"" + std::to_string(p->shownHeight) + "\"" +
         (lazy ? " loading=\"lazy\"" : "") + ">";
}

// Joins what is known of number and date: number "4" alone gives "nr 4", a date alone stands
// without a comma, and neither gives an empty string, for which callers leave out the paragraph.
// The result is plain text that callers must escape.
std::string Facts(const Issue& i) {
  std::string facts;
  if (!i.number.empty()) facts = "nr " + i.number;
  if (!i.date.empty()) facts += (facts.empty() ? "" : ", ") + i.date;
  return facts;
}

// `paths` runs parallel to lib.issues: paths[k] is the link to issue k's folder, already
// percent-escaped and ending in "/", which is why it goes into the attributes as it is.
std::string ShelfPage(const Library& lib, const std::vector<std::string>& paths) {
  const std::string name = lib.name.empty() ? "Biblioteka" : lib.name;
  std::string out = PageStart(name, "shelf.css");
  out += "<h1>" + Escape(name) + "</h1>\n";
  // The search script looks up the ids "search", "q" and "results" as soon as it runs and hangs
  // its listeners on the first two, so they must stay the same in both places.
  out +=
      "<form id=\"search\" role=\"search\" action=\"#\">\n<p><label for=\"q\">Szukaj w "
      "artykułach:</label>\n<input id=\"q\" type=\"search\" autocomplete=\"off\"></p>\n"
      "</form>\n<ol id=\"results\" aria-live=\"polite\"></ol>\n";
  out += "<ul class=\"shelf\">\n";
  for (size_t k = 0; k < lib.issues.size(); ++k) {
    const Issue& i = lib.issues[k];
    const std::string page = paths[k] + "index.html";
    out += "<li>\n";
    if (Cover(i))
      out += "<a href=\"" + page + "\">" + CoverImg(i, paths[k] + "cover.png", true) + "</a>\n";
    out += "<h2><a href=\"" + page + "\">" + Escape(i.title) + "</a></h2>\n";
    if (const std::string f = Facts(i); !f.empty()) out += "<p>" + Escape(f) + "</p>\n";
    if (i.Damaged()) out += "<p class=\"damaged\">uszkodzony</p>\n";
    out += "</li>\n";
  }
  // With defer the script runs once the page is parsed, when the elements it looks up exist. Its
  // fetches name "search/..." relative to the page, so it works only from a page at the site's
  // top.
  out += "</ul>\n<script src=\"search.js\" defer></script>\n";
  return out + std::string(export_::kPageEnd);
}

// The page lies at issues/<folder>/index.html, two folders down, hence "../../" before whatever
// lies at the top. `reader` is relative to the top as well; when it is empty the articles link to
// the issue's text export.
std::string IssuePage(const Library& lib, const Issue& i, const std::string& reader) {
  std::string out = PageStart(i.title, "../../shelf.css");
  out += "<p><a href=\"../../index.html\">← " + Escape(lib.name.empty() ? "Biblioteka" : lib.name) +
         "</a></p>\n";
  out += "<h1>" + Escape(i.title) + "</h1>\n";
  if (const std::string f = Facts(i); !f.empty()) out += "<p>" + Escape(f) + "</p>\n";
  if (Cover(i)) out += "<p>" + CoverImg(i, "cover.png", false) + "</p>\n";
  if (i.Damaged()) {
    out += "<p class=\"damaged\">Ten numer jest uszkodzony:</p>\n<ul class=\"damaged\">\n";
    for (const std::string& f : i.faults) out += "<li>" + Escape(f) + "</li>\n";
    out += "</ul>\n";
  }
  out += "<p>";
  if (!reader.empty()) out += "<a href=\"../../" + Escape(reader) + "\">Czytaj</a> · ";
  out += "<a href=\"text/index.html\">Wersja tekstowa</a></p>\n";
  for (const export_::Section& s : i.model.sections) {
    if (s.lines.empty()) continue;
    out += "<h2>" + Escape(s.name) + "</h2>\n<ul class=\"menu\">\n";
    for (const export_::MenuLine& l : s.lines) {
      if (l.heading) {
        out += "<li class=\"heading\">" + Escape(l.title) + "</li>\n";
        continue;
      }
      // A line that opens no article has nothing to link to; the test also keeps a negative number
      // from being used as an index below.
      if (l.article < 0) continue;
      const export_::Article& a = i.model.articles[l.article];
      // For item 5 of folder "x" with a reader this gives
      // "../../reader/index.html?issue=../issues/x/#item=5&spread=1". The search script builds the
      // same "#item=" and "&spread=" ending, so the two must change together.
      const std::string href =
          reader.empty() ? "text/" + a.name + ".html"
                         : "../../" + reader + "#item=" + std::to_string(l.item) + "&spread=1";
      // The address is escaped as a whole because its "&" stands inside an HTML attribute.
      out += "<li><a href=\"" + Escape(href) + "\">" + Escape(l.title) + "</a>";
      if (!l.author.empty()) out += " <span>" + Escape(l.author) + "</span>";
      out += "</li>\n";
    }
    out += "</ul>\n";
  }
  return out + std::string(export_::kPageEnd);
}

std::vector<uint8_t> Bytes(const fs::path& file) {
  return authoring::ReadFileBytes(file, authoring::kIssueFileLimit, "a file of the site");
}

}  // namespace

// Works on bytes, not characters: "ą" is C4 85 in UTF-8 and becomes "%C4%85", and a space becomes
// "%20". "/" is escaped too, so the argument must be one segment and not a whole path.
std::string UrlSegment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Unsigned, so that a byte from 0x80 up stays positive and c >> 4 is 0..15, a valid index into
  // kHex.
  for (unsigned char c : text) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The order of steps matters: the index is built first, the loop then gives each of its issues the
// links, and only then is it turned into files. ShelfPage likewise needs `paths` complete.
std::vector<SiteFile> SiteFiles(const Library& lib, const fs::path& libraryDir,
                                const fs::path& reader) {
  (void)libraryDir;
  std::vector<SiteFile> files;
  const bool withReader = !reader.empty();
  if (withReader) {
    std::vector<fs::path> found;
    // Names are gathered before any file is read. The order a directory is walked in is
    // unspecified, which does no harm because the whole list is sorted at the end.
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(reader)) {
      if (!e.is_regular_file()) continue;
      const fs::path rel = e.path().lexically_relative(reader);
      // Compares the first part of the relative path, so only a top-level "issue" and what lies
      // under it is left out; "assets/issue/a" would be kept.
      if (*rel.begin() == "issue") continue;  // the web build's own sample issue
      found.push_back(rel);
    }
    for (const fs::path& rel : found)
      files.push_back({"reader/" + rel.generic_string(), Bytes(reader / rel)});
  }
  // Its issues stand in the library's order, so index.issues[k] and lib.issues[k] are the same
  // issue throughout the loop.
  SearchIndex index = BuildSearchIndex(lib);
  // The folders by their names on disk, and in links by those names escaped.
  std::vector<std::string> paths;
  for (size_t k = 0; k < lib.issues.size(); ++k) {
    const Issue& i = lib.issues[k];
    const std::string dir = "issues/" + i.folder + "/";
    const std::string url = "issues/" + UrlSegment(i.folder) + "/";
    paths.push_back(url);
    std::string readerUrl;
    // A damaged issue gets no reader address, so its page and the search results lead to its text
    // instead. The "../" after "issue=" is counted from reader/, where the reader's page lies, not
    // from the page holding the link.
    if (withReader && !i.Damaged()) readerUrl = "reader/index.html?issue=../" + url;
    index.issues[k].reader = readerUrl;
    index.issues[k].pages = url + "text/";
    // The reader fetches the issue's files from its folder: all of them, as the library has.
    std::vector<fs::path> own;
    // Does not go into subfolders: only files lying directly beside the issue's main file are
    // copied.
    for (const fs::directory_entry& e : fs::directory_iterator(i.file.parent_path()))
      if (e.is_regular_file()) own.push_back(e.path());
    for (const fs::path& f : own) {
      std::string name = f.filename().string();
      // The comparison holds because the iterator builds its paths from the same parent path that
      // i.file has. Another file already called "lumo.prg" in that folder would then clash and
      // stop the build below.
      if (f == i.file) name = "lumo.prg";  // the name the reader's page asks for
      files.push_back({dir + name, Bytes(f)});
    }
    if (const export_::Picture* p = Cover(i)) files.push_back({dir + "cover.png", p->png});
    files.push_back(File(dir + "index.html", IssuePage(lib, i, readerUrl)));
    // The folder "text/" must match both the `pages` link given to the index above and the links
    // IssuePage writes.
    for (export_::OutputFile& f : export_::HtmlFiles(i.model))
      files.push_back({dir + "text/" + f.name, std::move(f.bytes)});
  }
  files.push_back(File("index.html", ShelfPage(lib, paths)));
  files.push_back(File("shelf.css", kStyle));
  files.push_back(File("search.js", kSearchScript));
  for (export_::OutputFile& f : SearchIndexFiles(index))
    files.push_back({"search/" + f.name, std::move(f.bytes)});
  // Sorting makes the result independent of the order directories were read in, and puts equal
  // paths next to each other, which the check below relies on.
  std::sort(files.begin(), files.end(),
            [](const SiteFile& a, const SiteFile& b) { return a.path < b.path; });
  // Starts at 1 because each path is compared with the one before it, so an empty list is fine. An
  // issue folder with its own "index.html", for example, clashes with the page made for it;
  // without the check one would overwrite the other on disk.
  for (size_t k = 1; k < files.size(); ++k)
    if (files[k].path == files[k - 1].path)
      throw std::runtime_error(files[k].path + ": two files of the site by one name");
  return files;
}

void WriteSite(const std::vector<SiteFile>& files, const fs::path& dir,
               const fs::path& libraryDir) {
  std::error_code ec;
  // The error code keeps a missing folder from throwing; it simply counts as not existing.
  const bool exists = fs::is_directory(dir, ec);
  // canonical resolves symbolic links, so the checks and the swap deal with the real folder, but
  // it needs an existing path; a new one is only made absolute and tidied.
  fs::path target = exists ? fs::canonical(dir) : fs::absolute(dir).lexically_normal();
  // A path given with a trailing "/" has an empty last part: "/a/site/" becomes "/a/site", whose
  // parent is then "/a" and not the folder itself.
  if (target.filename().empty()) target = target.parent_path();
  const fs::path lib = fs::canonical(libraryDir);
  // The way from the target to the library. For library "/a/lib", target "/a" gives "lib" and
  // target "/a/lib" gives ".", both refused, while "/a/site" gives "../lib" and passes. An empty
  // result means that no relative path exists.
  const fs::path rel = lib.lexically_relative(target);
  if (!rel.empty() && *rel.begin() != "..")
    throw std::runtime_error(dir.string() +
                             ": the library is in it, and the site would replace "
                             "it; refused, nothing written");
  // search/index.json is the mark of a site made here. An empty folder is accepted without it; if
  // the index file were ever renamed, sites already written would be refused.
  if (exists && !fs::is_empty(target) && !fs::exists(target / "search" / "index.json"))
    throw std::runtime_error(dir.string() +
                             ": a folder holding something other than a site "
                             "made here; refused, nothing written");
  if (exists && util::HoldsCurrentFolder(target))
    throw std::runtime_error(dir.string() +
                             ": the current folder is in it, and the site is "
                             "replaced whole; refused, nothing written (run it from elsewhere)");
  // The new folder is made beside the target, so the parent has to exist first.
  fs::create_directories(target.parent_path());
  util::RemoveStaleTemporaries(target.parent_path());
  util::StagingFolder staging(target);
  for (const SiteFile& f : files) {
    // Paths in `files` are relative with "/"; their folders are made as needed, since the list
    // holds files only.
    const fs::path to = staging.path() / f.path;
    fs::create_directories(to.parent_path());
    util::WriteFileAtomic(to, f.bytes);
  }
  // Lets other users, such as the account of a web server, list and enter the site's top folder.
  // It is set before the swap, so the folder has these rights from the moment it is in place;
  // folders inside it are not changed.
  fs::permissions(staging.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
  // The old site stands untouched until this call, so a failure while the files are being written
  // leaves it as it was.
  util::SwapFolderIntoPlace(staging, target, exists, dir.string());
}

}  // namespace library
