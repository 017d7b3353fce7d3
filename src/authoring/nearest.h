#pragma once
// "did you mean": the known name a misspelt one is nearest to, by edit distance.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace authoring {

// Insertions, deletions, substitutions and swaps of neighbours, letters' case ignored.
inline size_t EditDistance(std::string_view a, std::string_view b) {
  auto low = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = low(a[i - 1]) == low(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && low(a[i - 1]) == low(b[j - 2]) && low(a[i - 2]) == low(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The candidate nearest to `name`, when it is near enough to be a slip of the keyboard (a third
// edits, and a third of the name's letters, at most); empty otherwise.
inline std::string Nearest(std::string_view name, const std::vector<std::string>& candidates) {
  std::string best;
  size_t bestDistance = std::min<size_t>(2, std::max<size_t>(1, name.size() / 3)) + 1;
  for (const std::string& c : candidates) {
    const size_t d = EditDistance(name, c);
    if (d > 0 && d < bestDistance) {
      best = c;
      bestDistance = d;
    }
  }
  return best;
}

// "; did you mean X" for a near candidate, else nothing.
inline std::string DidYouMean(std::string_view name, const std::vector<std::string>& candidates) {
  const std::string n = Nearest(name, candidates);
  return n.empty() ? std::string() : "; did you mean " + n + "?";
}

}  // namespace authoring
