/*
 * Supplies the default Note, which prints a line to standard error.
 */
#include "pc/host.h"

#include <cstdio>

namespace pc {

void Host::Note(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

}  // namespace pc
