// The browser host's keys and mouse places.
#include "host/web/dom_input.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace host::web {
namespace {

using Bytes = std::vector<uint8_t>;
// Copying into a vector lets EXPECT_EQ compare the bytes with a table row and print both on a
// mismatch.
Bytes Of(const host::common::ScanBytes& s) { return Bytes(s.begin(), s.end()); }

TEST(DomKeys, SendTheBytesOfAnAtKeyboardByPhysicalKey) {
  struct Case {
    const char* code;
    // A plain break is the make byte with 0x80 added, so 0x1E gives 0x9E; an 0xE0 prefix stays as
    // it is. PrintScreen's two pairs are released in reverse order.
    Bytes make, brk;
  };
  const Case cases[] = {
      {"Escape", {0x01}, {0x81}},
      {"Enter", {0x1C}, {0x9C}},
      {"KeyA", {0x1E}, {0x9E}},
      {"Digit0", {0x0B}, {0x8B}},
      {"F12", {0x58}, {0xD8}},
      {"Numpad8", {0x48}, {0xC8}},  // the keypad's up: no prefix
      {"ArrowUp", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"ArrowDown", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"ArrowLeft", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"ArrowRight", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"NumpadEnter", {0xE0, 0x1C}, {0xE0, 0x9C}},
      {"ControlRight", {0xE0, 0x1D}, {0xE0, 0x9D}},
      {"PrintScreen", {0xE0, 0x2A, 0xE0, 0x37}, {0xE0, 0xB7, 0xE0, 0xAA}},
      {"Pause", {0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5}, {}},
  };
  const host::common::KeyCodes codes = WebKeyCodes();
  for (const Case& c : cases) {
    int key = KeyNumber(c.code);
    // 0 means no key, so an unmatched name ends the test here rather than comparing the bytes of
    // key 0.
    ASSERT_GT(key, 0) << c.code;
    EXPECT_EQ(Of(codes.make(key)), c.make) << c.code;
    EXPECT_EQ(Of(codes.release(key)), c.brk) << c.code;
  }
  // Pause's make already holds its own release bytes (0x9D, 0xC5), so holding or releasing it must
  // send nothing more.
  EXPECT_TRUE(codes.repeat(KeyNumber("Pause")).empty());
  EXPECT_EQ(Of(codes.repeat(KeyNumber("ArrowUp"))), (Bytes{0xE0, 0x48}));
  // The match is exact, case included: "keya" is not "KeyA".
  for (const char* unknown : {"", "Fn", "AudioVolumeUp", "keya", "Lang1"})
    EXPECT_EQ(KeyNumber(unknown), 0) << unknown;
  EXPECT_TRUE(codes.make(0).empty());
  // Valid key numbers run from 1 to count - 1; either side of that gives no bytes.
  EXPECT_TRUE(codes.make(codes.count).empty());
}

TEST(DomKeys, NoTwoKeysSendTheSameBytes) {
  const host::common::KeyCodes codes = WebKeyCodes();
  std::set<uint64_t> seen;
  for (int k = 1; k < codes.count; ++k) {
    uint64_t packed = 0;
    // Packing keeps prefixes distinct: 0x48 stays 0x48, while 0xE0, 0x48 becomes 0xE048. Pause's
    // six bytes, the longest in the table above, still fit in 64 bits.
    for (uint8_t b : codes.make(k)) packed = packed << 8 | b;
    EXPECT_TRUE(seen.insert(packed).second) << k;
  }
  // Without this floor, a nearly empty key table would pass the loop.
  EXPECT_GT(seen.size(), 100u);
}

TEST(CanvasToScreen, MapsTheShownSizeOntoTheScreenAndHoldsToItsEdges) {
  struct Case {
    double x, y, w, h;
    ScreenPoint expect;
  };
  // Each axis scales by itself to 640 by 350 and rounds down: 1279.9 * 640 / 1280 = 639.95 gives
  // 639, and 2.75 * 350 / 960 = 1.003 gives 1.
  const Case cases[] = {
      {0, 0, 1280, 960, {0, 0}},
      {1279.9, 959.9, 1280, 960, {639, 349}},
      {640, 480, 1280, 960, {320, 175}},
      {2.5, 2.75, 1280, 960, {1, 1}},    // 2.74 CSS pixels is one screen line
      {100, 100, 640, 350, {100, 100}},  // shown at its own size
      {-5, 2000, 1280, 960, {0, 349}},   // outside: held to the edge
      {10, 10, 0, 0, {0, 0}},            // not laid out yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(CanvasToScreen(c.x, c.y, c.w, c.h), c.expect) << c.x << "," << c.y;
}

}  // namespace
}  // namespace host::web
