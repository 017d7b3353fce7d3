#pragma once
// Code page 852 (DOS Latin 2), the character set of the texts and font, and the UTF-8
// the editable sources are written in.
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

// The code page byte of a character, or nothing when the code page has no such character.
// Bytes 00h..7Fh are ASCII (control characters included).
std::optional<uint8_t> ToCp852(char32_t c);
// The character a code page byte stands for; every byte has one.
char32_t FromCp852(uint8_t byte);

// A text that is not valid UTF-8, or holds a character the code page lacks. The message names
// the source, the line and the column (both from 1, the column counted in characters).
class TextError : public std::runtime_error {
 public:
  TextError(const std::string& source, int line, int column, const std::string& what);
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// UTF-8 to characters. Refuses overlong forms, surrogates, values past U+10FFFF and cut-off
// sequences; a leading byte-order mark is dropped. `source` names the text in messages.
std::u32string DecodeUtf8(std::string_view text, const std::string& source);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);

// UTF-8 text to code page bytes and back; a character outside the code page is a TextError.
std::vector<uint8_t> Utf8ToCp852(std::string_view text, const std::string& source);
std::string Cp852ToUtf8(std::span<const uint8_t> bytes);

}  // namespace authoring
