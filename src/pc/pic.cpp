#include "pc/pic.h"

namespace pc {

void Pic::WriteCommand(uint8_t v) {
  if (v == ports::kEndOfInterrupt) {
    // Non-specific: clears the highest-priority request in service.
    for (int irq = 0; irq < 8; ++irq) {
      if (inService_ & (1 << irq)) {
        inService_ = static_cast<uint8_t>(inService_ & ~(1 << irq));
        break;
      }
    }
  }
}

}  // namespace pc
