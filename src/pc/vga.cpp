// The adapter's parts held together: what one part's change means for another.
#include "pc/vga.h"

#include "pc/vga_bios.h"

namespace pc {

Vga::Vga() { video_bios::LoadMode(*this, 0x03, 0); }

uint8_t Vga::In(uint16_t port, uint64_t now) {
  if (port == vga_reg::kInputStatus1) return ReadInputStatus(now);
  return memory_.In(port);
}

void Vga::Out(uint16_t port, uint8_t value, uint64_t now) { memory_.Out(port, value, now, beam_); }

void Vga::Load(const VgaRegisterSet& r, uint64_t now) {
  memory_.Load(r);
  beam_.RetimeFrom(memory_, now);
  scanout_.Forget();
}

void Vga::ClearMemory() {
  memory_.Clear();
  scanout_.Forget();
}

}  // namespace pc
