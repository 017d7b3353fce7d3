/*
 * Turns a PNG on disk into a flat array of RGB triples and reduces such an array to its set of
 * distinct colours.
 */
#include "support/png_probe.h"

#include <gtest/gtest.h>

namespace testing_support {

std::set<util::Rgb> RgbPicture::Colours() const {
  std::set<util::Rgb> colours;
  for (size_t i = 0; i + 2 < rgb.size(); i += 3) colours.insert({rgb[i], rgb[i + 1], rgb[i + 2]});
  return colours;
}

RgbPicture ReadRgbPng(const std::filesystem::path& path) {
  util::PngImage image = util::ReadPng(path);
  RgbPicture picture;
  if (image.kind != util::PngImage::Kind::Rgb || image.source != util::PngImage::Source::Rgb ||
      image.bitDepth != 8 || !image.alpha.empty()) {
    // ADD_FAILURE records the failure but does not leave the function, so the caller goes on with
    // an empty 0 by 0 picture, on which At() must not be called.
    ADD_FAILURE() << path << " is not an 8-bit RGB PNG";
    return picture;
  }
  picture.width = image.width;
  picture.height = image.height;
  picture.rgb = std::move(image.pixels);
  return picture;
}

}  // namespace testing_support
