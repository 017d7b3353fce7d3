#pragma once
#include <cstdint>
#include <deque>

namespace pc {

// The keyboard controller's output side: bytes of scan code set 1 arrive from the keyboard one
// after the other, no closer than a real keyboard's serial line sends them.
class KeyboardController {
 public:
  static constexpr uint64_t kByteGapNs = 1'000'000;  // 1 ms between bytes

  void Push(uint8_t byte, uint64_t now);
  bool HasPending() const { return !queue_.empty(); }
  // When the next queued byte may be delivered.
  uint64_t NextDue() const;
  // Moves the next byte into the data port.
  void Deliver(uint64_t now);

  uint8_t ReadData() const { return data_; }        // port 60h
  uint8_t ReadControl() const { return control_; }  // port 61h
  void WriteControl(uint8_t v) { control_ = v; }

 private:
  struct Pending {
    uint8_t byte;
    uint64_t due;
  };
  std::deque<Pending> queue_;
  uint64_t lastDelivered_ = 0;
  bool delivered_ = false;
  uint8_t data_ = 0;
  uint8_t control_ = 0;
};

// The master interrupt controller, as far as IRQ 1 needs it: mask register and in-service state.
class Pic {
 public:
  uint8_t ReadMask() const { return mask_; }  // port 21h
  void WriteMask(uint8_t v) { mask_ = v; }
  void WriteCommand(uint8_t v);  // port 20h; 20h is a non-specific end of interrupt
  bool Masked(int irq) const { return mask_ & (1 << irq); }
  bool InService(int irq) const { return inService_ & (1 << irq); }
  void Raise(int irq) { inService_ |= static_cast<uint8_t>(1 << irq); }

 private:
  uint8_t mask_ = 0xB8;  // as the BIOS leaves it: timer, keyboard and cascade enabled
  uint8_t inService_ = 0;
};

}  // namespace pc
