/*
 * Builds the article's first spread behind a black palette, fades in, then turns left and right
 * keys or edge clicks into page turns until asked to leave. LoadArticle resets the view slot that
 * the pointer and input calls take, so it runs before them. The fade-out precedes hiding the
 * pointer.
 */
#include "reader/viewer.h"

#include "display/adapter.h"
#include "display/layout.h"
#include "display/palette.h"
#include "display/panels.h"
#include "input/keyboard.h"
#include "input/mouse.h"
#include "input/pointer.h"
#include "input/state.h"
#include "pc/scan_codes.h"
#include "reader/bars.h"
#include "reader/pages.h"
#include "reader/state.h"
#include "reader/turning.h"

namespace lumo {
namespace {

using pc::scan_code::kEsc;
using pc::scan_code::kLeft;
using pc::scan_code::kRight;
constexpr uint16_t kLeftButton = 1, kRightButton = 2;

bool ClickOnEdge(const InputState& in, uint16_t column) {
  return in.MouseClick == kLeftButton && in.MouseY >= 127 && in.MouseY <= 344 &&
         in.MouseColumn == column;
}

}  // namespace

void ViewArticle(Program& p, uint16_t item) {
  auto& r = VarsOf<ReaderState>(p);
  auto& in = VarsOf<InputState>(p);
  // Clears the previous bar while PageCount still holds the old count, which LoadArticle
  // overwrites: for 5 pages, cells 0 to 3.
  DrawPageTotal(p, 0xFF);
  LoadArticle(p, item);
  DrawPageTotal(p, 1);
  SetStartAddress(p, MainArea);
  DrawLogo(p, 0);
  ShowPointerAgain(p);
  PollMouse(p, static_cast<uint16_t>(r.ViewSlot));
  FadeIn16(p);
  for (;;) {
    // Drops the last pass's click, so that a key press cannot set it off again.
    in.MouseClick = 0;
    r.LastKey = WaitInput(p, static_cast<uint16_t>(r.ViewSlot));
    if (r.LastKey == kLeft)
      TurnPage(p, -1);
    else if (r.LastKey == kRight)
      TurnPage(p, 1);
    if (ClickOnEdge(in, 79)) {
      TurnPage(p, 1);
      in.MouseClick = 0;
    }
    if (ClickOnEdge(in, 0)) {
      TurnPage(p, -1);
      in.MouseClick = 0;
    }
    if (r.LastKey == kEsc || (in.MousePresent == -1 && in.MouseClick == kRightButton)) break;
  }
  FadeOut16(p);
  HidePointerAgain(p);
}

}  // namespace lumo
