// Scan-out of the two graphics pictures, and the memory path the drawing code leans on.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "pc/frame.h"
#include "pc/interrupts.h"
#include "pc/vga.h"
#include "pc/vga_bios.h"
#include "pc/vga_registers.h"

namespace {

using namespace pc::vga_reg;

// Times a software VGA without the reader around it, setting registers through the same index and
// data ports a program would use. Two benchmarks render whole frames from noise-filled planes, one
// per graphics mode; the other two start from the reading screen, switch the write mode and drive
// video memory through the latches. Setup stays outside the timed loops.
void Port(pc::Vga& v, uint16_t port, uint8_t index, uint8_t value) {
  v.Out(port, index, 0);
  v.Out(port + 1, value, 0);
}

// The fixed seed gives the same picture on every run, and it carries on from plane to plane so
// that the planes differ. Bits 16 to 23 are taken because the low bits of such a generator repeat
// quickly.
void FillNoise(pc::Vga& v) {
  uint32_t seed = 1;
  for (int p = 0; p < 4; ++p) {
    uint8_t* plane = v.MutablePlane(p);
    for (int o = 0; o < 65536; ++o) {
      seed = seed * 1103515245 + 12345;
      plane[o] = static_cast<uint8_t>(seed >> 16);
    }
  }
}

// The reading screen: 160-byte lines, split after line 249, panned to an odd byte.
std::unique_ptr<pc::Vga> ReadingScreen() {
  auto v = std::make_unique<pc::Vga>();
  pc::video_bios::LoadMode(*v, pc::video_bios::kMode640x350, 0);
  FillNoise(*v);
  // The offset register counts in two-byte units, so 80 gives 160 bytes.
  Port(*v, kCrtcIndex, crtc::kOffset, 80);
  Port(*v, kCrtcIndex, crtc::kLineCompare, 249);
  // Line compare has ten bits, with bits 8 and 9 kept in these two shared registers. 249 fits in
  // eight, so both are cleared while the neighbouring bits keep the values LoadMode gave them.
  Port(*v, kCrtcIndex, crtc::kOverflow, v->Crtc(crtc::kOverflow) & ~crtc::kOverflowLineCompare8);
  Port(*v, kCrtcIndex, crtc::kMaxScanLine,
       v->Crtc(crtc::kMaxScanLine) & ~crtc::kMaxScanLineCompare9);
  Port(*v, kCrtcIndex, crtc::kStartAddressHigh, 16001 >> 8);
  Port(*v, kCrtcIndex, crtc::kStartAddressLow, 16001 & 0xFF);
  return v;
}

void BM_Scanout640x350(benchmark::State& state) {
  auto v = ReadingScreen();
  pc::Frame frame;
  for (auto _ : state) {
    v->Render(frame);
    benchmark::DoNotOptimize(frame.rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scanout640x350)->Unit(benchmark::kMicrosecond);

void BM_Scanout320x200(benchmark::State& state) {
  auto v = std::make_unique<pc::Vga>();
  pc::video_bios::LoadMode(*v, pc::video_bios::kMode320x200, 0);
  FillNoise(*v);
  pc::Frame frame;
  for (auto _ : state) {
    v->Render(frame);
    benchmark::DoNotOptimize(frame.rgb.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Scanout320x200)->Unit(benchmark::kMicrosecond);

// PlotPixel's inner step: bit mask, then read and write in write mode 2.
void BM_PlotPixelWriteMode2(benchmark::State& state) {
  auto v = ReadingScreen();
  Port(*v, kGraphicsIndex, gc::kMode, 2);
  uint32_t x = 0;
  for (auto _ : state) {
    // For x = 10 the mask is 0x20 and the offset 1.
    Port(*v, kGraphicsIndex, gc::kBitMask, static_cast<uint8_t>(0x80 >> (x & 7)));
    const uint16_t o = static_cast<uint16_t>(x >> 3);
    // The value read is not needed: the read loads the latches, which supply the seven pixels the
    // mask protects.
    v->ReadMemory(o);
    v->WriteMemory(o, static_cast<uint8_t>(x));
    ++x;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlotPixelWriteMode2);

// CopySpread: 220 lines of 80 bytes through the latches in write mode 1.
void BM_LatchCopySpread(benchmark::State& state) {
  auto v = ReadingScreen();
  Port(*v, kGraphicsIndex, gc::kMode, 1);
  for (auto _ : state) {
    for (uint32_t row = 0; row < 220; ++row) {
      // The last byte written is 20320 + 160 * 219 + 80 + 79 = 55519, so the 16-bit casts never
      // wrap.
      const uint32_t from = 20320 + 160 * row, to = from + 80;
      for (uint32_t k = 0; k < 80; ++k) {
        // The read is an argument, so it fills the latches before the write stores them; write
        // mode 1 ignores the value passed.
        v->WriteMemory(static_cast<uint16_t>(to + k),
                       v->ReadMemory(static_cast<uint16_t>(from + k)));
      }
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 220 * 80);
}
BENCHMARK(BM_LatchCopySpread)->Unit(benchmark::kMicrosecond);

}  // namespace
