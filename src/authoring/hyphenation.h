#pragma once
// Polish hyphenation of article words, from the patterns Debian ships (hyphen-pl, read with
// libhyphen): where a word in code page 852 bytes may be broken with a hyphen.
#include <cstddef>
#include <string_view>
#include <vector>

namespace authoring {

// The positions i (in bytes, ascending) after which `word` may take a hyphen at a line's end:
// inside its run of letters only (the punctuation around it stays with its part), at least two
// letters on either side. None for a word with no letters or with anything but letters inside
// (digits, a hyphen of its own). Throws std::runtime_error when the patterns are not installed.
std::vector<size_t> HyphenationPoints(std::string_view word);

}  // namespace authoring
