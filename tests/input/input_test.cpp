// Keyboard handler, input wait, mouse polling and the software pointer, from outside.
#include <gtest/gtest.h>

#include "display/adapter.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "pc/machine.h"
#include "pc/ports.h"
#include "runtime/program.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"
#include "support/test_host.h"

namespace {

using testing_support::TempDir;
using testing_support::TestHost;

// Exercises the pointer, mouse polling and the keyboard wait on a whole emulated machine, reading
// results back from the video planes, low memory, ports and the program's input state. Each test
// builds its own Rig, which sets the mode, resets and limits the mouse and builds the pointer
// mask, so it starts ready to draw or poll. Members are built in declaration order: the machine
// needs the folder and the host, the program needs the machine. Scan codes reach a wait through
// the host's service callback.
struct Rig {
  explicit Rig(bool driver = true)
      : m(host, pc::MachineConfig{.dir = dir.path(), .mouseDriver = driver}), p(m) {
    lumo::SetVideoMode(p, 0x10);
    p.s.input.MousePresent = lumo::ResetMouse(p);
    const auto& range = lumo::kReadingScreen.mouse;
    lumo::SetMouseRange(p, range.left, range.top, range.right, range.bottom);
    lumo::BuildPointerMask(p);
  }
  // Gathers a pixel's colour from one bit of each plane, plane 0 giving the lowest. Bit 0 is the
  // leftmost pixel here, hence the shift by 7 - bit; a pixel set in all four planes gives 1 + 2 +
  // 4 + 8 = 15.
  uint8_t Colour(uint16_t offset, int bit) const {
    uint8_t c = 0;
    for (int plane = 0; plane < 4; ++plane)
      c |= static_cast<uint8_t>(((m.vga().Plane(plane)[offset] >> (7 - bit)) & 1) << plane);
    return c;
  }
  TempDir dir;
  TestHost host;
  pc::Machine m;
  lumo::Program p;
};

TEST(Pointer, MaskIsTheShapeWithLeftmostPixelInBit7) {
  Rig r;
  const uint8_t expected[8] = {0x50, 0x20, 0x50, 0x0E, 0x09, 0x09, 0x06, 0x00};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(r.p.s.input.PointerMask[i], expected[i]) << i;
}

TEST(Pointer, RowAddressesFollowTheSplit) {
  struct Case {
    uint16_t column, line, pan;
    uint16_t rows[8];
  } cases[] = {
      // Line 349 at pan 40: row 0 on memory line 349, the rest in BottomPanel without the pan.
      {10, 349, 40, {55890, 10, 170, 330, 490, 650, 810, 970}},
      // Line 350: BottomPanel lines 0..7 at the column, whatever the pan.
      {5, 350, 80, {5, 165, 325, 485, 645, 805, 965, 1125}},
      // Line 443: BottomPanel lines 93..99, and the eighth row on memory line 100.
      {3, 443, 0, {14883, 15043, 15203, 15363, 15523, 15683, 15843, 16003}},
      // Column 79 at pan 80: pan column 159, the last byte of the line.
      {79, 200, 80, {32159, 32319, 32479, 32639, 32799, 32959, 33119, 33279}},
  };
  for (const auto& c : cases)
    for (uint16_t row = 0; row < 8; ++row)
      EXPECT_EQ(lumo::PointerRowAddress(c.column + c.pan, c.line, c.column, row), c.rows[row])
          << "line " << c.line << " row " << row;
}

TEST(Pointer, ShowDrawsColour15OverThePictureAndHideRestoresIt) {
  Rig r;
  // Paint the area under the pointer in colour 3.
  lumo::SetWriteMode(r.p, 2);
  for (uint16_t row = 0; row < 8; ++row) {
    // Write mode 2 takes the colour from the byte written; the full bit mask lets it reach all
    // eight pixels.
    lumo::SetBitMask(r.p, 0xFF);
    lumo::WriteVideo(r.p, lumo::PointerRowAddress(50, 349, 10, row), 3);
  }
  // Column 10 at pan 40 is byte column 50, so the pointer lands on the painted bytes.
  lumo::MovePointer(r.p, 10, 349, 40);
  const uint8_t* mask = r.p.s.input.PointerMask;
  for (uint16_t row = 0; row < 8; ++row)
    for (int bit = 0; bit < 8; ++bit)
      EXPECT_EQ(r.Colour(lumo::PointerRowAddress(50, 349, 10, row), bit),
                (mask[row] >> (7 - bit)) & 1 ? 15 : 3);
  lumo::HidePointerAgain(r.p);
  for (uint16_t row = 0; row < 8; ++row)
    for (int bit = 0; bit < 8; ++bit)
      EXPECT_EQ(r.Colour(lumo::PointerRowAddress(50, 349, 10, row), bit), 3);
}

TEST(Pointer, WithoutDriverNothingIsDrawnOrRemembered) {
  Rig r(false);
  EXPECT_NE(r.p.s.input.MousePresent, -1);
  lumo::MovePointer(r.p, 10, 200, 40);
  lumo::ShowPointerAgain(r.p);
  for (int plane = 0; plane < 4; ++plane)
    for (int i = 0; i < 65536; ++i) ASSERT_EQ(r.m.vga().Plane(plane)[i], 0);
  EXPECT_EQ(r.p.s.input.PointerX, 0);
  EXPECT_EQ(r.p.s.input.PointerY, 0);
  EXPECT_EQ(r.p.s.input.PointerPan, 0);
}

TEST(PollMouse, ButtonsPositionAndRedraws) {
  Rig r;
  auto& in = r.p.s.input;
  struct Case {
    int x, y;
    uint8_t buttons;
    uint16_t click, column, mouseY;
  } cases[] = {
      {100, 150, 1, 1, 12, 250}, {100, 150, 1, 1, 12, 250}, {100, 150, 3, 2, 12, 250},
      {100, 150, 2, 2, 12, 250}, {639, 349, 0, 0, 79, 443},
  };
  // The column is x / 8, so 100 gives 12 and 639 gives 79. The line is y + 100, but 349 + 100 =
  // 449 is held at 443 by the range. With both buttons down the click is 2.
  for (const auto& c : cases) {
    // Cleared so that the value read afterwards is this poll's, also while a button stays held.
    in.MouseClick = 0;
    r.m.SetMouse(c.x, c.y, c.buttons);
    lumo::PollMouse(r.p, 0);
    EXPECT_EQ(in.MouseClick, c.click);
    EXPECT_EQ(in.MouseColumn, c.column);
    EXPECT_EQ(in.MouseY, c.mouseY);
    EXPECT_EQ(in.PointerX, c.column);
    EXPECT_EQ(in.PointerY, c.mouseY);
  }
  // A move inside the same 8-pixel column and line draws nothing.
  r.m.SetMouse(636, 349, 0);
  std::vector<uint8_t> before(r.m.vga().Plane(0), r.m.vga().Plane(0) + 65536);
  lumo::PollMouse(r.p, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), r.m.vga().Plane(0)));
}

