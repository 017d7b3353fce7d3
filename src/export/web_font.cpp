// The font as a TrueType font: every set pixel of a glyph a square of the outline, so
// that at whole multiples of its pixel size it is drawn as sharp as the reader draws it.
#include "export/web_font.h"

#include <algorithm>
#include <map>
#include <string>

#include "authoring/codepage852.h"

namespace export_ {
namespace {

constexpr int kPixel = 128;  // font units a pixel
constexpr int kRows = 12;    // the rows the reader draws
constexpr int kWidth = 8;
constexpr int kEm = kRows * kPixel;

class Bytes {
 public:
  void U8(int v) { b_.push_back(static_cast<uint8_t>(v)); }
  void U16(int v) {
    U8(v >> 8);
    U8(v);
  }
  void U32(uint32_t v) {
    U16(static_cast<int>(v >> 16));
    U16(static_cast<int>(v & 0xFFFF));
  }
  void Tag(const char* t) {
    for (int i = 0; i < 4; ++i) U8(t[i]);
  }
  void Zeros(size_t n) { b_.insert(b_.end(), n, 0); }
  void Pad() {
    while (b_.size() % 4) U8(0);
  }
  size_t size() const { return b_.size(); }
  std::vector<uint8_t>& data() { return b_; }

 private:
  std::vector<uint8_t> b_;
};

uint32_t Checksum(const std::vector<uint8_t>& t) {
  uint32_t sum = 0;
  for (size_t i = 0; i < t.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < t.size() ? t[i + k] : 0);
    sum += word;
  }
  return sum;
}

struct Rect {
  int x0, y0, x1, y1;  // font units, y up
};

// A glyph's set pixels as rectangles: runs of a row, merged with the same run of the rows below.
std::vector<Rect> Outline(const uint8_t* rows, int baseline) {
  std::vector<Rect> out;
  std::map<std::pair<int, int>, size_t> open;  // run (from, to) -> rectangle growing down
  for (int r = 0; r < kRows; ++r) {
    std::map<std::pair<int, int>, size_t> next;
    for (int x = 0; x < kWidth;) {
      if (!(rows[r] & (0x80 >> x))) {
        ++x;
        continue;
      }
      int end = x;
      while (end < kWidth && (rows[r] & (0x80 >> end))) ++end;
      const int bottom = (baseline - r - 1) * kPixel;
      if (auto it = open.find({x, end}); it != open.end()) {
        out[it->second].y0 = bottom;
        next[{x, end}] = it->second;
      } else {
        next[{x, end}] = out.size();
        out.push_back({x * kPixel, bottom, end * kPixel, bottom + kPixel});
      }
      x = end;
    }
    open = std::move(next);
  }
  return out;
}

std::vector<uint8_t> Glyph(const std::vector<Rect>& rects) {
  if (rects.empty()) return {};
  Bytes g;
  int x0 = 1 << 20, y0 = 1 << 20, x1 = -(1 << 20), y1 = -(1 << 20);
  for (const Rect& r : rects) {
    x0 = std::min(x0, r.x0), y0 = std::min(y0, r.y0);
    x1 = std::max(x1, r.x1), y1 = std::max(y1, r.y1);
  }
  g.U16(static_cast<int>(rects.size()));
  for (int v : {x0, y0, x1, y1}) g.U16(v);
  for (size_t i = 0; i < rects.size(); ++i) g.U16(static_cast<int>(4 * i + 3));
  g.U16(0);                                               // no instructions
  for (size_t i = 0; i < 4 * rects.size(); ++i) g.U8(1);  // on the curve, two-byte deltas
  // Clockwise: up the left side, along the top, down the right side.
  std::vector<std::pair<int, int>> points;
  for (const Rect& r : rects)
    points.insert(points.end(), {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}});
  int last = 0;
  for (auto [x, y] : points) g.U16(x - last), last = x;
  last = 0;
  for (auto [x, y] : points) g.U16(y - last), last = y;
  return g.data();
}

