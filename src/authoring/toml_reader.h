#pragma once
// What the readers of our TOML files share: errors that name the file, line and column, and
// tables that refuse keys they do not know.
#include <toml++/toml.h>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/codepage852.h"
#include "authoring/nearest.h"

namespace authoring {

class TomlReader {
 public:
  explicit TomlReader(std::string sourceName) : sourceName_(std::move(sourceName)) {}

  [[noreturn]] void Fail(const toml::source_region& at, const std::string& message) const {
    std::string where = sourceName_;
    if (at.begin)
      where += ":" + std::to_string(at.begin.line) + ":" + std::to_string(at.begin.column);
    throw std::runtime_error(where + ": " + message);
  }
  [[noreturn]] void Fail(const toml::node* at, const std::string& message) const {
    Fail(at ? at->source() : toml::source_region{}, message);
  }

  // The text as TOML; text that is not UTF-8 is said to be so, where it first fails.
  toml::table Parse(std::string_view text) const {
    DecodeUtf8(text, sourceName_);
    try {
      return toml::parse(text, sourceName_);
    } catch (const toml::parse_error& e) {
      Fail(e.source(), PlainWords(e.description()));
    }
  }

  // The parser's own words, said as an editor would look for the fault.
  static std::string PlainWords(std::string_view raw) {
    struct Said {
      std::string_view found, plain;
    };
    static constexpr Said kSaid[] = {
        {"control characters other than TAB",
         "a string is not closed on its line, or holds a control character: end it with a quote "
         "before the line ends (\"\"\" quotes may span lines)"},
        {"end-of-file", "the file ends before this is closed"},
        {"cannot redefine existing", "this is given twice"},
        {"expected '=', saw", "a key needs \"=\" and a value after it"},
        {"expected a comment or whitespace", "only a comment may follow a value on its line"},
        {"expected ']'", "a table's name is not closed with \"]\" (\"]]\" for [[...]])"},
    };
    for (const Said& s : kSaid)
      if (raw.find(s.found) != std::string_view::npos)
        return std::string(s.plain) + " (" + std::string(raw) + ")";
    return std::string(raw);
  }

  // A misspelt key is refused, not ignored, and the keys there are are named.
  // With `errors`, every such key is added there and none throws.
  void OnlyKeys(const toml::table& t, std::initializer_list<std::string_view> keys,
                const std::string& what, std::vector<std::string>* errors = nullptr) const {
    for (auto&& [key, node] : t) {
      if (std::find(keys.begin(), keys.end(), key.str()) != keys.end()) continue;
      std::string known;
      std::vector<std::string> names;
      for (std::string_view k : keys) {
        known += (known.empty() ? "" : ", ") + std::string(k);
        names.emplace_back(k);
      }
      // An array of tables' key has no place of its own; its first table has.
      const toml::source_region at = key.source().begin ? key.source() : Place(node);
      try {
        Fail(at, what + " has no key \"" + std::string(key.str()) + "\" (it knows " + known + ")" +
                     DidYouMean(key.str(), names));
      } catch (const std::runtime_error& e) {
        if (!errors) throw;
        errors->push_back(e.what());
      }
    }
  }

  static toml::source_region Place(const toml::node& n) {
    if (n.source().begin) return n.source();
    if (const toml::array* a = n.as_array())
      if (!a->empty()) return Place((*a)[0]);
    return n.source();
  }

  std::optional<std::string> String(const toml::table& t, std::string_view key) const {
    const toml::node* n = t.get(key);
    if (!n) return std::nullopt;
    if (!n->is_string()) Fail(n, "\"" + std::string(key) + "\" must be a string");
    return n->as_string()->get();
  }

 protected:
  const std::string& sourceName() const { return sourceName_; }

 private:
  std::string sourceName_;
};

}  // namespace authoring
