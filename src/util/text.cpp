/*
 * Three escapers that go through the text byte by byte into a new string. Bytes from 0x80 up pass
 * unchanged through the first and the last, so UTF-8 text survives there, while QuotedName writes
 * each of them in hex.
 */
#include "util/text.h"

#include <cstdio>

namespace util {

std::string EscapeControlBytes(std::string_view text, bool keepLayout) {
  std::string out;
  // Unsigned, because a signed 0xC5 would be negative, count as below 0x20 and be escaped.
  for (unsigned char c : text) {
    bool layout = keepLayout && (c == '\n' || c == '\t');
    if ((c < 0x20 && !layout) || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string QuotedName(std::string_view name) {
  std::string out = "\"";
  for (unsigned char c : name) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    }
  }
  return out + "\"";
}

std::string TomlString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace util
