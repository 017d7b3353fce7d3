// lumo-icon MAG.PNG DIR: draws the desktop icon, the "L" of the first title picture's lettering
// on its night sky, as DIR/lumo-48.png, lumo-128.png and lumo-256.png.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <vector>

#include "util/png.h"

namespace {

// The square around the "L" in the 320x200 title picture.
constexpr int kLeft = 43, kTop = 16, kSide = 64;

// Each source pixel becomes a `factor` x `factor` block.
std::vector<uint8_t> Enlarge(const std::vector<uint8_t>& rgb, int side, int factor) {
  const int out = side * factor;
  std::vector<uint8_t> big(size_t(out) * out * 3);
  for (int y = 0; y < out; ++y)
    for (int x = 0; x < out; ++x)
      for (int c = 0; c < 3; ++c)
        big[(size_t(y) * out + x) * 3 + c] = rgb[(size_t(y / factor) * side + x / factor) * 3 + c];
  return big;
}

// The mean of each `factor` x `factor` block: a smaller picture with every pixel's area counted.
std::vector<uint8_t> Reduce(const std::vector<uint8_t>& rgb, int side, int factor) {
  const int out = side / factor;
  std::vector<uint8_t> small(size_t(out) * out * 3);
  for (int y = 0; y < out; ++y)
    for (int x = 0; x < out; ++x)
      for (int c = 0; c < 3; ++c) {
        int sum = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx)
            sum += rgb[(size_t(y * factor + dy) * side + x * factor + dx) * 3 + c];
        small[(size_t(y) * out + x) * 3 + c] =
            static_cast<uint8_t>((sum + factor * factor / 2) / (factor * factor));
      }
  return small;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lumo-icon MAG.PNG DIR\n");
    return 2;
  }
  try {
    const util::PngImage title = util::ReadPng(argv[1]);
    if (title.width < kLeft + kSide || title.height < kTop + kSide) {
      std::fprintf(stderr, "lumo-icon: %s is smaller than a title picture\n", argv[1]);
      return 1;
    }
    std::vector<uint8_t> square(size_t(kSide) * kSide * 3);
    for (int y = 0; y < kSide; ++y)
      for (int x = 0; x < kSide; ++x) {
        const util::Rgb c = title.At(kLeft + x, kTop + y);
        for (int k = 0; k < 3; ++k) square[(size_t(y) * kSide + x) * 3 + k] = c[k];
      }
    const std::filesystem::path dir = argv[2];
    std::filesystem::create_directories(dir);
    util::WritePngRgb(dir / "lumo-256.png", 256, 256, Enlarge(square, kSide, 4));
    util::WritePngRgb(dir / "lumo-128.png", 128, 128, Enlarge(square, kSide, 2));
    // 48 is three quarters of 64: three times larger, then the mean of every 4 x 4.
    util::WritePngRgb(dir / "lumo-48.png", 48, 48, Reduce(Enlarge(square, kSide, 3), 192, 4));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumo-icon: %s\n", e.what());
    return 1;
  }
  return 0;
}
