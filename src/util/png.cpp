#include "util/png.h"

#include <isa-l/igzip_lib.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>

#include "util/atomic_file.h"
#include "util/input_file.h"

namespace util {
namespace {

// libpng reports errors through longjmp. Every function that calls into it with a setjmp in
// place keeps its state in this block (not in locals, which longjmp would leave indeterminate)
// and owns no objects with destructors, so nothing is skipped when libpng jumps out.
struct PngIo {
  std::vector<uint8_t>* out = nullptr;  // encoding
  const uint8_t* in = nullptr;          // decoding
  size_t size = 0;
  size_t pos = 0;
  char error[256] = {};
  bool outOfMemory = false;
  // Header of the picture being decoded.
  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  size_t rowBytes = 0;
};

void OnError(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->error, sizeof io->error, "%s", message);
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}  // a warning is not a failure of the file

void OnWrite(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  try {
    io->out->insert(io->out->end(), data, data + length);
  } catch (const std::bad_alloc&) {
    io->outOfMemory = true;
  }
  if (io->outOfMemory) png_error(png, "out of memory");
}

void OnFlush(png_structp) {}

void OnRead(png_structp png, png_bytep data, size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (io->size - io->pos < length) png_error(png, "the file ends early");
  std::memcpy(data, io->in + io->pos, length);
  io->pos += length;
}

// The rows as the file stores them, each behind its filter byte, deflated into a zlib stream.
std::vector<uint8_t> DeflateRows(std::span<const uint8_t> data, size_t rowBytes, int height,
                                 const std::string& name) {
  std::vector<uint8_t> raw((rowBytes + 1) * height);  // filter bytes 0: none
  for (int y = 0; y < height; ++y) {
    std::memcpy(&raw[y * (rowBytes + 1) + 1], &data[y * rowBytes], rowBytes);
  }
  // Pixels that do not compress come out stored, their size and a few bytes a block more.
  std::vector<uint8_t> out(raw.size() + raw.size() / 256 + 64);
  auto stream = std::make_unique<isal_zstream>();
  isal_deflate_stateless_init(stream.get());
  // Frames are flat colours in long runs: igzip deflates them unfiltered some six times as fast
  // as zlib's level 2; a filter makes them bigger and no faster. Level 0, with igzip's fixed
  // Huffman tables: level 1 makes files a quarter smaller, but now and then not the same file
  // for the same pixels (one frame in some thousands, from one run to the next), and a run
  // must give the same files every time.
  stream->level = 0;
  stream->gzip_flag = IGZIP_ZLIB;
  stream->end_of_stream = 1;
  stream->next_in = raw.data();
  stream->avail_in = static_cast<uint32_t>(raw.size());
  stream->next_out = out.data();
  stream->avail_out = static_cast<uint32_t>(out.size());
  if (int e = isal_deflate_stateless(stream.get()); e != COMP_OK) {
    throw PngError(name + ": cannot compress the pixels (igzip error " + std::to_string(e) + ")");
  }
  out.resize(stream->total_out);
  return out;
}

// libpng writes the signature and the header chunks; the pixels, deflated already, go in one
// IDAT.
bool EncodeRows(PngIo& io, png_structp png, png_infop info, int width, int height, int colourType,
                const Rgb* palette, int paletteSize, const std::vector<uint8_t>& idat) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &io, OnWrite, OnFlush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (palette) {
    png_color entries[256];
    for (int i = 0; i < paletteSize; ++i)
      entries[i] = {palette[i][0], palette[i][1], palette[i][2]};
    png_set_PLTE(png, info, entries, paletteSize);
  }
  png_write_info(png, info);
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), idat.data(), idat.size());
  png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
  return true;
}

void CheckSize(int width, int height, const std::string& name) {
  if (width <= 0 || height <= 0 || width > kPngMaxSide || height > kPngMaxSide ||
      int64_t{width} * height > kPngMaxPixels) {
    throw PngError(name + ": picture size " + std::to_string(width) + "x" + std::to_string(height) +
                   " is out of range");
  }
}

