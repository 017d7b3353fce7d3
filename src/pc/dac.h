#pragma once
#include <cstdint>

namespace pc {

// A 6-bit DAC component on the 8-bit scale of a frame's pixels: its top bits repeated below it,
// so that 00h gives 00h and 3Fh gives FFh.
constexpr uint8_t WidenDac(uint8_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

}  // namespace pc