TEST(PollMouse, WithoutDriverClickIsForcedToZero) {
  Rig r(false);
  auto& in = r.p.s.input;
  in.MouseClick = 2;
  lumo::PollMouse(r.p, 1);
  EXPECT_EQ(in.MouseClick, 0);
  EXPECT_EQ(in.MouseColumn, 0);
  EXPECT_EQ(in.MouseY, 0);
}

TEST(Keyboard, InstallThenRemoveRestoresVectorAndUnmasksIrq1) {
  Rig r;
  // Masked first, so the check after the installation shows that it clears the bit itself.
  r.m.Out(pc::ports::kPicMask, r.m.In(pc::ports::kPicMask) | pc::ports::kKeyboardIrqBit);
  // Vector 9 lies at 9 * 4 = 0x24, offset first, segment two bytes on.
  uint16_t off = r.m.Peek16(0, 0x24), seg = r.m.Peek16(0, 0x26);
  lumo::InstallKeyboardHandler(r.p);
  EXPECT_NE(r.m.Peek16(0, 0x24) | r.m.Peek16(0, 0x26) << 16, off | seg << 16);
  EXPECT_EQ(r.m.In(pc::ports::kPicMask) & pc::ports::kKeyboardIrqBit, 0);
  lumo::RemoveKeyboardHandler(r.p);
  EXPECT_EQ(r.m.Peek16(0, 0x24), off);
  EXPECT_EQ(r.m.Peek16(0, 0x26), seg);
  // Removal puts the vector back but not the mask set above: IRQ 1 stays enabled.
  EXPECT_EQ(r.m.In(pc::ports::kPicMask) & pc::ports::kKeyboardIrqBit, 0);
}

// Pushes `bytes` at the first idle point of the wait.
void PushWhenIdle(Rig& r, std::vector<uint8_t> bytes, int buttons = -1) {
  // The bytes are copied into the callback and emptied after use, so they go in once; the Rig is
  // held by reference and must outlive it.
  r.host.onService = [&r, bytes, buttons](pc::Machine& m, uint64_t, bool idle) mutable {
    if (idle && !bytes.empty()) {
      for (uint8_t b : bytes) m.PushScanCode(b);
      if (buttons >= 0) m.SetMouse(100, 150, static_cast<uint8_t>(buttons));
      bytes.clear();
    }
    return UINT64_MAX;
  };
}

TEST(WaitInput, EndsOnAReleaseWithItsBreakCode) {
  for (bool driver : {true, false}) {
    Rig r(driver);
    lumo::InstallKeyboardHandler(r.p);
    PushWhenIdle(r, {0x81});
    EXPECT_EQ(lumo::WaitInput(r.p, 0), 0x81) << driver;
  }
}

TEST(WaitInput, ClickAlreadyRegisteredReturnsAtOnce) {
  Rig r;
  r.p.s.input.MouseClick = 1;
  // No keyboard handler is installed and the clock must stand still, so the wait has to look at
  // the click before anything that takes time.
  uint64_t before = r.m.Now();
  EXPECT_EQ(lumo::WaitInput(r.p, 0), 0);
  EXPECT_EQ(r.m.Now(), before);
}

TEST(WaitInput, ExtendedArrowEndsTheWaitWithEitherByte) {
  Rig r;
  lumo::InstallKeyboardHandler(r.p);
  PushWhenIdle(r, {0xE0, 0x4B});
  uint8_t key = lumo::WaitInput(r.p, 0);
  // The two bytes arrive one after the other, so the wait may end on either. The cast prints the
  // code as a number, not a character.
  EXPECT_TRUE(key == 0xE0 || key == 0x4B) << int(key);
}

}  // namespace