std::vector<uint8_t> Encode(int width, int height, std::span<const uint8_t> data, int channels,
                            std::span<const Rgb> palette, const std::string& name) {
  CheckSize(width, height, name);
  if (data.size() != static_cast<size_t>(width) * height * channels) {
    throw PngError(name + ": " + std::to_string(data.size()) + " bytes of pixels for a " +
                   std::to_string(width) + "x" + std::to_string(height) + " picture");
  }
  bool indexed = channels == 1;
  if (indexed) {
    if (palette.empty() || palette.size() > 256) {
      throw PngError(name + ": a palette of " + std::to_string(palette.size()) + " entries");
    }
    for (uint8_t index : data) {
      if (index >= palette.size()) {
        throw PngError(name + ": pixel index " + std::to_string(index) + " beyond the palette");
      }
    }
  }
  const std::vector<uint8_t> idat =
      DeflateRows(data, static_cast<size_t>(width) * channels, height, name);
  std::vector<uint8_t> out;
  out.reserve(idat.size() + 1024);
  PngIo io;
  io.out = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  bool ok = info &&
            EncodeRows(io, png, info, width, height,
                       indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                       indexed ? palette.data() : nullptr, static_cast<int>(palette.size()), idat);
  png_destroy_write_struct(&png, &info);
  if (!ok) throw PngError(name + ": cannot encode: " + (io.error[0] ? io.error : "out of memory"));
  return out;
}

void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, bool durable) {
  try {
    WriteFileAtomic(path, bytes, durable);
  } catch (const std::runtime_error& e) {
    throw PngError(e.what());
  }
}

// --- decoding --------------------------------------------------------------------------------

bool DecodeHeader(PngIo& io, png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, &io, OnRead);
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_read_info(png, info);
  png_get_IHDR(png, info, &io.width, &io.height, &io.bitDepth, &io.colourType, &io.interlace,
               nullptr, nullptr);
  if (static_cast<int64_t>(io.width) * io.height > kPngMaxPixels) {
    png_error(png, "the picture is too large");
  }
  // Everything comes out as whole bytes: indices and grey levels one a byte, 16-bit samples
  // cut to their high byte, a transparent true colour as an alpha channel.
  if (io.bitDepth < 8) png_set_packing(png);
  if (io.bitDepth == 16) png_set_strip_16(png);
  if (io.colourType == PNG_COLOR_TYPE_RGB && png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  io.rowBytes = png_get_rowbytes(png, info);
  return true;
}

bool DecodeRows(PngIo& io, png_structp png, png_infop info, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  (void)info;
  (void)io;
  return true;
}

// Moves every `channels`-th byte group apart: the first `keep` bytes of each to `pixels`, the
// next to `alpha`.
void SplitAlpha(const std::vector<uint8_t>& raw, int keep, std::vector<uint8_t>& pixels,
                std::vector<uint8_t>& alpha) {
  size_t n = raw.size() / (keep + 1);
  pixels.resize(n * keep);
  alpha.resize(n);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(&pixels[i * keep], &raw[i * (keep + 1)], keep);
    alpha[i] = raw[i * (keep + 1) + keep];
  }
}

}  // namespace

Rgb PngImage::At(int x, int y) const {
  size_t i = static_cast<size_t>(y) * width + x;
  if (kind == Kind::Indexed) return palette[pixels[i]];
  return {pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2]};
}

std::vector<uint8_t> EncodePngRgb(int width, int height, std::span<const uint8_t> rgb) {
  return Encode(width, height, rgb, 3, {}, "PNG");
}

std::vector<uint8_t> EncodePngIndexed(int width, int height, std::span<const uint8_t> indices,
                                      std::span<const Rgb> palette) {
  return Encode(width, height, indices, 1, palette, "PNG");
}

void WritePngRgb(const std::filesystem::path& path, int width, int height,
                 std::span<const uint8_t> rgb) {
  // Pictures of the screen come by the hundred in a recording, and each is made again by
  // running again: none is worth waiting for the disk.
  Write(path, Encode(width, height, rgb, 3, {}, path.string()), false);
}

void WritePngIndexed(const std::filesystem::path& path, int width, int height,
                     std::span<const uint8_t> indices, std::span<const Rgb> palette) {
  Write(path, Encode(width, height, indices, 1, palette, path.string()), true);
}

PngImage ReadPng(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadRegularFile(path, kPngMaxFileBytes, "a PNG of the largest picture accepted");
  } catch (const std::runtime_error& e) {
    throw PngError(e.what());
  }
  return DecodePng(bytes, path.string());
}

