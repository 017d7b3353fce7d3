// The adapter's parts held together: what one part's change means for another.
#include "pc/vga.h"

#include "pc/vga_bios.h"

namespace pc {

Vga::Vga() { video_bios::LoadMode(*this, 0x03, 0); }

void Vga::RetimeBeam(uint64_t now) { beam_.Retime(memory_.Timing(), now); }

void Vga::Load(const Registers& r, uint64_t now) {
  memory_.Load(r);
  RetimeBeam(now);
  scanout_.Forget();
}

void Vga::ClearMemory() {
  memory_.Clear();
  scanout_.Forget();
}

}  // namespace pc
