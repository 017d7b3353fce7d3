// The EPUB 3 book: the contents as its navigation document, one chapter per article, the
// issue's title picture as the cover.
#include <zip.h>

#include <memory>
#include <optional>
#include <stdexcept>

#include "export/export.h"
#include "export/markup.h"

namespace export_ {
namespace {

// Reading systems bring their own colours and fonts; the book asks for little.
constexpr std::string_view kBookCss =
    "img { max-width: 100%; image-rendering: pixelated; }\n"
    ".cover { text-align: center; margin: 0; }\n"
    ".author { font-style: italic; }\n"
    ".repeat { display: none; }\n"
    "pre { white-space: pre-wrap; }\n";

// Reading systems open this entry first to find the package, so its full-path has to match the
// name under which EpubBook adds package.opf.
constexpr std::string_view kContainer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
    "<rootfiles>\n"
    "<rootfile full-path=\"EPUB/package.opf\" media-type=\"application/oebps-package+xml\"/>\n"
    "</rootfiles>\n"
    "</container>\n";

// The book's date is fixed: the same issue gives the same book.
constexpr std::string_view kModified = "1980-01-01T00:00:00Z";

// An identifier of the issue's bytes: a UUID (of the kind whose bits are the maker's own) from
// the first 16 bytes of their SHA-256.
std::string Uuid(const std::array<uint8_t, 32>& digest) {
  std::array<uint8_t, 16> u;
  std::copy(digest.begin(), digest.begin() + 16, u.begin());
  // Byte 6 gets version 8 in its high half and byte 8 the variant bits 10 at its top; the other
  // bits stay the digest's. So 0xAB in byte 6 becomes 0x8B, and 0xFF in byte 8 becomes 0xBF.
  u[6] = static_cast<uint8_t>((u[6] & 0x0F) | 0x80);
  u[8] = static_cast<uint8_t>((u[8] & 0x3F) | 0x80);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "urn:uuid:";
  for (size_t i = 0; i < u.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the usual 8-4-4-4-12 grouping of hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += kHex[u[i] >> 4];
    out += kHex[u[i] & 15];
  }
  return out;
}

// The XML declaration has to be the very first thing in the page. The body goes in as it is, so
// callers must pass finished markup with its texts already escaped.
std::string XmlPage(std::string_view title, std::string_view body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + PageStart(title, "style.css") +
         std::string(body) + std::string(kPageEnd);
}

std::string NavPage(const IssueModel& m) {
  std::string body = "<nav epub:type=\"toc\" id=\"toc\">\n<h1>Spis treści</h1>\n<ol>\n";
  for (const Section& s : m.sections) {
    std::string items;
    for (const MenuLine& l : s.lines) {
      // Each chapter once, where the menu lists it first.
      if (l.heading || l.article < 0 || m.articles[l.article].item != l.item) continue;
      const Article& a = m.articles[l.article];
      items += "<li><a href=\"" + a.name + ".xhtml\">" + Escape(a.title) +
               (a.author.empty() ? "" : " – " + Escape(a.author)) + "</a></li>\n";
    }
    // A section without a chapter is left out, since a navigation document may not hold an empty
    // list.
    if (!items.empty())
      body += "<li><span>" + Escape(s.name) + "</span>\n<ol>\n" + items + "</ol>\n</li>\n";
  }
  body += "</ol>\n</nav>\n";
  std::string page = XmlPage(m.title, body);
  // The navigation document's own attribute lives in the EPUB namespace.
  const std::string html = "<html xmlns=\"http://www.w3.org/1999/xhtml\"";
  // This depends on PageStart writing exactly this opening of the html tag. If that text changes,
  // find returns npos and replace throws std::out_of_range.
  page.replace(page.find(html), html.size(), html + " xmlns:epub=\"http://www.idpf.org/2007/ops\"");
  return page;
}

// Hrefs are relative to package.opf, so they lack the EPUB/ folder that EpubBook puts before the
// same names. A null cover leaves out its metadata, both manifest items and its spine entry
// together; an itemref without its item would make the package invalid.
std::string Package(const IssueModel& m, const Picture* cover) {
  std::string out =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
      "unique-identifier=\"issue\" xml:lang=\"" +
      Escape(m.language) +
      "\">\n"
      "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:identifier id=\"issue\">" +
      Uuid(m.sha256) + "</dc:identifier>\n<dc:title>" + Escape(m.title) +
      "</dc:title>\n<dc:language>" + Escape(m.language) + "</dc:language>\n";
  for (const std::string& editor : m.editors)
    out += "<dc:creator>" + Escape(editor) + "</dc:creator>\n";
  if (!m.date.empty()) out += "<dc:date>" + Escape(m.date) + "</dc:date>\n";
  out += "<dc:source>sha256:" + HexDigest(m.sha256) +
         "</dc:source>\n"
         "<meta property=\"dcterms:modified\">" +
         std::string(kModified) + "</meta>\n";
  // EPUB 2 readers find the cover through this element, EPUB 3 readers through the cover-image
  // property in the manifest. Its content must equal the id of the picture's item.
  if (cover) out += "<meta name=\"cover\" content=\"cover-image\"/>\n";
  out +=
      "</metadata>\n<manifest>\n"
      "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
      "properties=\"nav\"/>\n"
      "<item id=\"style\" href=\"style.css\" media-type=\"text/css\"/>\n";
  if (cover)
    out +=
        "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
        "<item id=\"cover-image\" href=\"" +
        cover->fileName + "\" media-type=\"image/png\" properties=\"cover-image\"/>\n";
  // The prefix keeps article ids apart from nav, style and cover, and makes them valid XML ids
  // even when a name starts with a digit.
  for (const Article& a : m.articles)
    out += "<item id=\"a-" + a.name + "\" href=\"" + a.name +
           ".xhtml\" media-type=\"application/xhtml+xml\"/>\n";
  out += "</manifest>\n<spine>\n";
  if (cover) out += "<itemref idref=\"cover\"/>\n";
  // Spine order is reading order: cover, contents, then the articles as the index first names
  // them.
  out += "<itemref idref=\"nav\"/>\n";
  for (const Article& a : m.articles) out += "<itemref idref=\"a-" + a.name + "\"/>\n";
  out += "</spine>\n</package>\n";
  return out;
}

// A zip archive built in memory, its entries in the order added, each dated 1980-01-01 00:00.
class Zip {
 public:
  Zip() {
    zip_error_t error;
    zip_error_init(&error);
    source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (source_) archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
    // A constructor that throws gets no destructor call, so the source is freed here. The message
    // is copied before zip_error_fini, which may release its text.
    if (!archive_) {
      if (source_) zip_source_free(source_);
      const std::string why = zip_error_strerror(&error);
      zip_error_fini(&error);
      throw std::runtime_error("cannot make a zip archive: " + why);
    }
    zip_error_fini(&error);
    // The opened archive owns one reference to the source and drops it on closing. This second one
    // keeps the finished bytes readable in Finish, and the destructor releases it.
    zip_source_keep(source_);
  }
  ~Zip() {
    // Still set only when Finish has not closed the archive, as after an exception; the archive is
    // then dropped unwritten.
    if (archive_) zip_discard(archive_);
    zip_source_free(source_);
  }
  Zip(const Zip&) = delete;
  Zip& operator=(const Zip&) = delete;