PngImage DecodePng(std::span<const uint8_t> bytes, const std::string& name) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) {
    throw PngError(name + ": not a PNG file");
  }
  PngIo io;
  io.in = bytes.data();
  io.size = bytes.size();
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  struct Release {
    png_structp* png;
    png_infop* info;
    ~Release() { png_destroy_read_struct(png, info, nullptr); }
  } release{&png, &info};
  if (!info) throw PngError(name + ": out of memory");
  if (!DecodeHeader(io, png, info)) throw PngError(name + ": " + io.error);

  PngImage image;
  image.width = static_cast<int>(io.width);
  image.height = static_cast<int>(io.height);
  image.bitDepth = io.bitDepth;
  int channels = 0;
  switch (io.colourType) {
    case PNG_COLOR_TYPE_PALETTE:
      image.source = PngImage::Source::Palette;
      channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY:
      image.source = PngImage::Source::Grey;
      channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      image.source = PngImage::Source::GreyAlpha;
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
      image.source = PngImage::Source::Rgb;
      channels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      image.source = PngImage::Source::RgbAlpha;
      channels = 4;
      break;
    default:
      throw PngError(name + ": unknown colour type " + std::to_string(io.colourType));
  }
  bool transparentColour = false;
  if (image.source == PngImage::Source::Rgb && png_get_valid(png, info, PNG_INFO_tRNS)) {
    channels = 4;  // png_set_tRNS_to_alpha added the channel
    transparentColour = true;
  }
  size_t rowBytes = static_cast<size_t>(image.width) * channels;
  if (io.rowBytes != rowBytes) throw PngError(name + ": unexpected row layout");

  std::vector<uint8_t> raw(rowBytes * image.height);
  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  for (int y = 0; y < image.height; ++y) rows[y] = raw.data() + rowBytes * y;
  if (!DecodeRows(io, png, info, rows.data())) throw PngError(name + ": " + io.error);

  switch (image.source) {
    case PngImage::Source::Palette: {
      image.kind = PngImage::Kind::Indexed;
      png_colorp entries = nullptr;
      int count = 0;
      png_get_PLTE(png, info, &entries, &count);
      for (int i = 0; i < count; ++i) {
        image.palette.push_back({entries[i].red, entries[i].green, entries[i].blue});
      }
      png_bytep trans = nullptr;
      int transCount = 0;
      if (png_get_tRNS(png, info, &trans, &transCount, nullptr) && transCount > 0) {
        image.paletteAlpha.assign(image.palette.size(), 255);
        for (int i = 0; i < transCount && i < count; ++i) image.paletteAlpha[i] = trans[i];
      }
      image.pixels = std::move(raw);
      break;
    }
    case PngImage::Source::Grey:
    case PngImage::Source::GreyAlpha: {
      image.kind = PngImage::Kind::Indexed;
      int levels = 1 << (image.bitDepth >= 8 ? 8 : image.bitDepth);
      for (int i = 0; i < levels; ++i) {
        auto v = static_cast<uint8_t>(i * 255 / (levels - 1));
        image.palette.push_back({v, v, v});
      }
      png_color_16p transColour = nullptr;
      if (image.source == PngImage::Source::Grey &&
          png_get_tRNS(png, info, nullptr, nullptr, &transColour) && transColour) {
        int level = image.bitDepth == 16 ? transColour->gray >> 8 : transColour->gray;
        image.paletteAlpha.assign(levels, 255);
        if (level < levels) image.paletteAlpha[level] = 0;
      }
      if (image.source == PngImage::Source::GreyAlpha) {
        SplitAlpha(raw, 1, image.pixels, image.alpha);
      } else {
        image.pixels = std::move(raw);
      }
      break;
    }
    case PngImage::Source::Rgb:
    case PngImage::Source::RgbAlpha:
      image.kind = PngImage::Kind::Rgb;
      if (image.source == PngImage::Source::RgbAlpha || transparentColour) {
        SplitAlpha(raw, 3, image.pixels, image.alpha);
      } else {
        image.pixels = std::move(raw);
      }
      break;
  }
  if (image.kind == PngImage::Kind::Indexed) {
    if (image.palette.empty()) throw PngError(name + ": a palette picture without a palette");
    for (uint8_t index : image.pixels) {
      if (index >= image.palette.size()) {
        throw PngError(name + ": pixel index " + std::to_string(index) + " beyond the palette of " +
                       std::to_string(image.palette.size()) + " entries");
      }
    }
  }
  return image;
}

}  // namespace util
