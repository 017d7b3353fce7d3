/*
 * Turns a line of UTF-8 text into a mask of set pixels, using two pixel fonts held as constant
 * tables. The text is decoded to code points, and each becomes a small bitmap: copied from its
 * table, built from a base letter plus a mark, or drawn as a hollow box when the face has no such
 * glyph. The bitmaps are then joined side by side into one line at font resolution. Scaling,
 * corner smoothing and thickening follow in that order, so smoothing looks at font pixels while
 * the weight is counted in output pixels.
 */
#include "letters.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace art {
namespace {

// A glyph: rows top down, '#' a set pixel; all rows of one glyph are equally wide.
// Display glyphs give the 7 body rows (cell rows 2..8) and up to 2 descender rows.
struct GlyphDef {
  char32_t code;
  // Rows left out of an initialiser are null, and FromDef stops at the first null. The width is
  // measured on the first row alone, so a shorter row further down would be read past its end.
  const char* rows[9];
};

// clang-format off
constexpr GlyphDef kDisplay[] = {
  {U'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {U'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
  {U'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
  {U'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
  {U'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
  {U'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
  {U'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
  {U'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
  {U'I', {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
  {U'J', {"..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."}},
  {U'K', {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
  {U'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
  {U'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
  {U'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
  {U'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {U'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
  {U'Q', {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
  {U'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
  {U'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
  {U'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
  {U'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
  {U'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {U'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "#.#.#", ".#.#."}},
  {U'X', {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
  {U'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
  {U'Z', {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
  {U'Ł', {".#...", ".#...", ".#.#.", ".##..", "##...", ".#...", ".####"}},

  {U'a', {"....", "....", ".###", "...#", ".###", "#..#", ".###"}},
  {U'b', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###."}},
  {U'c', {"....", "....", ".###", "#...", "#...", "#...", ".###"}},
  {U'd', {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"}},
  {U'e', {"....", "....", ".##.", "#..#", "####", "#...", ".###"}},
  {U'f', {".##", "#..", "###", "#..", "#..", "#..", "#.."}},
  {U'g', {"....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", ".##."}},
  {U'h', {"#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#"}},
  {U'i', {"#", ".", "#", "#", "#", "#", "#"}},
  {U'j', {".#", "..", ".#", ".#", ".#", ".#", ".#", ".#", "#."}},
  {U'k', {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
  {U'l', {"#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
  {U'ł', {".#.", ".#.", ".##", "##.", ".#.", ".#.", "..#"}},
  {U'm', {".....", ".....", "####.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
  {U'n', {"....", "....", "###.", "#..#", "#..#", "#..#", "#..#"}},
  {U'o', {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##."}},
  {U'p', {"....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."}},
  {U'q', {"....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", "...#"}},
  {U'r', {"....", "....", "#.##", "##..", "#...", "#...", "#..."}},
  {U's', {"....", "....", ".###", "#...", ".##.", "...#", "###."}},
  {U't', {".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"}},
  {U'u', {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###"}},
  {U'v', {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
  {U'w', {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
  {U'x', {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
  {U'y', {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "...#", ".##."}},
  {U'z', {"....", "....", "####", "..#.", ".#..", "#...", "####"}},

  {U'0', {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
  {U'1', {".#.", "##.", ".#.", ".#.", ".#.", ".#.", "###"}},
  {U'2', {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
  {U'3', {"####.", "....#", "....#", ".###.", "....#", "....#", "####."}},
  {U'4', {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
  {U'5', {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
  {U'6', {".###.", "#....", "#....", "####.", "#...#", "#...#", ".###."}},
  {U'7', {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
  {U'8', {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
  {U'9', {".###.", "#...#", "#...#", ".####", "....#", "....#", ".###."}},

  {U' ', {"...", "...", "...", "...", "...", "...", "..."}},
  {U'.', {".", ".", ".", ".", ".", ".", "#"}},
  {U',', {"..", "..", "..", "..", "..", "..", ".#", "#."}},
  {U':', {".", ".", "#", ".", ".", ".", "#"}},
  {U'-', {"...", "...", "...", "...", "###", "...", "..."}},
  {U'·', {".", ".", ".", ".", "#", ".", "."}},
  {U'!', {"#", "#", "#", "#", "#", ".", "#"}},
  {U'?', {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
  {U'\'', {"#", "#", ".", ".", ".", ".", "."}},
  {U'"', {"#.#", "#.#", "...", "...", "...", "...", "..."}},
  {U'/', {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
  {U'(', {".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
  {U')', {"#.", ".#", ".#", ".#", ".#", ".#", "#."}},
  {U'+', {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
  {U'&', {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
};

// Five rows from the top of the cell, with no lower-case letters: TinyGlyph folds a to z onto the
// capitals. There are no accented letters here and kComposed is not consulted for this face, so
// those come out as the box.
constexpr GlyphDef kTiny[] = {
  {U'A', {".#.", "#.#", "###", "#.#", "#.#"}},
  {U'B', {"##.", "#.#", "##.", "#.#", "##."}},
  {U'C', {".##", "#..", "#..", "#..", ".##"}},
  {U'D', {"##.", "#.#", "#.#", "#.#", "##."}},
  {U'E', {"###", "#..", "##.", "#..", "###"}},
  {U'F', {"###", "#..", "##.", "#..", "#.."}},
  {U'G', {".##", "#..", "#.#", "#.#", ".##"}},
  {U'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
  {U'I', {"###", ".#.", ".#.", ".#.", "###"}},
  {U'J', {"..#", "..#", "..#", "#.#", ".#."}},
  {U'K', {"#.#", "#.#", "##.", "#.#", "#.#"}},
  {U'L', {"#..", "#..", "#..", "#..", "###"}},
  {U'M', {"#...#", "##.##", "#.#.#", "#...#", "#...#"}},
  {U'N', {"#..#", "##.#", "#.##", "#..#", "#..#"}},
  {U'O', {".#.", "#.#", "#.#", "#.#", ".#."}},
  {U'P', {"##.", "#.#", "##.", "#..", "#.."}},
  {U'Q', {".#.", "#.#", "#.#", "##.", ".##"}},
  {U'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
  {U'S', {".##", "#..", ".#.", "..#", "##."}},
  {U'T', {"###", ".#.", ".#.", ".#.", ".#."}},
  {U'U', {"#.#", "#.#", "#.#", "#.#", "###"}},
  {U'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
  {U'W', {"#...#", "#...#", "#.#.#", "##.##", "#...#"}},
  {U'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
  {U'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}},
  {U'Z', {"###", "..#", ".#.", "#..", "###"}},
  {U'0', {"###", "#.#", "#.#", "#.#", "###"}},
  {U'1', {".#.", "##.", ".#.", ".#.", "###"}},
  {U'2', {"##.", "..#", ".#.", "#..", "###"}},
  {U'3', {"##.", "..#", ".#.", "..#", "##."}},
  {U'4', {"#.#", "#.#", "###", "..#", "..#"}},
  {U'5', {"###", "#..", "##.", "..#", "##."}},
  {U'6', {".##", "#..", "###", "#.#", "###"}},
  {U'7', {"###", "..#", ".#.", ".#.", ".#."}},
  {U'8', {"###", "#.#", "###", "#.#", "###"}},
  {U'9', {"###", "#.#", "###", "..#", "##."}},
  {U' ', {"..", "..", "..", "..", ".."}},
  {U'.', {".", ".", ".", ".", "#"}},
  {U':', {".", "#", ".", "#", "."}},
  {U'-', {"...", "...", "###", "...", "..."}},
  {U'/', {"..#", "..#", ".#.", "#..", "#.."}},
  {U'·', {".", ".", "#", ".", "."}},
  {U'←', {"..#..", ".#...", "#####", ".#...", "..#.."}},
  {U'→', {"..#..", "...#.", "#####", "...#.", "..#.."}},
  {U'↑', {"..#..", ".###.", "#.#.#", "..#..", "..#.."}},
  {U'↓', {"..#..", "..#..", "#.#.#", ".###.", "..#.."}},
};
// clang-format on

enum class Mark { Acute, Dot, Ogonek };

// An accented letter of the display face, stored as a base glyph and a mark. The base needs its
// own entry in kDisplay; that keeps the recursion in DisplayGlyph one level deep.
struct Composed {
  char32_t code;
  char32_t base;
  Mark mark;
};

// The barred L is absent because its stroke crosses the letter; both cases are drawn whole in
// kDisplay.
constexpr Composed kComposed[] = {
    {U'Ą', U'A', Mark::Ogonek}, {U'Ć', U'C', Mark::Acute},  {U'Ę', U'E', Mark::Ogonek},
    {U'Ń', U'N', Mark::Acute},  {U'Ó', U'O', Mark::Acute},  {U'Ś', U'S', Mark::Acute},
    {U'Ź', U'Z', Mark::Acute},  {U'Ż', U'Z', Mark::Dot},    {U'ą', U'a', Mark::Ogonek},
    {U'ć', U'c', Mark::Acute},  {U'ę', U'e', Mark::Ogonek}, {U'ń', U'n', Mark::Acute},
    {U'ó', U'o', Mark::Acute},  {U'ś', U's', Mark::Acute},  {U'ź', U'z', Mark::Acute},
    {U'ż', U'z', Mark::Dot},
};

// A glyph on its full cell: rows × width, 1 where set.
struct Bitmap {
  int width = 0;
  int rows = 0;
  // Row by row, width * rows entries. At does no bounds check, so callers keep x and y inside the
  // cell.
  std::vector<uint8_t> bits;
  uint8_t& At(int x, int y) { return bits[static_cast<size_t>(y) * width + x]; }
  uint8_t At(int x, int y) const { return bits[static_cast<size_t>(y) * width + x]; }
};

// Places the drawn rows into an otherwise clear cell, the first of them at firstRow. firstRow plus
// the number of drawn rows must not exceed cellRows, or the writes leave the bitmap.
Bitmap FromDef(const GlyphDef& def, int cellRows, int firstRow) {
  Bitmap b;
  b.width = static_cast<int>(std::strlen(def.rows[0]));
  b.rows = cellRows;
  b.bits.assign(static_cast<size_t>(b.width) * b.rows, 0);
  for (int r = 0; r < 9 && def.rows[r]; ++r)
    for (int x = 0; x < b.width; ++x)
      if (def.rows[r][x] == '#') b.At(x, firstRow + r) = 1;
  return b;
}

// Linear search; the result points into the table, or is null when the character has no entry.
const GlyphDef* Find(const GlyphDef* table, size_t size, char32_t c) {
  for (size_t i = 0; i < size; ++i)
    if (table[i].code == c) return &table[i];
  return nullptr;
}

// A box 4 pixels wide and hollow inside, standing in for an unknown character so that the gap
// shows in the picture. With firstRow 2 and bodyRows 7, rows 2 and 8 are solid and rows 3 to 7
// have only columns 0 and 3 set.
Bitmap Missing(int cellRows, int firstRow, int bodyRows) {
  Bitmap b;
  b.width = 4;
  b.rows = cellRows;
  b.bits.assign(static_cast<size_t>(b.width) * b.rows, 0);
  for (int y = firstRow; y < firstRow + bodyRows; ++y)
    for (int x = 0; x < 4; ++x)
      b.At(x, y) = (x == 0 || x == 3 || y == firstRow || y == firstRow + bodyRows - 1);
  return b;
}

// Whole glyphs are looked up before composed ones, so an entry in kDisplay wins over one in
// kComposed.
Bitmap DisplayGlyph(char32_t c) {
  if (const GlyphDef* d = Find(kDisplay, std::size(kDisplay), c))
    return FromDef(*d, kDisplayRows, kDisplayCapTop);
  for (const Composed& k : kComposed) {
    if (k.code != c) continue;
    Bitmap b = DisplayGlyph(k.base);
    // The bases are plain ASCII letters, where capitals sort below 'a'. A capital fills the body
    // from its top row, so its accent goes into the two rows above; the small bases leave their
    // top two body rows empty, and the accent fits there.
    const bool capital = k.base < U'a';
    const int top = capital ? 0 : kDisplayCapTop;  // the accent's first row
    const int mid = b.width / 2;
    switch (k.mark) {
      case Mark::Acute:
        // The stroke leans right, upper pixel first. A 5-wide base has mid 2 and gets columns 3
        // and 2; a 4-wide one also has mid 2 and gets the same columns, 3 being its last. The
        // minimum keeps narrower bases inside the cell.
        b.At(std::min(mid + 1, b.width - 1), top) = 1;
        b.At(mid, top + 1) = 1;
        break;
      case Mark::Dot:
        // Only the upper accent row is used, which leaves a clear row between the dot and the
        // letter.
        b.At(mid, top) = 1;
        break;
      case Mark::Ogonek:
        // The hook hangs in the two descender rows under the body, stepping right to the glyph's
        // last column: columns 3 and 4 on a 5-wide base. The base must be at least 2 wide.
        b.At(b.width - 2, 9) = 1;
        b.At(b.width - 1, 10) = 1;
        break;
    }
    return b;
  }
  return Missing(kDisplayRows, kDisplayCapTop, 7);
}

Bitmap TinyGlyph(char32_t c) {
  // Folds ASCII letters only; accented small letters pass through unchanged.
  if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
  if (const GlyphDef* d = Find(kTiny, std::size(kTiny), c)) return FromDef(*d, kTinyRows, 0);
  return Missing(kTinyRows, 0, kTinyRows);
}

std::u32string Decode(std::string_view s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    // The lead byte tells how many continuation bytes follow. Bytes C5 81 give extra = 1 and c =
    // 5, then 5 << 6 | 1 = 0x141, the capital barred L. A stray continuation byte has extra = 0
    // and is kept as a character of its own value.
    int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
    ++i;
    // Text that ends inside a sequence stops the loop early and yields the partial value.
    // Continuation bytes are not verified; their low six bits are taken as they are.
    for (; extra > 0 && i < s.size(); --extra, ++i) c = (c << 6) | (s[i] & 0x3F);
    out += c;
  }
  return out;
}

// The font-pixel bitmap of a whole line of text.
Bitmap Line(std::string_view utf8, const TextStyle& style) {
  // All glyphs are built before any is placed, because the row-by-row bitmap can be sized only
  // once the total width is known.
  std::vector<Bitmap> glyphs;
  for (char32_t c : Decode(utf8))
    glyphs.push_back(style.face == Face::Display ? DisplayGlyph(c) : TinyGlyph(c));
  Bitmap line;
  line.rows = style.face == Face::Display ? kDisplayRows : kTinyRows;
  // Spacing goes between glyphs and not after the last: two 5-wide glyphs with spacing 1 make 11
  // columns. Empty text gives width 0 at the face's full height.
  for (size_t i = 0; i < glyphs.size(); ++i)
    line.width += glyphs[i].width + (i + 1 < glyphs.size() ? style.spacing : 0);
  line.bits.assign(static_cast<size_t>(line.width) * line.rows, 0);
  int x0 = 0;
  for (const Bitmap& g : glyphs) {
    for (int y = 0; y < g.rows; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.At(x, y)) line.At(x0 + x, y) = 1;
    x0 += g.width + style.spacing;
  }
  return line;
}

}  // namespace

// Scales below 1 count as 1. A positive weight makes the mask that many pixels wider than the
// scaled line.
Mask RenderText(std::string_view utf8, const TextStyle& style) {
  const Bitmap line = Line(utf8, style);
  const int sx = std::max(1, style.scaleX), sy = std::max(1, style.scaleY);
  Mask mask;
  mask.width = line.width * sx;
  mask.height = line.rows * sy;
  mask.on.assign(static_cast<size_t>(mask.width) * mask.height, 0);
  // Pixels outside the line read as clear, so the neighbour tests below need no special case at
  // the edges.
  auto bit = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < line.width && y < line.rows && line.At(x, y);
  };
  for (int y = 0; y < line.rows; ++y) {
    for (int x = 0; x < line.width; ++x) {
      const bool self = bit(x, y);
      for (int py = 0; py < sy; ++py) {
        for (int px = 0; px < sx; ++px) {
          bool on = self;
          if (style.smooth) {
            // Position inside the cell, -1..1 from its centre, and the quadrant's neighbours.
            const float u = (px + 0.5f) / sx * 2 - 1, v = (py + 0.5f) / sy * 2 - 1;
            // At scale 4, px 0 to 3 give u = -0.75, -0.25, 0.25, 0.75, so the first two look left
            // and the others right. Only the outermost pixel of each corner then has |u| + |v|
            // above 1. At scales 1 and 2 the sum never exceeds 1, and smoothing changes nothing.
            const int dx = u < 0 ? -1 : 1, dy = v < 0 ? -1 : 1;
            const bool h = bit(x + dx, y), vn = bit(x, y + dy);
            // The opposite neighbours protect thin shapes. A lone set pixel has clear neighbours
            // on both sides, so h equals hOpp and its corners stay. A clear pixel in the crook of
            // a diagonal step, set to the left and above but clear to the right and below, gets
            // its upper left corner filled.
            const bool hOpp = bit(x - dx, y), vOpp = bit(x, y - dy);
            // The scale2x rule on a triangle of the quadrant: where the two neighbours that
            // meet at this corner agree and differ from the ones opposite, the corner goes their
            // way; single-pixel lines keep their ends.
            if (h == vn && h != self && h != hOpp && vn != vOpp && std::abs(u) + std::abs(v) > 1.0f)
              on = h;
          }
          if (on) mask.on[static_cast<size_t>(y * sy + py) * mask.width + x * sx + px] = 1;
        }
      }
    }
  }
  if (style.weight <= 0) return mask;
  Mask bold;
  bold.width = mask.width + style.weight;
  bold.height = mask.height;
  bold.on.assign(static_cast<size_t>(bold.width) * bold.height, 0);
  // A pixel is on when any of the weight + 1 mask pixels ending at x is on, which thickens strokes
  // to the right only. With weight 2, a stem in column 5 covers columns 5 to 7. x - k runs past
  // both sides of the mask, so this relies on Mask::At reading as off there.
  for (int y = 0; y < bold.height; ++y)
    for (int x = 0; x < bold.width; ++x)
      for (int k = 0; k <= style.weight; ++k)
        if (mask.At(x - k, y)) bold.on[static_cast<size_t>(y) * bold.width + x] = 1;
  return bold;
}

}  // namespace art
