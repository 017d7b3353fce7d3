/*
 * Checks how script text becomes the list of commands that a headless run carries out. ParseScript
 * gets whole scripts, and the tests read back each command's operation, arguments and source line,
 * along with the script-wide questions about mouse use and snapshots. LookUpKey is tried directly
 * for the make and break bytes behind a key name. Bad text must surface as a ScriptError that
 * carries the line at fault, both as a number and in its message.
 */
#include "host/headless/script.h"

#include <gtest/gtest.h>

namespace host::headless {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(ScriptTest, ParsesEveryCommand) {
  // The odd spacing is deliberate: indentation, a trailing tab, a CR before the newline and a last
  // line with no newline must all parse.
  Script s = ParseScript(
      "# a comment line\n"
      "\n"
      "frames 3   # trailing comment\n"
      "  wait\t\n"
      "key esc\r\n"
      "keydown up\n"
      "keyup 0x1c\n"
      "mouse 639 349\n"
      "press left\n"
      "release right\n"
      "click right\n"
      "click left 10 20\n"
      "snap shot.png\n"
      "close");
  ASSERT_EQ(s.commands.size(), 12u);
  const auto& c = s.commands;
  EXPECT_EQ(c[0].op, Op::Frames);
  EXPECT_EQ(c[0].count, 3u);
  EXPECT_EQ(c[0].line, 3);
  EXPECT_EQ(c[1].op, Op::Wait);
  EXPECT_EQ(c[1].line, 4);
  EXPECT_EQ(c[2].op, Op::Key);
  EXPECT_EQ(c[2].key.make, Bytes{0x01});
  EXPECT_EQ(c[2].key.brk, Bytes{0x81});
  EXPECT_EQ(c[3].op, Op::KeyDown);
  // The extra parentheses keep the macro from splitting the braced list at its comma; one-byte
  // lists need none.
  EXPECT_EQ(c[3].key.make, (Bytes{0xE0, 0x48}));
  EXPECT_EQ(c[4].op, Op::KeyUp);
  EXPECT_EQ(c[4].key.brk, Bytes{0x9C});
  EXPECT_EQ(c[5].op, Op::Mouse);
  EXPECT_TRUE(c[5].move);
  EXPECT_EQ(c[5].x, 639);
  EXPECT_EQ(c[5].y, 349);
  EXPECT_EQ(c[6].op, Op::Press);
  EXPECT_EQ(c[6].button, 1);
  EXPECT_EQ(c[7].op, Op::Release);
  EXPECT_EQ(c[7].button, 2);
  EXPECT_EQ(c[8].op, Op::Click);
  // A click without coordinates leaves the pointer alone, so x and y are not checked here.
  EXPECT_FALSE(c[8].move);
  EXPECT_EQ(c[9].op, Op::Click);
  EXPECT_TRUE(c[9].move);
  EXPECT_EQ(c[9].x, 10);
  EXPECT_EQ(c[9].y, 20);
  EXPECT_EQ(c[10].op, Op::Snap);
  EXPECT_EQ(c[10].file, "shot.png");
  EXPECT_EQ(c[11].op, Op::Close);
  EXPECT_EQ(c[11].line, 14);
  EXPECT_TRUE(s.UsesMouse());
  EXPECT_TRUE(s.Snaps());
  EXPECT_EQ(s.FirstMouseCommand()->line, 8);
}

TEST(ScriptTest, EmptyScriptsAndKeyboardOnly) {
  EXPECT_TRUE(ParseScript("").commands.empty());
  EXPECT_TRUE(ParseScript("\n  \n# only comments\n").commands.empty());
  Script s = ParseScript("key a\nwait\n");
  EXPECT_FALSE(s.UsesMouse());
  EXPECT_FALSE(s.Snaps());
}

// A break code is the make code with 0x80 added to its last byte; an E0 prefix is repeated
// unchanged, so E0 48 is released by E0 C8.
TEST(ScriptTest, KeyCodes) {
  struct Case {
    const char* name;
    Bytes make, brk;
  };
  const Case cases[] = {
      {"esc", {0x01}, {0x81}},
      {"ENTER", {0x1C}, {0x9C}},
      {"space", {0x39}, {0xB9}},
      {"tab", {0x0F}, {0x8F}},
      {"backspace", {0x0E}, {0x8E}},
      {"q", {0x10}, {0x90}},
      {"p", {0x19}, {0x99}},
      {"a", {0x1E}, {0x9E}},
      {"l", {0x26}, {0xA6}},
      {"z", {0x2C}, {0xAC}},
      {"m", {0x32}, {0xB2}},
      {"1", {0x02}, {0x82}},
      {"9", {0x0A}, {0x8A}},
      {"0", {0x0B}, {0x8B}},
      {"f1", {0x3B}, {0xBB}},
      {"f10", {0x44}, {0xC4}},
      {"f11", {0x57}, {0xD7}},
      {"f12", {0x58}, {0xD8}},
      {"up", {0xE0, 0x48}, {0xE0, 0xC8}},
      {"down", {0xE0, 0x50}, {0xE0, 0xD0}},
      {"left", {0xE0, 0x4B}, {0xE0, 0xCB}},
      {"right", {0xE0, 0x4D}, {0xE0, 0xCD}},
      {"home", {0xE0, 0x47}, {0xE0, 0xC7}},
      {"end", {0xE0, 0x4F}, {0xE0, 0xCF}},
      {"pgup", {0xE0, 0x49}, {0xE0, 0xC9}},
      {"pgdn", {0xE0, 0x51}, {0xE0, 0xD1}},
      {"ins", {0xE0, 0x52}, {0xE0, 0xD2}},
      {"del", {0xE0, 0x53}, {0xE0, 0xD3}},
      {"0x01", {0x01}, {0x81}},
      {"0x7F", {0x7F}, {0xFF}},
  };
  for (const Case& c : cases) {
    auto codes = LookUpKey(c.name);
    ASSERT_TRUE(codes) << c.name;
    EXPECT_EQ(codes->make, c.make) << c.name;
    EXPECT_EQ(codes->brk, c.brk) << c.name;
  }
  // 0x00 and 0x80 lie just outside the accepted range 0x01 to 0x7F, as f0 and f13 do for f1 to
  // f12.
  for (const char* bad :
       {"", "0x00", "0x80", "0x", "0x1g", "f0", "f13", "f01", "ctrl", "aa", "-"}) {
    EXPECT_FALSE(LookUpKey(bad)) << bad;
  }
}

TEST(ScriptTest, ErrorsNameTheirLine) {
  struct Case {
    std::string text;
    int line;
    std::string says;
  };
  // Several cases sit one past a limit: 640 and 350 fail where "mouse 639 349" parses above. A
  // command after "close" is blamed on its own line, not on the line of "close".
  const Case cases[] = {
      {"jump", 1, "unknown command 'jump'"},
      {"wait\n\nframes", 3, "usage: frames N"},
      {"frames -1", 1, "not a count"},
      {"frames 1x", 1, "not a count"},
      {"frames 1000000001", 1, "not a count"},
      {"frames 1 2", 1, "usage"},
      {"# c\nwait now", 2, "usage: wait"},
      {"key", 1, "usage: key"},
      {"key shift", 1, "unknown key 'shift'"},
      {"keydown 0x80", 1, "unknown key"},
      {"keyup a b", 1, "usage: keyup"},
      {"mouse 1", 1, "usage: mouse X Y"},
      {"mouse 640 0", 1, "not a place"},
      {"mouse 0 350", 1, "not a place"},
      {"mouse -1 0", 1, "not a place"},
      {"press middle", 1, "not a button"},
      {"release", 1, "usage"},
      {"click left 5", 1, "usage: click"},
      {"click left 5 400", 1, "not a place"},
      {"snap", 1, "usage: snap"},
      {"snap a/b.png", 1, "plain file name"},
      {"snap ../b.png", 1, "plain file name"},
      {"snap shot.bmp", 1, "ending in .png"},
      {"snap .png", 1, "ending in .png"},
      {"close now", 1, "usage: close"},
      {"close\nwait", 2, "nothing can follow 'close'"},
  };
  for (const Case& c : cases) {
    try {
      ParseScript(c.text);
      ADD_FAILURE() << "no error for: " << c.text;
    } catch (const ScriptError& e) {
      EXPECT_EQ(e.line(), c.line) << c.text;
      std::string what = e.what();
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the message begins with the line prefix.
      EXPECT_EQ(what.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.says), std::string::npos) << what;
    }
  }
}

}  // namespace
}  // namespace host::headless
