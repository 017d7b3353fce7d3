/*
 * Converts text between UTF-8, Unicode code points and single code page bytes, with one constant
 * table serving both directions of the byte mapping. Going to bytes, the whole text is decoded
 * first and then mapped character by character, so malformed UTF-8 anywhere is reported before a
 * character the code page lacks, even one that stands earlier. Coming back, each byte becomes a
 * code point that is appended as UTF-8, and this direction has no failing input. Apart from the
 * table no state is shared, and a failed conversion throws without returning partial output.
 */
#include "authoring/codepage852.h"

#include <array>
#include <cstdio>

namespace authoring {
namespace {

// Bytes 80h..FFh. The lower half is ASCII.
// clang-format off
constexpr std::array<char16_t, 128> kUpperHalf = {
    // 80h
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u016F', u'\u0107', u'\u00E7',
    u'\u0142', u'\u00EB', u'\u0150', u'\u0151', u'\u00EE', u'\u0179', u'\u00C4', u'\u0106',
    // 90h
    u'\u00C9', u'\u0139', u'\u013A', u'\u00F4', u'\u00F6', u'\u013D', u'\u013E', u'\u015A',
    u'\u015B', u'\u00D6', u'\u00DC', u'\u0164', u'\u0165', u'\u0141', u'\u00D7', u'\u010D',
    // A0h
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u0104', u'\u0105', u'\u017D', u'\u017E',
    u'\u0118', u'\u0119', u'\u00AC', u'\u017A', u'\u010C', u'\u015F', u'\u00AB', u'\u00BB',
    // B0h
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u00C1', u'\u00C2', u'\u011A',
    u'\u015E', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u017B', u'\u017C', u'\u2510',
    // C0h
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u0102', u'\u0103',
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u00A4',
    // D0h
    u'\u0111', u'\u0110', u'\u010E', u'\u00CB', u'\u010F', u'\u0147', u'\u00CD', u'\u00CE',
    u'\u011B', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u0162', u'\u016E', u'\u2580',
    // E0h
    u'\u00D3', u'\u00DF', u'\u00D4', u'\u0143', u'\u0144', u'\u0148', u'\u0160', u'\u0161',
    u'\u0154', u'\u00DA', u'\u0155', u'\u0170', u'\u00FD', u'\u00DD', u'\u0163', u'\u00B4',
    // F0h
    u'\u00AD', u'\u02DD', u'\u02DB', u'\u02C7', u'\u02D8', u'\u00A7', u'\u00F7', u'\u00B8',
    u'\u00B0', u'\u00A8', u'\u02D9', u'\u0171', u'\u0158', u'\u0159', u'\u25A0', u'\u00A0',
};
// clang-format on

std::string CharName(char32_t c) {
  // Room for "U+", up to eight hexadecimal digits of a 32-bit value and the terminator, 11 bytes
  // in all.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace

std::optional<uint8_t> ToCp852(char32_t c) {
  if (c < 0x80) return static_cast<uint8_t>(c);
  // The position in the table gives the byte: U+0141 is found at index 1Dh, so the result is 9Dh.
  for (size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == c) return static_cast<uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

char32_t FromCp852(uint8_t byte) { return byte < 0x80 ? byte : kUpperHalf[byte - 0x80]; }

// The position goes into the message text and is also kept as numbers, so a caller need not parse
// it back out.
TextError::TextError(const std::string& source, int line, int column, const std::string& what)
    : std::runtime_error(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         what),
      line_(line),
      column_(column) {}

namespace {

// Most such texts were saved in another encoding (a Windows or DOS code page).
constexpr const char* kNotUtf8 = "; the file is not UTF-8: save it as UTF-8";

}  // namespace

std::u32string DecodeUtf8(std::string_view text, const std::string& source) {
  std::u32string out;
  out.reserve(text.size());
  int line = 1, column = 1;
  size_t i = 0;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
  while (i < text.size()) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    int length = 0;
    // `least` is the smallest value that needs a sequence of this length; it stays 0 for ASCII,
    // which cannot be overlong.
    char32_t c = 0, least = 0;
    if (b0 < 0x80) {
      length = 1, c = b0;
    } else if ((b0 & 0xE0) == 0xC0) {
      length = 2, c = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      length = 3, c = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      length = 4, c = b0 & 0x07, least = 0x10000;
    } else {
      throw TextError(source, line, column, "invalid UTF-8 byte " + std::to_string(b0) + kNotUtf8);
    }
    // Must come before the loop below, which reads text[i + k] without a bounds check of its own.
    // As i is below the size here, the subtraction cannot wrap.
    if (text.size() - i < static_cast<size_t>(length))
      throw TextError(source, line, column,
                      std::string("UTF-8 sequence cut off at the end of the text") + kNotUtf8);
    for (int k = 1; k < length; ++k) {
      const auto b = static_cast<uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80)
        throw TextError(source, line, column, std::string("broken UTF-8 sequence") + kNotUtf8);
      // Each continuation byte adds six low bits: C5h 82h starts as 5, then (5 << 6) | 2 gives
      // 142h.
      c = (c << 6) | (b & 0x3F);
    }
    // C0h 80h, for example, decodes to 0, below the 80h a two-byte form must reach.
    if (c < least)
      throw TextError(source, line, column, std::string("overlong UTF-8 sequence") + kNotUtf8);
    // Lead bytes F5h to F7h pass the bit tests above and are stopped here, since they give at
    // least 140000h.
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
      throw TextError(source, line, column,
                      "UTF-8 sequence for no character (" + CharName(c) + ")" + kNotUtf8);
    out.push_back(c);
    i += length;
    // Only a line feed starts a new line; a carriage return or a tab counts as one column.
    if (c == U'\n') {
      ++line, column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

// Does not check its input: `c` has to be a valid code point. A surrogate would be written as
// three bytes that DecodeUtf8 refuses. U+2591 becomes E2h 96h 91h.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string EncodeUtf8(std::u32string_view text) {
  std::string out;
  // One byte per character is the least needed; the string grows when characters take more.
  out.reserve(text.size());
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

std::vector<uint8_t> Utf8ToCp852(std::string_view text, const std::string& source) {
  const std::u32string chars = DecodeUtf8(text, source);
  std::vector<uint8_t> out;
  out.reserve(chars.size());
  // Decoding keeps no positions, so they are counted again, by the same rules as in DecodeUtf8, to
  // make both kinds of error point at places in the same way.
  int line = 1, column = 1;
  for (char32_t c : chars) {
    const std::optional<uint8_t> b = ToCp852(c);
    if (!b) {
      std::string shown;
      AppendUtf8(shown, c);
      throw TextError(source, line, column,
                      "\"" + shown + "\" (" + CharName(c) + ") is not in code page 852");
    }
    out.push_back(*b);
    if (c == U'\n') {
      ++line, column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

std::string Cp852ToUtf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) AppendUtf8(out, FromCp852(b));
  return out;
}

}  // namespace authoring
