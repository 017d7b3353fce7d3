#pragma once
#include <cstdint>

#include "pc/ports.h"

namespace pc {

// The master interrupt controller, as far as IRQ 1 needs it: mask register and in-service state.
class Pic {
 public:
  uint8_t ReadMask() const { return mask_; }  // ports::kPicMask
  void WriteMask(uint8_t v) { mask_ = v; }
  void WriteCommand(uint8_t v);  // ports::kPicCommand; only the end of interrupt does anything
  bool Masked(int irq) const { return mask_ & (1 << irq); }
  bool InService(int irq) const { return inService_ & (1 << irq); }
  void Raise(int irq) { inService_ |= static_cast<uint8_t>(1 << irq); }

 private:
  uint8_t mask_ = ports::kBiosPicMask;
  uint8_t inService_ = 0;
};

}  // namespace pc
