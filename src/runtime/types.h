#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>

namespace lumo {

// A length-prefixed string of capacity N: the length 0..N, then N bytes; bytes past the length
// carry no meaning. Laid out as it is in memory and in the issue file.
template <int N>
struct CountedString {
  uint8_t length = 0;
  uint8_t chars[N] = {};

  void Assign(std::string_view text) {
    length = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    std::memcpy(chars, text.data(), length);
  }
  std::string_view View() const { return {reinterpret_cast<const char*>(chars), length}; }
};

static_assert(sizeof(CountedString<12>) == 13);
static_assert(sizeof(CountedString<38>) == 39);
static_assert(sizeof(CountedString<255>) == 256);

}  // namespace lumo