  // libzip reads an entry's bytes only at zip_close, so data_ keeps them until then. Each string
  // has its own allocation because a short string holds its characters inside itself and would
  // move when the vector grows.
  void Add(const std::string& name, std::string bytes, bool compress = true) {
    data_.push_back(std::make_unique<std::string>(std::move(bytes)));
    zip_source_t* s = zip_source_buffer(archive_, data_.back()->data(), data_.back()->size(), 0);
    zip_int64_t i = s ? zip_file_add(archive_, name.c_str(), s, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      // A successful zip_file_add takes the source over; after a failure it is still ours to free.
      if (s) zip_source_free(s);
      Fail();
    }
    const auto index = static_cast<zip_uint64_t>(i);
    // A DOS date packs the years since 1980, the month and the day: (1 << 5) | 1 is 33, the first
    // of January 1980. Without a fixed date libzip would use the current time and the book would
    // differ from run to run.
    if (zip_set_file_compression(archive_, index, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                                 compress ? 9 : 0) < 0 ||
        zip_file_set_dostime(archive_, index, 0, (1 << 5) | 1, 0) < 0)
      Fail();
  }

  // To be called once, after the last Add. A successful zip_close writes the archive into source_
  // and frees archive_, which is therefore cleared; after a failed one archive_ remains valid for
  // Fail and the destructor.
  std::vector<uint8_t> Finish() {
    if (zip_close(archive_) < 0) Fail();
    archive_ = nullptr;
    std::vector<uint8_t> out;
    if (zip_source_open(source_) < 0 || zip_source_seek(source_, 0, SEEK_END) < 0)
      throw std::runtime_error("cannot read the zip archive back");
    out.resize(static_cast<size_t>(zip_source_tell(source_)));
    if (zip_source_seek(source_, 0, SEEK_SET) < 0 ||
        zip_source_read(source_, out.data(), out.size()) != static_cast<zip_int64_t>(out.size())) {
      zip_source_close(source_);
      throw std::runtime_error("cannot read the zip archive back");
    }
    zip_source_close(source_);
    return out;
  }

 private:
  // Needs archive_ still open, since the error text is read from it; failures after the close
  // throw their own message.
  [[noreturn]] void Fail() {
    throw std::runtime_error(std::string("zip archive: ") + zip_strerror(archive_));
  }

  zip_source_t* source_ = nullptr;
  zip_t* archive_ = nullptr;
  // Members are destroyed after the destructor's body, so these bytes outlive the zip_discard
  // there.
  std::vector<std::unique_ptr<std::string>> data_;
};

std::string Chars(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

std::optional<std::vector<uint8_t>> EpubBook(const IssueModel& m) {
  // Its navigation document must list a chapter, and every article is one.
  if (m.articles.empty()) return std::nullopt;
  // The issue's own title picture, else the magazine's cover.
  const Picture* cover = m.titles[1].Present()   ? &m.titles[1]
                         : m.titles[0].Present() ? &m.titles[0]
                                                 : nullptr;
  Zip zip;
  // The EPUB container format wants this entry first and uncompressed, so that a file's type can
  // be told from its opening bytes. Zip keeps the order of the Add calls, so nothing may be added
  // before it.
  zip.Add("mimetype", "application/epub+zip", false);
  zip.Add("META-INF/container.xml", std::string(kContainer));
  zip.Add("EPUB/package.opf", Package(m, cover));
  zip.Add("EPUB/nav.xhtml", NavPage(m));
  zip.Add("EPUB/style.css", std::string(kBookCss));
  if (cover) {
    zip.Add("EPUB/" + cover->fileName, Chars(cover->png));
    zip.Add("EPUB/cover.xhtml",
            XmlPage(m.title, "<p class=\"cover\"><img src=\"" + cover->fileName +
                                 "\" alt=\"title picture\"/></p>\n"));
  }
  // ReadIndex reserves nav, cover and style, so no chapter takes the name of the book's own pages.
  for (const Article& a : m.articles)
    zip.Add("EPUB/" + a.name + ".xhtml",
            XmlPage(a.title, "<section>\n" + ArticleMarkup(a) + "</section>\n"));
  return zip.Finish();
}

}  // namespace export_
