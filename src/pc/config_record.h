#pragma once
// The 12-byte record of "lumo.cfg": the reader loads it, takes the music word and the colour
// scheme, and hands all of it to the music player, which reads the bytes in between. 0 means
// the default everywhere, so that an all-zero record sounds right.
#include <array>
#include <cstddef>
#include <cstdint>

namespace pc::config_record {

inline constexpr size_t kBytes = 12;
using Record = std::array<uint8_t, kBytes>;

inline constexpr size_t kMusicWord = 0;  // bytes 0-1, little-endian: 0 music off, else on
inline constexpr size_t kVolume = 2;     // the music player's settings: see music_settings.h
inline constexpr size_t kSeparation = 3;
inline constexpr size_t kInterpolation = 4;
inline constexpr size_t kRamping = 5;
inline constexpr size_t kColourScheme = 10;  // 0..9
// Bytes 6..9 and 11 are reserved, 0.

constexpr uint16_t MusicWord(const uint8_t* record) {
  return static_cast<uint16_t>(record[kMusicWord] | record[kMusicWord + 1] << 8);
}
constexpr void SetMusicWord(uint8_t* record, uint16_t word) {
  record[kMusicWord] = static_cast<uint8_t>(word);
  record[kMusicWord + 1] = static_cast<uint8_t>(word >> 8);
}

}  // namespace pc::config_record
