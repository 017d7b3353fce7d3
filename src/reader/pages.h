#pragma once
#include <cstdint>

#include "runtime/program.h"

namespace lumo {

// The page buffer as pages of 17 lines of 38 characters, drawn into page slots.
constexpr int kPageBufferSize = 30001;
constexpr int kPageBytes = 680;  // 17 lines of 40 bytes
constexpr int kLineBytes = 40;

void DrawPage(Program& p, int16_t page, uint16_t slot);
// Loads article `item` (1..118) into PageBuffer and draws its first spread into slots 0 and 1.
void LoadArticle(Program& p, uint16_t item);

}  // namespace lumo
