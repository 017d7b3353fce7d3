#include "screen_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "authoring/codepage852.h"
#include "authoring/contents.h"
#include "export/issue_model.h"
#include "menu/state.h"
#include "reader/state.h"

namespace lumoweb {
namespace {

constexpr size_t kLineBytes = 40, kPageLines = 17, kPageBytes = kLineBytes * kPageLines;

void Json(std::string& out, std::string_view text) {
  out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// As the export has menu texts: control bytes, which the menu shows as glyphs, become spaces.
std::string Utf8(std::string_view cp) {
  std::vector<uint8_t> bytes(cp.begin(), cp.end());
  for (uint8_t& b : bytes)
    if (b < 0x20 || b == 0x7F) b = ' ';
  return authoring::Cp852ToUtf8(bytes);
}

// Whether the page buffer holds the contents as the menu builds it: the index's titles line by
// line, blank for empty records. (MenuMode alone does not say it: a click on a blank line of the
// contents clears it while the contents stay on the screen.)
bool HoldsContents(const lumo::ReaderState& r) {
  if (r.PageCount != 6) return false;
  for (size_t k = 0; k < std::size(r.ArticleIndex); ++k) {
    const lumo::IndexRecord& record = r.ArticleIndex[k];
    const uint8_t* line = r.PageBuffer + k * kLineBytes;
    const bool empty = std::memcmp(record.FileName.chars, "empty", 5) == 0;
    for (int j = 0; j < authoring::kIndexFieldChars; ++j)
      if (line[j] != (empty ? ' ' : record.Title.chars[j])) return false;
  }
  return true;
}

std::string Contents(const lumo::ReaderState& r, const lumo::MenuState& m) {
  std::string out = R"({"kind":"contents","pages":[)";
  for (int side = 0; side < 2; ++side) {
    const int page = r.CurrentPage + side;
    if (side) out += ',';
    out += '[';
    bool first = true;
    for (int row = 0; row < static_cast<int>(kPageLines) && page >= 0; ++row) {
      const size_t k = size_t(page) * kPageLines + row;
      if (k >= std::size(r.ArticleIndex)) break;
      // The line as the menu draws it: the 38 characters the page buffer holds.
      const std::string_view shown(reinterpret_cast<const char*>(r.PageBuffer + k * kLineBytes),
                                   authoring::kIndexFieldChars);
      // The stored name's characters, whatever its length byte says, as the menu compares them.
      const std::string_view entry(reinterpret_cast<const char*>(r.ArticleIndex[k].FileName.chars),
                                   authoring::kIndexFieldChars);
      if (entry.substr(0, 5) == "empty") continue;
      const bool heading = entry.substr(0, 5) == "dzial";
      const authoring::MenuLine split = authoring::SplitMenuLine(shown);
      std::string title =
          heading ? Utf8(shown.substr(0, shown.find_last_not_of(' ') + 1)) : Utf8(split.title);
      const std::string author = heading ? std::string() : Utf8(split.author);
      if (title.find_first_not_of(' ') == std::string::npos && author.empty()) continue;
      if (!first) out += ',';
      first = false;
      out += R"({"title":)";
      Json(out, title);
      out += R"(,"author":)";
      Json(out, author);
      out += R"(,"heading":)";
      out += heading ? "true" : "false";
      out += R"(,"selected":)";
      out += side == int(m.MenuSide) && row == int(m.MenuRow) ? "true" : "false";
      out += '}';
    }
    out += ']';
  }
  return out + "]}";
}

std::string Article(const lumo::ReaderState& r) {
  const size_t from = size_t(std::max<int>(r.CurrentPage, 0)) * kPageBytes;
  const size_t to = std::min(from + 2 * kPageBytes, sizeof r.PageBuffer);
  if (from >= to) return {};
  int control = 0;
  const auto blocks = export_::ArticleBlocks({r.PageBuffer + from, to - from}, control);
  using Kind = export_::TextBlock::Kind;
  std::string out = R"({"kind":"article","blocks":[)";
  bool first = true;
  for (const auto& b : blocks) {
    std::string text;
    for (const auto& line : b.lines) {
      if (!text.empty()) text += b.kind == Kind::Preformatted ? '\n' : ' ';
      text += line;
    }
    if (b.kind != Kind::Rule && text.find_first_not_of(' ') == std::string::npos) continue;
    if (!first) out += ',';
    first = false;
    const char* kind = b.kind == Kind::Heading        ? "h"
                       : b.kind == Kind::ListItem     ? "li"
                       : b.kind == Kind::Preformatted ? "pre"
                       : b.kind == Kind::Rule         ? "hr"
                                                      : "p";
    out += R"({"kind":")";
    out += kind;
    out += R"(","text":)";
    Json(out, text);
    out += '}';
  }
  if (first) return {};  // nothing but blank bytes: no text on the screen
  return out + "]}";
}

}  // namespace

std::string ScreenText(std::span<const uint8_t> data) {
  constexpr size_t kReader = lumo::DataAt<lumo::ReaderState>::offset;
  constexpr size_t kMenu = lumo::DataAt<lumo::MenuState>::offset;
  if (data.size() < kMenu + sizeof(lumo::MenuState)) return {};
  // The program keeps its variables in the machine's memory in this very layout.
  const auto& r = *reinterpret_cast<const lumo::ReaderState*>(data.data() + kReader);
  const auto& m = *reinterpret_cast<const lumo::MenuState*>(data.data() + kMenu);
  return HoldsContents(r) ? Contents(r, m) : Article(r);
}

}  // namespace lumoweb
