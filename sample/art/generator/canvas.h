#pragma once
// Drawing surfaces of the art generator: an indexed canvas for the 16-colour pictures and a
// floating-point RGB image for the 256-colour title scenes, with the noise and the random
// numbers the scenes are made of. Everything is seeded, so a run gives the same bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace art {

// One colour index a pixel. Writes outside the canvas are dropped, so shapes may overhang.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;

  Canvas(int w, int h, uint8_t fill = 0)
      : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Set(int x, int y, uint8_t c) {
    if (Inside(x, y)) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  // Inclusive corners.
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Set(x, y, c);
  }
  void HLine(int x0, int x1, int y, uint8_t c) { Fill(x0, y, x1, y, c); }
  void VLine(int x, int y0, int y1, uint8_t c) { Fill(x, y0, x, y1, c); }
};

struct Colour {
  float r = 0, g = 0, b = 0;
};
inline Colour operator+(Colour a, Colour b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
inline Colour operator*(Colour a, float k) { return {a.r * k, a.g * k, a.b * k}; }
inline Colour Mix(Colour a, Colour b, float t) { return a * (1 - t) + b * t; }
// A colour from 0xRRGGBB.
inline Colour Hex(uint32_t rgb) {
  return {((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f};
}

// Linear RGB, 0..1 a channel (values above 1 are clipped when the image is quantised).
struct Image {
  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;

  Image(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h) {}
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  Colour& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
  Colour At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  void Blend(int x, int y, Colour c, float alpha) {
    if (Inside(x, y)) At(x, y) = Mix(At(x, y), c, std::clamp(alpha, 0.0f, 1.0f));
  }
  void Add(int x, int y, Colour c) {
    if (Inside(x, y)) At(x, y) = At(x, y) + c;
  }
};

// splitmix64: small, fast, and the same on every machine.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float Uniform() { return static_cast<float>(Next() >> 40) / static_cast<float>(1 << 24); }
  int Int(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }

 private:
  uint64_t state_;
};

// A value in 0..1 for a lattice point, the same for the same arguments.
inline float Hash2(int x, int y, uint32_t seed) {
  uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u +
               seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  h ^= h >> 16;
  return static_cast<float>(h & 0xFFFFFF) / static_cast<float>(0x1000000);
}

inline float Smooth(float t) { return t * t * (3 - 2 * t); }

// Smooth value noise, 0..1.
inline float Noise2(float x, float y, uint32_t seed) {
  const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
  const float fx = Smooth(x - xi), fy = Smooth(y - yi);
  const float a = Hash2(xi, yi, seed), b = Hash2(xi + 1, yi, seed);
  const float c = Hash2(xi, yi + 1, seed), d = Hash2(xi + 1, yi + 1, seed);
  return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}
inline float Noise1(float x, uint32_t seed) { return Noise2(x, 0.5f, seed); }

// Fractal sum of `octaves` layers of noise, 0..1.
inline float Fbm2(float x, float y, uint32_t seed, int octaves = 4) {
  float sum = 0, amplitude = 0.5f, total = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += Noise2(x, y, seed + 17u * i) * amplitude;
    total += amplitude;
    x *= 2.03f;
    y *= 2.03f;
    amplitude *= 0.5f;
  }
  return sum / total;
}
inline float Fbm1(float x, uint32_t seed, int octaves = 4) { return Fbm2(x, 0.5f, seed, octaves); }

// The 4×4 ordered-dither threshold of a pixel, 0..15.
inline int Bayer4(int x, int y) {
  constexpr int kMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kMatrix[y & 3][x & 3];
}

// Colour `b` where the dither pattern at (x, y) is below t (0..1) of the way, else `a`.
inline uint8_t Dither(int x, int y, uint8_t a, uint8_t b, float t) {
  return Bayer4(x, y) < static_cast<int>(std::lround(std::clamp(t, 0.0f, 1.0f) * 16)) ? b : a;
}

// Index `t` (0..1) along a ramp of colour indices, dithered between neighbours.
inline uint8_t DitherRamp(int x, int y, const std::vector<uint8_t>& ramp, float t) {
  const float pos = std::clamp(t, 0.0f, 1.0f) * (ramp.size() - 1);
  const int i = std::min(static_cast<int>(pos), static_cast<int>(ramp.size()) - 2);
  return Dither(x, y, ramp[i], ramp[i + 1], pos - i);
}

}  // namespace art
