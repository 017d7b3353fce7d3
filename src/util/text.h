#pragma once
#include <string>
#include <string_view>

namespace util {

// `text` with its control bytes written as \xNN, so that nothing taken from a file or an
// argument (an escape sequence, a bell) acts on the terminal when shown. Line breaks and tabs
// stay as they are when `keepLayout` is set.
std::string EscapeControlBytes(std::string_view text, bool keepLayout = true);

// A stored name in quotes, every byte outside printable ASCII (and the quote and backslash)
// written as \xNN.
std::string QuotedName(std::string_view name);

// `text` as a TOML basic string, quotes included.
std::string TomlString(std::string_view text);

}  // namespace util
