#pragma once
// A fresh issue to start editing from: a manifest, contents with one article on each of the
// menu's seven pages, the articles' texts, placeholder pictures of the right sizes in the
// issue's palette (each labelled with its entry and size), the font, and a short score.
// It builds and reads as it is.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "authoring/extract.h"
#include "authoring/palette.h"

namespace authoring {

// The files of a new issue, paths relative to its folder ("art/logo.png").
std::vector<ExtractedFile> NewIssueFiles();

// Writes them into `dir`, made if missing. Throws ExtractTargetError for a `dir` that is not a
// folder or not empty (nothing is written then), std::runtime_error when writing fails.
void WriteNewIssue(const std::filesystem::path& dir);

// The glyph sheet the tools carry: the sample issue's font, as a PNG.
std::span<const uint8_t> BuiltInFontPng();
// The palette a new issue starts with.
Palette16 NewIssuePalette();

// Writes `text` (ASCII) into a picture of one byte a pixel, `width` wide, with the glyphs of
// `font` (4096 bytes, rows 0..11 of each 8x16 cell), top left corner at (x, y); pixels outside
// the picture are left out. Returns the text's width in pixels.
int DrawLabel(std::vector<uint8_t>& pixels, int width, int x, int y, std::string_view text,
              uint8_t colour, std::span<const uint8_t> font);

}  // namespace authoring
