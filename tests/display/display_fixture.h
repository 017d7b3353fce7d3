#pragma once
// A machine with the reading screen's set-up over a small issue of pictures made in code, and
// ways to look at the result: pixels in the planes and pixels in rendered frames.
#include <cstdint>
#include <string>
#include <vector>

#include "authoring/issue_writer.h"
#include "display/adapter.h"
#include "display/palette.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "runtime/program.h"
#include "startup/entry.h"
#include "startup/state.h"
#include "support/support.h"
#include "support/test_host.h"

namespace display_test {

using Bytes = std::vector<uint8_t>;

// The pictures. Every byte carries high bits somewhere, which must not reach the screen; the
// colour is the low four bits. Neighbouring rows and columns differ.
inline uint8_t LogoByte(int x, int y) {
  return static_cast<uint8_t>((x + x / 8 + 3 * y) % 16 | ((x * 7 + y) % 4) << 4);
}
inline uint8_t BorderByte(int x, int row) {
  return static_cast<uint8_t>((5 * row + x / 16) % 16 | (x % 2 ? 0x80 : 0x30));
}
inline uint8_t PanelByte(int x, int row) {
  return static_cast<uint8_t>((x / 8 + 3 * row + 1) % 16 | (x % 5 == 0 ? 0xE0 : 0));
}
inline uint8_t SectionByte(int picture, int x, int y) {  // picture 1..6
  return static_cast<uint8_t>((3 * picture + x / 8 + y / 2 + x) % 16 | ((x + y) % 2 ? 0xF0 : 0));
}

inline Bytes Picture(int width, int rows, uint8_t (*byte)(int, int)) {
  Bytes b;
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < width; ++x) b.push_back(byte(x, y));
  return b;
}
inline Bytes Logo() {
  Bytes b = Picture(640, 27, LogoByte);
  b.resize(17920, 0x0F);  // the 28th row, never read
  return b;
}
inline Bytes BorderPicture(int rows = 221) { return Picture(320, rows, BorderByte); }
inline Bytes Panel() { return Picture(640, 100, PanelByte); }
inline Bytes Sections() {
  Bytes b;
  for (int i = 1; i <= 6; ++i)
    for (int y = 0; y < 50; ++y)
      for (int x = 0; x < 320; ++x) b.push_back(SectionByte(i, x, y));
  return b;
}
// Glyph g: row k is g + 37k, so that every glyph has its own strokes; the space stays empty.
inline Bytes Font() {
  Bytes b(4096, 0);
  for (int g = 0; g < 256; ++g)
    for (int k = 0; k < 16; ++k) b[16 * g + k] = g == ' ' ? 0 : static_cast<uint8_t>(g + 37 * k);
  return b;
}

inline std::vector<authoring::IssueEntry> Entries() {
  Bytes palette(48);
  for (int j = 0; j < 48; ++j) palette[j] = static_cast<uint8_t>(j + 10);
  return {{"FNT.FNT", Font(), {}},  {"EGA.PAL", palette, {}},
          {"LOGO.RAW", Logo(), {}}, {"SZP.RAW", BorderPicture(), {}},
          {"DOL.RAW", Panel(), {}}, {"DZIAL.RAW", Sections(), {}}};
}

// Replaces (or adds) one entry.
inline void Put(std::vector<authoring::IssueEntry>& entries, const std::string& name, Bytes data) {
  for (auto& e : entries) {
    if (e.name == name) {
      e.data = std::move(data);
      return;
    }
  }
  entries.push_back({name, std::move(data), {}});
}

struct Rig {
  explicit Rig(pc::MachineConfig config = {},
               const std::vector<authoring::IssueEntry>& entries = Entries())
      : m(host, In(config, dir)), p(m) {
    testing_support::WriteBytes(dir / "lumo.prg", authoring::BuildIssue(entries));
  }
  static pc::MachineConfig In(pc::MachineConfig c, const testing_support::TempDir& d) {
    c.dir = d.path();
    return c;
  }

  // As start-up leaves the adapter before the pictures load.
  void ReadingScreen() {
    lumo::SetVideoMode(p, pc::video_bios::kMode640x350);
    lumo::SetReadingLines(p);
  }
  // Colour c shows as red 4c: a frame's pixel tells its colour index.
  void IndexColours() {
    lumo::SetIdentityAttributes(p);
    for (int c = 0; c < 16; ++c) p.s.display.WorkPalette[3 * c] = static_cast<uint8_t>(4 * c);
    lumo::LoadDac16(p);
  }
  pc::Frame Render() const {
    pc::Frame f;
    m.vga().Render(f);
    return f;
  }
  // The colour of pixel `bit` (0 leftmost) of the byte at `offset`, from the four planes.
  int Colour(uint16_t offset, int bit) const {
    int c = 0;
    for (int plane = 0; plane < 4; ++plane)
      c |= (m.vga().Plane(plane)[offset] >> (7 - bit) & 1) << plane;
    return c;
  }
  // Pixel x (0..1279) of memory line `line`.
  int LinePixel(int line, int x) const {
    return Colour(static_cast<uint16_t>(160 * line + x / 8), x % 8);
  }
  // Opens of the program file while `f` runs: OpenEntry's and one a chunk.
  template <typename F>
  int FileOpens(F f) {
    int opens = 0;
    m.trace = [&](uint64_t, uint8_t vector, uint16_t ax) {
      opens += vector == 0x21 && ax >> 8 == 0x3D;
    };
    f();
    m.trace = nullptr;
    return opens;
  }

  testing_support::TempDir dir;
  testing_support::TestHost host;
  pc::Machine m;
  lumo::Program p;
};

inline int FrameColour(const pc::Frame& f, int x, int y) { return f.Pixel(x, y)[0] >> 4; }

}  // namespace display_test
