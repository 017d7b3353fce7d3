/*
 * Turns configuration bytes into player settings, where out-of-range values are capped or fall
 * back to a default, and converts a volume percentage into a gain.
 */
#include "pc/music_settings.h"

#include <algorithm>
#include <cmath>

namespace pc {

MusicSettings MusicSettingsFromRecord(const config_record::Record& record) {
  using namespace config_record;
  MusicSettings s;
  if (record[kVolume] != 0) s.volumePercent = std::min<int>(record[kVolume], 200);
  if (record[kSeparation] != 0) s.separationPercent = std::min<int>(record[kSeparation], 200);
  switch (record[kInterpolation]) {
    case 1:
      s.filterTaps = 1;
      break;
    case 2:
      s.filterTaps = 2;
      break;
    case 3:
      s.filterTaps = 4;
      break;
    case 5:
      s.amiga = true;
      break;
    default:
      s.filterTaps = 8;
      break;
  }
  // 1 gives 0 (off), 11 and above give 10.
  if (record[kRamping] != 0) s.ramping = std::min<int>(record[kRamping], 11) - 1;
  return s;
}

int32_t VolumeMillibel(int percent) {
  // Percentages below 1 count as 1, as log10(0) is not finite: 1 gives -4000, 50 gives -602.
  return static_cast<int32_t>(std::lround(2000.0 * std::log10(std::max(percent, 1) / 100.0)));
}

}  // namespace pc
