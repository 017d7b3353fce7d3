#pragma once
#include <array>
#include <cstdint>

#include "pc/config_record.h"

namespace pc {

// What the music player takes from the 12-byte configuration record. The program reads only
// bytes 0-1 (music on) and 10 (colour scheme); the player gives the others a meaning, each with
// 0 for a good default so that an all-zero record sounds right:
//
//   byte 2  volume, percent: 0 = 100, 1..200 (higher values count as 200)
//   byte 3  stereo separation, percent: 0 = 60, 1..200 (higher values count as 200)
//   byte 4  interpolation: 0 = 8-tap sinc, 1 = none, 2 = linear, 3 = cubic, 4 = 8-tap sinc,
//           5 = Amiga (Paula emulation); other values count as 0
//   byte 5  volume ramping: 0 = the decoder's default, 1 = off, 2..11 = strength 1..10
//           (higher values count as 11)
//   bytes 6..9 and 11 are reserved and should be 0.
struct MusicSettings {
  int volumePercent = 100;
  int separationPercent = 60;
  int filterTaps = 8;  // 1, 2, 4 or 8
  bool amiga = false;
  int ramping = -1;  // -1: the decoder's default; 0..10
};

MusicSettings MusicSettingsFromRecord(const config_record::Record& record);

// The gain for a volume in percent, in millibels (100 % = 0).
int32_t VolumeMillibel(int percent);

}  // namespace pc
