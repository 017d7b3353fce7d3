/*
 * Finds where a Polish word in code page 852 bytes may be hyphenated. HyphenationPoints trims the
 * word to its run of letters, Patterns maps that run to lower-case bytes in the dictionary's own
 * character set and asks libhyphen, and the resulting positions are shifted back to the caller's
 * word. Dictionary and byte table are loaded on first use and shared by later calls.
 */
#include "authoring/hyphenation.h"

#include <hyphen.h>
#include <iconv.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <string>

#include "authoring/codepage852.h"

namespace authoring {
namespace {

constexpr int kLeastLetters = 2;  // on either side of a break

// Unicode to lower case, for the letters code page 852 holds (Latin-1 and Latin Extended-A).
char32_t Lower(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x100 && c <= 0x17F) {
    // Capital and small letter are neighbours here, but which comes first in parity varies: 0x104
    // is even and gives 0x105, while 0x141 lies in an odd-capital range and gives 0x142.
    const bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    return (c % 2 == 1) == oddUpper ? c + 1 : c;
  }
  return c;
}

class Patterns {
 public:
  Patterns() : dict_(hnj_hyphen_load(LUMO_HYPHEN_PL), hnj_hyphen_free) {
    if (!dict_)
      throw std::runtime_error(std::string("cannot read the Polish hyphenation patterns ") +
                               LUMO_HYPHEN_PL + " (Debian package hyphen-pl)");
    // Each code page byte as the patterns' single-byte character set has it, lower case; 0 for
    // bytes that are no letter there.
    iconv_t cd = iconv_open(dict_->cset, "UTF-32LE");
    if (cd == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error(std::string("the hyphenation patterns' character set ") +
                               dict_->cset + " is unknown");
    for (int b = 0; b < 256; ++b) {
      const char32_t c = Lower(FromCp852(static_cast<uint8_t>(b)));
      const bool letter = (c >= 'a' && c <= 'z') || (c >= 0xDF && c <= 0x17F && c != 0xF7);
      if (!letter) continue;
      // Letters end at 0x17F, so the upper two bytes of the UTF-32LE unit are zero. A letter the
      // set cannot hold in one byte keeps 0 in the table and so counts as no letter.
      char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF), 0, 0};
      char out[4] = {};
      char* ip = in;
      char* op = out;
      size_t inLeft = 4, outLeft = sizeof out;
      if (iconv(cd, &ip, &inLeft, &op, &outLeft) != static_cast<size_t>(-1) && op - out == 1)
        table_[b] = out[0];
    }
    iconv_close(cd);
  }

  bool Letter(uint8_t b) const { return table_[b] != 0; }

  // Expects letters only: any other byte would enter the word as 0.
  std::vector<size_t> Points(std::string_view letters) const {
    std::string word;
    for (char c : letters) word += table_[static_cast<uint8_t>(c)];
    // libhyphen requires a buffer five bytes longer than the word.
    std::vector<char> hyphens(word.size() + 5, '0');
    char** rep = nullptr;
    int* pos = nullptr;
    int* cut = nullptr;
    hnj_hyphen_hyphenate3(dict_.get(), word.data(), static_cast<int>(word.size()), hyphens.data(),
                          nullptr, &rep, &pos, &cut, kLeastLetters, kLeastLetters, kLeastLetters,
                          kLeastLetters);
    if (rep) {  // replacements (non-standard breaks) do not occur in Polish; none are taken
      for (size_t i = 0; i < word.size(); ++i) std::free(rep[i]);
      std::free(rep);
      std::free(pos);
      std::free(cut);
    }
    std::vector<size_t> points;
    // An odd value at i - 1 allows a break after that letter, so six letters can yield 2, 3 and 4.
    for (size_t i = kLeastLetters; i + kLeastLetters <= word.size(); ++i)
      if (hyphens[i - 1] & 1) points.push_back(i);
    return points;
  }

 private:
  std::unique_ptr<HyphenDict, void (*)(HyphenDict*)> dict_;
  std::array<char, 256> table_{};
};

const Patterns& Polish() {
  // If the constructor throws, the next call tries again.
  static const Patterns patterns;
  return patterns;
}

}  // namespace

std::vector<size_t> HyphenationPoints(std::string_view word) {
  const Patterns& p = Polish();
  size_t from = 0, to = word.size();
  while (from < to && !p.Letter(static_cast<uint8_t>(word[from]))) ++from;
  while (to > from && !p.Letter(static_cast<uint8_t>(word[to - 1]))) --to;
  if (to - from < 2 * kLeastLetters) return {};
  for (size_t i = from; i < to; ++i)
    if (!p.Letter(static_cast<uint8_t>(word[i]))) return {};
  std::vector<size_t> points = p.Points(word.substr(from, to - from));
  // For "(abcd)" from is 1, so a break after two letters becomes position 3.
  for (size_t& i : points) i += from;
  return points;
}

}  // namespace authoring
