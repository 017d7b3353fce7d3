#include "menu/index.h"

#include <cstring>

#include "archive/archive.h"
#include "reader/state.h"

namespace lumo {

void LoadIndex(Program& p) {
  ArchiveEntry entry;
  OpenEntry(p, entry, "artspis.dat", "lumo.prg");
  for (auto& record : VarsOf<ReaderState>(p).ArticleIndex) {
    ReadEntry(p, entry, p.Address(&record.Title), sizeof record.Title);
    ReadEntry(p, entry, p.Address(&record.FileName), sizeof record.FileName);
    record.FileName = TrimTrailingSpaces(record.FileName);
  }
}

CountedString<38> TrimTrailingSpaces(const CountedString<38>& s) {
  CountedString<38> out = s;
  // A length byte beyond the capacity is taken as the capacity: nothing past the field is read.
  if (out.length > 38) out.length = 38;
  while (out.length > 0 && out.chars[out.length - 1] == ' ') --out.length;
  return out;
}

bool PrefixMatch(std::string_view pattern, const CountedString<38>& s) {
  if (pattern.empty() || pattern.size() > sizeof s.chars) return false;
  return std::memcmp(pattern.data(), s.chars, pattern.size()) == 0;
}

}  // namespace lumo
