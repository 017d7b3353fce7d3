#pragma once
// What the reader's screen shows, in words, for the page's text view and for screen readers:
// read from the program's own variables (the page buffer, the menu's selection) with the
// export's reading of menu lines and article text, so that both say the same.
#include <cstdint>
#include <span>
#include <string>

namespace lumoweb {

// `data`: the program's data segment. JSON, one of
//   {"kind":"contents","pages":[[{"title":"…","author":"…","heading":false,"selected":true}…],…]}
//   {"kind":"article","blocks":[{"kind":"p","text":"…"},…]}   (kind h, p, li, pre or hr)
// and "" while the screen shows no text (the title pictures).
std::string ScreenText(std::span<const uint8_t> data);

}  // namespace lumoweb
