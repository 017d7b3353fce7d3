#pragma once
// Scan-out: the picture the monitor would show, from the adapter's registers and memory as they
// are, and what it last drew into the machine's own frame, so that the next picture redraws only
// what changed.
#include <array>
#include <cstdint>
#include <vector>

#include "pc/frame.h"
#include "pc/vga_beam.h"
#include "pc/vga_memory.h"

namespace pc {

class VgaScanout {
 public:
  // The visible picture of `memory` with the beam's `timing`. Pure.
  void Render(const VgaMemory& memory, const BeamTiming& timing, Frame& out) const;
  // The same picture, into the one frame that only this call draws into (the machine's own),
  // keeping what it already shows: in a 16-colour mode only lines whose memory, address or
  // colours changed are drawn again, and a line that only panned is moved and its new columns
  // drawn. A frame whose pixels moved (another size, say) is drawn whole. Marks the memory
  // unchanged from here on.
  void RenderChanges(VgaMemory& memory, const BeamTiming& timing, Frame& out);
  // Memory changed past the record of writes (a mode set, a plane written directly): the next
  // RenderChanges draws everything.
  void Forget() { shownValid_ = false; }

 private:
  // What RenderChanges last drew; the rest describe that frame when shownValid_ is set.
  bool shownValid_ = false;
  const uint8_t* shownPixels_ = nullptr;
  uint32_t shownColumns_ = 0;
  std::array<uint64_t, 16> shownColours_{};
  std::vector<uint32_t> shownAddress_;    // per frame row
  std::vector<uint8_t> shownBytes_;       // per frame row, the bytes the row shows
  std::vector<uint8_t> shownBytesKnown_;  // shownBytes_ holds what the row shows
};

}  // namespace pc
