// Makes the sample issue's glyph sheet from a BDF font:  import_font FONT.bdf SHEET.png
// Prints what did not fit, or was missing, on standard error. Run by make-font.
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "authoring/font.h"
#include "util/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: import_font FONT.bdf SHEET.png\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const authoring::BdfFont bdf = authoring::ParseBdf(text, argv[1]);
    const authoring::FontImport font = authoring::FontFromBdf(bdf);
    for (const std::string& note : font.notes) std::fprintf(stderr, "%s\n", note.c_str());
    util::WriteFileAtomic(argv[2], authoring::FontToSheetPng(font.font));
    std::fprintf(stderr, "%s: %s\n", argv[2], bdf.name.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "import_font: %s\n", e.what());
    return 1;
  }
  return 0;
}
