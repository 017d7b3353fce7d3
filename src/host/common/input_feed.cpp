/*
 * Turns a host's key and button events into scan bytes and mouse states for the machine. A press
 * goes out at once, while a release joins one queue shared by keys and buttons and leaves in
 * arrival order once it is due. The event methods drain that queue as well as Service, which also
 * sends the typematic repeat. A key stays marked in sent_ until its break bytes go out, which
 * tells a fresh press from a host's own repeat.
 */
#include "host/common/input_feed.h"

#include <algorithm>

#include "pc/machine.h"
#include "pc/scan_codes.h"

namespace host::common {

using namespace pc::scan_code;

ScanBytes MakeBytes(AtKey key) {
  ScanBytes out;
  switch (key.kind) {
    case AtKey::Kind::None:
      break;
    case AtKey::Kind::Pause:  // a Ctrl+NumLock sequence behind E1, all sent at once
      for (uint8_t b : {kPausePrefix, kLeftCtrl, kNumLock, kPausePrefix,
                        uint8_t(kLeftCtrl | kBreakBit), uint8_t(kNumLock | kBreakBit)})
        out.Add(b);
      break;
    case AtKey::Kind::PrintScreen:  // a fake left shift, then the key
      for (uint8_t b : {kExtendedPrefix, kLeftShift, kExtendedPrefix, kPadMultiply}) out.Add(b);
      break;
    case AtKey::Kind::Plain:
      if (key.extended) out.Add(kExtendedPrefix);
      out.Add(key.code);
      break;
  }
  return out;
}

ScanBytes BreakBytes(AtKey key) {
  ScanBytes out;
  switch (key.kind) {
    case AtKey::Kind::None:
    case AtKey::Kind::Pause:
      break;
    case AtKey::Kind::PrintScreen:
      for (uint8_t b : {kExtendedPrefix, uint8_t(kPadMultiply | kBreakBit), kExtendedPrefix,
                        uint8_t(kLeftShift | kBreakBit)})
        out.Add(b);
      break;
    case AtKey::Kind::Plain:
      if (key.extended) out.Add(kExtendedPrefix);
      out.Add(key.code | kBreakBit);
      break;
  }
  return out;
}

ScanBytes RepeatBytes(AtKey key) {
  return key.kind == AtKey::Kind::Pause ? ScanBytes{} : MakeBytes(key);
}

void Typematic::Press(int key, bool repeats, uint64_t now) {
  held_ = repeats ? key : 0;
  next_ = now + kDelayNs;
}

void Typematic::Release(int key) {
  if (key == held_) held_ = 0;
}

int Typematic::TakeDue(uint64_t now) {
  if (held_ == 0 || now < next_) return 0;
  next_ += kPeriodNs;
  // After a long gap the schedule restarts from `now` instead of catching up: a repeat due at 500
  // ms but taken at 900 ms would next fall at about 592 ms, already past, so it moves to about 992
  // ms.
  if (next_ <= now) next_ = now + kPeriodNs;
  return held_;
}

InputFeed::InputFeed(KeyCodes codes)
    : codes_(codes), sent_(static_cast<size_t>(codes.count)), downAt_(sent_.size()) {}

void InputFeed::Send(pc::Machine& machine, const ScanBytes& bytes) {
  for (uint8_t b : bytes) machine.PushScanCode(b);
}

void InputFeed::KeyDown(pc::Machine& machine, int key, uint64_t now) {
  if (!Valid(key)) return;
  FlushReleases(machine, now, false);
  // A quick second tap may find the first release still waiting; sending it now clears sent_, so
  // the new press is not taken for a repeat below.
  FlushReleaseOf(machine, key, 0);
  if (sent_[key]) return;
  ScanBytes make = codes_.make(key);
  if (make.empty()) return;
  Send(machine, make);
  sent_[key] = true;
  downAt_[key] = now;
  typematic_.Press(key, !codes_.repeat(key).empty(), now);
}

void InputFeed::KeyUp(pc::Machine& machine, int key, uint64_t now) {
  if (!Valid(key) || !sent_[key]) return;
  // The repeat ends at once though the break may still wait, so no further make code is sent in
  // between.
  typematic_.Release(key);
  for (const PendingRelease& r : releases_)
    if (r.key == key) return;
  // A key down at 0 ms and up at 10 ms is due at 50 ms; one up at 80 ms is due at once.
  releases_.push_back({key, 0, std::max(now, downAt_[key] + kMinHoldNs)});
  FlushReleases(machine, now, false);
}

void InputFeed::Button(pc::Machine& machine, uint8_t bit, bool down, uint64_t now) {
  if (bit != 1 && bit != 2) return;
  FlushReleases(machine, now, false);
  if (down) {
    FlushReleaseOf(machine, 0, bit);
    if (buttons_ & bit) return;
    buttons_ |= bit;
    buttonDownAt_[bit] = now;
    machine.SetMouse(x_, y_, buttons_);
    return;
  }
  if (!(buttons_ & bit)) return;
  for (const PendingRelease& r : releases_)
    if (r.button == bit) return;
  releases_.push_back({0, bit, std::max(now, buttonDownAt_[bit] + kMinHoldNs)});
  FlushReleases(machine, now, false);
}

void InputFeed::MoveMouse(pc::Machine& machine, int x, int y, uint64_t now) {
  // Due button releases go out first, so they are reported at the old position.
  FlushReleases(machine, now, false);
  x_ = x;
  y_ = y;
  machine.SetMouse(x_, y_, buttons_);
}

void InputFeed::ReleaseAll(pc::Machine& machine, uint64_t now) {
  FlushReleases(machine, now, true);
  for (int k = 1; k < codes_.count; ++k)
    if (sent_[k]) KeyUp(machine, k, now);
  // KeyUp may have queued breaks up to 50 ms ahead; this sends them without waiting.
  FlushReleases(machine, now, true);
  typematic_.ReleaseAll();
}

uint64_t InputFeed::Service(pc::Machine& machine, uint64_t now) {
  FlushReleases(machine, now, false);
  if (int key = typematic_.TakeDue(now)) Send(machine, codes_.repeat(key));
  uint64_t next = typematic_.NextDue();
  // The front release alone decides, since those behind it wait for it even when due sooner.
  if (!releases_.empty()) next = std::min(next, releases_.front().due);
  return next;
}

void InputFeed::FlushReleases(pc::Machine& machine, uint64_t now, bool all) {
  // In arrival order: a later release never overtakes an earlier one.
  while (!releases_.empty() && (all || releases_.front().due <= now)) {
    PendingRelease r = releases_.front();
    releases_.pop_front();
    if (r.button) {
      buttons_ &= static_cast<uint8_t>(~r.button);
      machine.SetMouse(x_, y_, buttons_);
    } else if (sent_[r.key]) {
      sent_[r.key] = false;
      Send(machine, codes_.release(r.key));
    }
  }
}

void InputFeed::FlushReleaseOf(pc::Machine& machine, int key, uint8_t button) {
  for (const PendingRelease& r : releases_) {
    if ((button && r.button == button) || (!button && r.key == key)) {
      FlushReleases(machine, 0, true);  // all of them, to keep their order
      return;
    }
  }
}

}  // namespace host::common