// The row under the capital letters, where the text stands.
int Baseline(std::span<const uint8_t> font) {
  for (char c : {'H', 'E', 'I'}) {
    const uint8_t* rows = font.data() + 16 * c;
    for (int r = kRows - 1; r >= 0; --r)
      if (rows[r]) return r + 1;
  }
  return kRows - 2;
}

std::vector<uint8_t> Utf16(std::string_view ascii) {
  std::vector<uint8_t> out;
  for (char c : ascii) out.insert(out.end(), {0, static_cast<uint8_t>(c)});
  return out;
}

}  // namespace

std::vector<uint8_t> BitmapFontTtf(std::span<const uint8_t> font, std::string_view family) {
  const int baseline = Baseline(font);
  // Glyph 0 is the empty .notdef; then every printable character of the code page.
  std::vector<std::pair<char32_t, int>> map;  // character -> font byte
  for (int b = 0x20; b < 0x100; ++b)
    if (b != 0x7F) map.push_back({authoring::FromCp852(static_cast<uint8_t>(b)), b});
  std::sort(map.begin(), map.end());
  map.erase(
      std::unique(map.begin(), map.end(), [](auto& a, auto& b) { return a.first == b.first; }),
      map.end());
  const int glyphs = static_cast<int>(map.size()) + 1;

  Bytes glyf, loca;
  int maxPoints = 0, maxContours = 0;
  int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  loca.U32(0);
  loca.U32(0);  // .notdef, empty
  for (auto [c, b] : map) {
    const std::vector<Rect> rects = Outline(font.data() + 16 * b, baseline);
    for (const Rect& r : rects) {
      xMin = std::min(xMin, r.x0), yMin = std::min(yMin, r.y0);
      xMax = std::max(xMax, r.x1), yMax = std::max(yMax, r.y1);
    }
    maxContours = std::max(maxContours, static_cast<int>(rects.size()));
    maxPoints = std::max(maxPoints, static_cast<int>(4 * rects.size()));
    for (uint8_t v : Glyph(rects)) glyf.U8(v);
    glyf.Pad();
    loca.U32(static_cast<uint32_t>(glyf.size()));
  }
  const int ascent = baseline * kPixel, descent = (kRows - baseline) * kPixel;

  std::map<std::string, std::vector<uint8_t>> tables;
  {
    Bytes t;  // head
    t.U32(0x00010000), t.U32(0x00010000), t.U32(0), t.U32(0x5F0F3CF5);
    t.U16(0x000B), t.U16(kEm);
    t.Zeros(16);  // no dates
    for (int v : {xMin, yMin, xMax, yMax}) t.U16(v);
    t.U16(0), t.U16(8), t.U16(2), t.U16(1), t.U16(0);
    tables["head"] = t.data();
  }
  {
    Bytes t;  // hhea
    t.U32(0x00010000), t.U16(ascent), t.U16(-descent), t.U16(0);
    t.U16(kWidth * kPixel), t.U16(0), t.U16(0), t.U16(xMax);
    t.U16(1), t.U16(0), t.U16(0), t.Zeros(8), t.U16(0), t.U16(glyphs);
    tables["hhea"] = t.data();
  }
  {
    Bytes t;  // maxp
    t.U32(0x00010000), t.U16(glyphs), t.U16(maxPoints), t.U16(maxContours);
    t.U16(0), t.U16(0), t.U16(2);
    t.Zeros(16);
    tables["maxp"] = t.data();
  }
  {
    Bytes t;  // OS/2, version 4
    t.U16(4), t.U16(kWidth * kPixel), t.U16(400), t.U16(5), t.U16(0);
    for (int v : {kEm / 2, kEm / 2, 0, kEm / 8, kEm / 2, kEm / 2, 0, kEm / 3}) t.U16(v);
    t.U16(kPixel), t.U16(ascent / 2), t.U16(0);
    const uint8_t panose[10] = {2, 0, 5, 9, 0, 0, 0, 0, 0, 0};  // text, monospaced
    for (uint8_t p : panose) t.U8(p);
    t.U32(0x00000007), t.U32(0), t.U32(0), t.U32(0);  // Latin, Latin-1, Latin Extended-A
    t.Tag("    ");
    t.U16(0x00C0);  // regular; lines as high as the typographic metrics say
    t.U16(static_cast<int>(map.front().first)), t.U16(static_cast<int>(map.back().first));
    t.U16(ascent), t.U16(-descent), t.U16(0), t.U16(ascent), t.U16(descent);
    t.U32(0x00000002), t.U32(0);  // Latin 2
    t.U16(ascent / 2), t.U16(ascent), t.U16(0), t.U16(' '), t.U16(1);
    tables["OS/2"] = t.data();
  }
  {
    Bytes t;  // hmtx: every glyph one cell wide
    for (int g = 0; g < glyphs; ++g) t.U16(kWidth * kPixel), t.U16(0);
    tables["hmtx"] = t.data();
  }
  {
    // cmap: one format 4 segment a character, and the closing one.
    Bytes t;
    const int segments = static_cast<int>(map.size()) + 1;
    int power = 1, log = 0;
    while (power * 2 <= segments) power *= 2, ++log;
    t.U16(0), t.U16(1), t.U16(3), t.U16(1), t.U32(12);
    t.U16(4), t.U16(16 + 8 * segments), t.U16(0);
    t.U16(2 * segments), t.U16(2 * power), t.U16(log), t.U16(2 * segments - 2 * power);
    for (auto [c, b] : map) t.U16(static_cast<int>(c));
    t.U16(0xFFFF), t.U16(0);
    for (auto [c, b] : map) t.U16(static_cast<int>(c));
    t.U16(0xFFFF);
    for (size_t g = 0; g < map.size(); ++g)
      t.U16(static_cast<int>(g + 1) - static_cast<int>(map[g].first));
    t.U16(1);
    t.Zeros(2 * segments);
    tables["cmap"] = t.data();
  }
  {
    Bytes t;  // name: family, style, full name, PostScript name
    const std::string fam(family), ps = [&] {
      std::string s;
      for (char c : fam)
        if (c > ' ' && c < 0x7F) s += c;
      return s;
    }();
    const std::vector<std::pair<int, std::string>> names = {
        {1, fam}, {2, "Regular"}, {4, fam}, {6, ps}};
    t.U16(0), t.U16(static_cast<int>(names.size())), t.U16(6 + 12 * static_cast<int>(names.size()));
    std::vector<uint8_t> strings;
    for (const auto& [id, s] : names) {
      const std::vector<uint8_t> u = Utf16(s);
      t.U16(3), t.U16(1), t.U16(0x0409), t.U16(id), t.U16(static_cast<int>(u.size()));
      t.U16(static_cast<int>(strings.size()));
      strings.insert(strings.end(), u.begin(), u.end());
    }
    for (uint8_t b : strings) t.U8(b);
    tables["name"] = t.data();
  }
  {
    Bytes t;  // post, version 3: no glyph names
    t.U32(0x00030000), t.U32(0), t.U16(-kPixel), t.U16(kPixel), t.U32(1), t.Zeros(16);
    tables["post"] = t.data();
  }
  tables["glyf"] = glyf.data();
  tables["loca"] = loca.data();

  Bytes out;
  const int count = static_cast<int>(tables.size());
  int power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  out.U32(0x00010000), out.U16(count), out.U16(16 * power), out.U16(log);
  out.U16(16 * count - 16 * power);
  size_t at = 12 + 16 * tables.size();
  for (const auto& [tag, t] : tables) {  // a std::map keeps the tags in the order required
    out.Tag(tag.c_str());
    out.U32(Checksum(t)), out.U32(static_cast<uint32_t>(at)),
        out.U32(static_cast<uint32_t>(t.size()));
    at += (t.size() + 3) / 4 * 4;
  }
  size_t headAt = 0;
  for (const auto& [tag, t] : tables) {
    if (tag == "head") headAt = out.size();
    out.data().insert(out.data().end(), t.begin(), t.end());
    out.Pad();
  }
  const uint32_t adjust = 0xB1B0AFBA - Checksum(out.data());
  for (int i = 0; i < 4; ++i)
    out.data()[headAt + 8 + i] = static_cast<uint8_t>(adjust >> (24 - 8 * i));
  return out.data();
}

}  // namespace export_
