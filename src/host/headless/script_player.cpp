/*
 * Run is called with the same command until it stops answering Pending. The first such call goes
 * through Begin, which sends any press and sets due_; begun_ keeps later calls from doing so
 * twice. Advance must come between commands, or the next one skips Begin and is judged by the old
 * due_. Mouse position and held buttons carry over from command to command.
 */
#include "host/headless/script_player.h"

namespace host::headless {

void ScriptPlayer::PushBytes(pc::Machine& m, const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) m.PushScanCode(b);
  sentNow_ = true;
}

void ScriptPlayer::SendMouse(pc::Machine& m) {
  m.SetMouse(mouseX_, mouseY_, buttons_);
  sentNow_ = true;
}

void ScriptPlayer::Begin(pc::Machine& m, const Command& c, uint64_t now) {
  switch (c.op) {
    case Op::Frames:
      due_ = m.FrameNumber() + c.count;
      break;
    case Op::Wait:
      due_ = now + waitLimitNs_;
      // A frame left from an earlier wait would end this one at its first idle call.
      idleFrame_.reset();
      break;
    case Op::Key:
      PushBytes(m, c.key.make);
      due_ = now + kKeyHoldNs;
      break;
    case Op::Click:
      if (c.move) {
        mouseX_ = c.x;
        mouseY_ = c.y;
      }
      buttons_ |= c.button;
      SendMouse(m);
      due_ = now + kKeyHoldNs;
      break;
    default:
      break;
  }
}

ScriptPlayer::Result ScriptPlayer::Run(pc::Machine& m, const Command& c, uint64_t now, bool idle,
                                       uint64_t& next) {
  if (!begun_) {
    Begin(m, c, now);
    begun_ = true;
  }
  switch (c.op) {
    case Op::Frames:
      // Pending here leaves `next` as the caller set it, since due_ holds a frame number and not a
      // time.
      return m.FrameNumber() >= due_ ? Result::Done : Result::Pending;
    case Op::Wait:
      // Input sent in this same call has not reached the program yet. Once the program waits,
      // one more frame shows the screen as it left it (its last palette load, say).
      if (idle && !sentNow_) {
        // First idle at frame 100, the wait is done at an idle call from frame 101 on. This is
        // tested before the time limit, so a wait that completes right at its deadline is still
        // Done.
        if (idleFrame_ && m.FrameNumber() > *idleFrame_) return Result::Done;
        if (!idleFrame_) idleFrame_ = m.FrameNumber();
      }
      if (now >= due_) return Result::WaitExpired;
      next = due_;
      return Result::Pending;
    case Op::Key:
    case Op::Click:
      if (now < due_) {
        next = due_;
        return Result::Pending;
      }
      if (c.op == Op::Key) {
        PushBytes(m, c.key.brk);
      } else {
        // Clears this button alone; one held by an earlier Press stays down.
        buttons_ &= static_cast<uint8_t>(~c.button);
        SendMouse(m);
      }
      return Result::Done;
    case Op::KeyDown:
      PushBytes(m, c.key.make);
      return Result::Done;
    case Op::KeyUp:
      PushBytes(m, c.key.brk);
      return Result::Done;
    case Op::Mouse:
    case Op::Press:
    case Op::Release:
      if (c.move) {
        mouseX_ = c.x;
        mouseY_ = c.y;
      }
      if (c.op == Op::Press) buttons_ |= c.button;
      if (c.op == Op::Release) buttons_ &= static_cast<uint8_t>(~c.button);
      SendMouse(m);
      return Result::Done;
    case Op::Close:
      m.RequestQuit();
      return Result::Done;
    case Op::Snap:
      return Result::Done;
  }
  return Result::Done;
}

}  // namespace host::headless
