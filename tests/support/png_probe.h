#pragma once
// Looking at the PNG frames lumo-headless writes.
#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <vector>

#include "util/png.h"

namespace testing_support {

// An 8-bit RGB PNG as lumo-headless writes it; fails the test (ADD_FAILURE) on any other kind.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  util::Rgb At(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  // The distinct colours of the picture.
  std::set<util::Rgb> Colours() const;
};
RgbPicture ReadRgbPng(const std::filesystem::path& path);

}  // namespace testing_support
