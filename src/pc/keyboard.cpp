#include "pc/keyboard.h"

#include <algorithm>

namespace pc {

void KeyboardController::Push(uint8_t byte, uint64_t now) {
  // A byte can leave the keyboard no sooner than one serial-line gap after the one before it.
  uint64_t due = now;
  if (!queue_.empty())
    due = std::max(due, queue_.back().due + kByteGapNs);
  else if (delivered_)
    due = std::max(due, lastDelivered_ + kByteGapNs);
  queue_.push_back({byte, due});
}

uint64_t KeyboardController::NextDue() const {
  return queue_.empty() ? UINT64_MAX : queue_.front().due;
}

void KeyboardController::Deliver(uint64_t now) {
  data_ = queue_.front().byte;
  queue_.pop_front();
  lastDelivered_ = now;
  delivered_ = true;
  // Bytes still queued keep their gap from this one.
  uint64_t due = now;
  for (auto& p : queue_) {
    due = std::max(p.due, due + kByteGapNs);
    p.due = due;
  }
}

}  // namespace pc
