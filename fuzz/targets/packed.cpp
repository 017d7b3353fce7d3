// DecodePacked on any bytes at any destination: the video window must hold exactly what the
// tokens produce (a token cut by the end draws nothing, output past the window's end is
// dropped), and the decoder must not read past its source (libFuzzer's copy of the input is
// exactly its size, so the address sanitizer sees any overread).
#include <cstring>
#include <vector>

#include "display/adapter.h"
#include "runtime/program.h"
#include "support/harness.h"
#include "title/title.h"

namespace {

constexpr uint32_t kWindow = 65536;
constexpr uint8_t kUntouched = 0x5A;

// The format as the editors' tools read it, written out plainly.
std::vector<int> Model(const uint8_t* src, size_t length, uint32_t destination) {
  std::vector<int> window(kWindow, -1);
  uint32_t out = destination;
  auto put = [&](uint8_t v) {
    if (out < kWindow) window[out] = v;
    ++out;
  };
  size_t at = 0;
  while (at < length) {
    const uint8_t first = src[at++];
    if (first == 0xFA || first == 0xF9) {
      const size_t need = first == 0xFA ? 2 : 3;
      if (length - at < need) break;
      const uint32_t count = first == 0xFA ? src[at] : (src[at] | src[at + 1] << 8);
      const uint8_t value = src[at + need - 1];
      for (uint32_t i = 0; i < count && out < kWindow; ++i) put(value);
      at += need;
    } else {
      put(first);
    }
  }
  return window;
}

struct Screen {
  Screen() : m(host, fuzzing::Config()), p(m) { lumo::SetVideoMode(p, 0x13); }
  fuzzing::ScriptHost host;
  pc::Machine m;
  lumo::Program p;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Two bytes of destination, then the packed bytes (at most a 16-bit length).
  if (size < 2 || size - 2 > 0xFFFF) return 0;
  static Screen screen;  // one machine for the process: the decoder touches only the window
  const uint16_t destination = static_cast<uint16_t>(data[0] | data[1] << 8);
  const uint8_t* source = data + 2;
  const auto length = static_cast<uint16_t>(size - 2);

  for (int plane = 0; plane < 4; ++plane)
    std::memset(screen.m.vga().MutablePlane(plane), kUntouched, kWindow);
  lumo::DecodePacked(screen.p, source, length, destination);

  const std::vector<int> expected = Model(source, length, destination);
  const pc::Vga& vga = screen.m.vga();
  for (uint32_t o = 0; o < kWindow; ++o) {
    // Mode 13h keeps window byte o in plane o & 3 at offset o & ~3; the rest never changes.
    for (int plane = 0; plane < 4; ++plane) {
      const uint32_t byte = (o & ~3u) | static_cast<uint32_t>(plane);
      const uint8_t got = vga.Plane(plane)[o];
      const int want =
          (o & 3) == 0 && byte < kWindow && expected[byte] >= 0 ? expected[byte] : kUntouched;
      FUZZ_CHECK(got == want, "plane " + std::to_string(plane) + " offset " + std::to_string(o));
    }
  }
  return 0;
}
