#pragma once
#include <array>
#include <cstdint>

namespace pc::video_bios {

// The text mode's font, code page 852: 16 lines of 8 dots a character, bit 7 the leftmost.
extern const std::array<std::array<uint8_t, 16>, 256> kFont8x16;

}  // namespace pc::video_bios
