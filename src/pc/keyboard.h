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

}  // namespace pc
