// The packed-picture decoder and the entry lookup behind it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/issue_writer.h"
#include "display/adapter.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "support/support.h"
#include "support/test_host.h"
#include "title/title.h"

namespace {

using Bytes = std::vector<uint8_t>;
// No entry or case in these tests writes this value, so a byte that still holds it was left alone.
constexpr uint8_t kUntouched = 0x55;

// A program in mode 13h with every byte of the video window set to kUntouched.
struct Mode13 {
  explicit Mode13(pc::MachineConfig config = {}) : machine(host, std::move(config)), p(machine) {
    lumo::SetVideoMode(p, 0x13);
    // The counter is wider than the 16-bit offset so that it can reach 65536 and end the loop; a
    // uint16_t would wrap to 0 and never stop.
    for (uint32_t o = 0; o < 65536; ++o) machine.VideoWrite(static_cast<uint16_t>(o), kUntouched);
  }
  Bytes Window() {
    Bytes w(65536);
    for (uint32_t o = 0; o < 65536; ++o) w[o] = machine.VideoRead(static_cast<uint16_t>(o));
    return w;
  }
  // The order of these three matters: members are initialised as declared, and the machine is
  // built on the host, the program on the machine.
  testing_support::TestHost host;
  pc::Machine machine;
  lumo::Program p;
};

struct DecodeCase {
  const char* what;
  Bytes source;  // bytes past `length` are there to show they are never read
  uint16_t length;
  uint16_t destination;
  Bytes written;  // what lands from `destination` on; everything else stays untouched
};

Bytes Repeat(size_t n, uint8_t v) { return Bytes(n, v); }

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every case decodes into a freshly filled window and compares all 65536 bytes, so a stray write
// anywhere fails it. The cases pin down the format: FAh takes a one-byte count and a value, F9h a
// two-byte count and a value, and other bytes stand for themselves. In the last case the
// zero-count run gives nothing, 65535 bytes of 03 reach offset 65534, the run of one 04 takes the
// final byte, and the 05 is dropped.
TEST(DecodePacked, TokensAndBounds) {
  const std::vector<DecodeCase> cases = {
      {"FAh count 0 produces nothing", {0xFA, 0x00, 0x07}, 3, 0, {}},
      {"F9h count 0 produces nothing", {0xF9, 0x00, 0x00, 0x07}, 4, 0, {}},
      {"FAh 01h FAh is one FAh", {0xFA, 0x01, 0xFA}, 3, 0, {0xFA}},
      {"F9h count 256, low byte first", {0xF9, 0x00, 0x01, 0x07}, 4, 0, Repeat(256, 0x07)},
      {"plain bytes and both runs in order",
       {0x01, 0xFA, 0x03, 0x02, 0x03, 0xF9, 0x02, 0x00, 0x04},
       9,
       100,
       {0x01, 0x02, 0x02, 0x02, 0x03, 0x04, 0x04}},
      {"empty entry draws nothing", {0x07}, 0, 0, {}},
      {"FAh cut after its count", {0x01, 0xFA, 0x05, 0x07}, 3, 0, {0x01}},
      {"FAh cut before its count", {0x01, 0xFA, 0x05, 0x07}, 2, 0, {0x01}},
      {"F9h cut inside its count", {0xF9, 0x05, 0x00, 0x07}, 2, 0, {}},
      {"F9h cut before its value", {0x02, 0xF9, 0x05, 0x00, 0x07}, 4, 0, {0x02}},
      {"run past the window's end is cut there", {0xFA, 0x0A, 0x07}, 3, 65530, Repeat(6, 0x07)},
      {"plain bytes past the window's end are dropped", {0x01, 0x02, 0x03}, 3, 65535, {0x01}},
      {"long run to the window's end does not wrap",
       {0xF9, 0xFF, 0xFF, 0x09},
       4,
       0x100,
       Repeat(65536 - 0x100, 0x09)},
      {"window filled exactly, then nothing more",
       Concat(Concat(Bytes{0xF9, 0x00, 0x00, 0x01}, Bytes{0xF9, 0xFF, 0xFF, 0x03}),
              Bytes{0xFA, 0x01, 0x04, 0x05}),
       12, 0, Concat(Repeat(65535, 0x03), Bytes{0x04})},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Mode13 m;
    lumo::DecodePacked(m.p, c.source.data(), c.length, c.destination);
    Bytes expected(65536, kUntouched);
    std::copy(c.written.begin(), c.written.end(), expected.begin() + c.destination);
    EXPECT_EQ(m.Window(), expected);
  }
}

// An issue in a fresh folder whose entries each unpack to one marker byte at offset 0.
struct NamedPictures {
  // The names come in near-identical pairs with different markers, so the byte that lands in the
  // window tells which entry the lookup chose. A.C.OVP has no A.C beside it, which leaves a
  // request for "a.c" without a match.
  NamedPictures() {
    std::vector<authoring::IssueEntry> entries;
    const std::vector<std::pair<std::string, uint8_t>> names = {
        {"MAG.OVP", 1}, {"MAG", 2},    {"A.B", 3},     {"A.B.OVP", 4},
        {"X.", 5},      {"X..OVP", 6}, {"A.C.OVP", 7}, {"BIG.OVP", 0}};
    for (const auto& [name, marker] : names) {
      Bytes data = {marker};
      // 40000 plain bytes and a run of 16 (10h): 40003 bytes packed, 40016 unpacked.
      if (name == "BIG.OVP") data = Concat(Bytes(40000, 0x11), {0xFA, 0x10, 0x22});
      entries.push_back({name, data, {}});
    }
    authoring::IssueLayout layout;
    layout.checkNames = false;  // names outside 8.3, stored as given (upper case)
    authoring::WriteFileAtomically(dir / "lumo.prg", authoring::BuildIssue(entries, layout));
  }
  pc::MachineConfig Config(uint32_t heapBytes = 400 * 1024) const {
    pc::MachineConfig config;
    config.dir = dir.path();
    config.heapBytes = heapBytes;
    return config;
  }
  testing_support::TempDir dir;
};

lumo::CountedString<255> Name(const std::string& text) {
  lumo::CountedString<255> name;
  name.Assign(text);
  return name;
}

// Lower-case requests find the upper-case entries. "mag" must give 1 from MAG.OVP although a bare
// MAG with marker 2 exists, while "x." already has its dot and must give 5 from X. and not 6 from
// X..OVP.
TEST(ShowPackedPicture, AddsOvpOnlyToNamesWithoutADot) {
  NamedPictures issue;
  const std::vector<std::pair<std::string, uint8_t>> cases = {
      {"mag", 1}, {"MAG", 1}, {"mag.ovp", 1}, {"a.b", 3}, {"a.b.ovp", 4}, {"x.", 5}};
  for (const auto& [name, marker] : cases) {
    SCOPED_TRACE(name);
    Mode13 m(issue.Config());
    lumo::ShowPackedPicture(m.p, Name(name), 0);
    EXPECT_EQ(m.machine.VideoRead(0), marker);
    EXPECT_EQ(m.machine.VideoRead(1), kUntouched);
  }
}

TEST(ShowPackedPicture, NameWithADotIsNotCompleted) {
  NamedPictures issue;
  Mode13 m(issue.Config());
  try {
    lumo::ShowPackedPicture(m.p, Name("a.c"), 0);  // only "a.c.ovp" is in the archive
    FAIL() << "the missing entry did not stop the program";
  } catch (const pc::ProgramEnd& end) {
    // The exit code is 0 even for this fatal stop, so the switch from mode 13h back to text mode
    // is what shows that it happened.
    EXPECT_EQ(end.code, 0);
    EXPECT_EQ(m.machine.videoBios().Mode(), 0x03);  // the fatal stop's text mode
  }
}

TEST(ShowPackedPicture, PackedBlockComesFromTheHeapAndGoesBack) {
  NamedPictures issue;
  Mode13 m(issue.Config());
  // Taken after the machine and program are set up, so that only what ShowPackedPicture takes and
  // gives back can change the figure.
  const uint32_t heapFree = m.machine.dos().HeapFree();
  lumo::ShowPackedPicture(m.p, Name("big"), 10);
  EXPECT_EQ(m.machine.dos().HeapFree(), heapFree);
  // Drawn from offset 10, the plain bytes cover 10 to 40009 and the run 40010 to 40025. The checks
  // sit on both sides of each border, so a picture that is shifted, cut short or too long by one
  // byte fails.
  EXPECT_EQ(m.machine.VideoRead(10), 0x11);
  EXPECT_EQ(m.machine.VideoRead(10 + 39999), 0x11);
  EXPECT_EQ(m.machine.VideoRead(10 + 40000), 0x22);
  EXPECT_EQ(m.machine.VideoRead(10 + 40015), 0x22);
  EXPECT_EQ(m.machine.VideoRead(10 + 40016), kUntouched);
}

TEST(ShowPackedPicture, HeapTooSmallEndsWithRuntimeError203) {
  NamedPictures issue;
  // 16 KiB cannot hold the 40003 packed bytes of BIG.OVP, so the request for the block has to fail
  // before anything can be drawn.
  Mode13 m(issue.Config(16 * 1024));
  try {
    lumo::ShowPackedPicture(m.p, Name("big"), 0);
    FAIL() << "the program went on without its block";
  } catch (const pc::ProgramEnd& end) {
    EXPECT_EQ(end.code, 203);
    // The message goes to the program's standard output, which the host collects; it must give the
    // error number and also name the routine that asked for the memory.
    EXPECT_NE(m.host.out.find("Runtime error 203"), std::string::npos) << m.host.out;
    EXPECT_NE(m.host.out.find("ShowPackedPicture"), std::string::npos) << m.host.out;
  }
}

}  // namespace
