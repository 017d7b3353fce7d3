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

#include "authoring/codepage852.h"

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
      Fail(e.source(), std::string(e.description()));
    }
  }

  // A misspelt key is refused, not ignored, and the keys there are are named.
  void OnlyKeys(const toml::table& t, std::initializer_list<std::string_view> keys,
                const std::string& what) const {
    for (auto&& [key, node] : t) {
      (void)node;
      if (std::find(keys.begin(), keys.end(), key.str()) != keys.end()) continue;
      std::string known;
      for (std::string_view k : keys) known += (known.empty() ? "" : ", ") + std::string(k);
      Fail(key.source(), what + " has no key \"" + std::string(key.str()) +
                             "\" (it knows " + known + ")");
    }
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
