#pragma once
#include <string_view>

#include "runtime/program.h"
#include "runtime/types.h"

namespace lumo {

// The article index: 118 records of a menu line's title and the entry it opens.
void LoadIndex(Program& p);
CountedString<38> TrimTrailingSpaces(const CountedString<38>& s);
// True when the pattern's characters begin the storage of s, whatever s's length says.
bool PrefixMatch(std::string_view pattern, const CountedString<38>& s);

}  // namespace lumo
