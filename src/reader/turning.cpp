/*
 * Moves the two-page spread by one page across four slots of 40 columns. ViewSlot is the left slot
 * in view and holds CurrentPage, with the following page to its right. TurnPage draws the one page
 * that is about to appear, slides the view 40 columns, then updates ViewSlot, CurrentPage, the
 * marker and the pointer.
 */
#include "reader/turning.h"

#include "display/adapter.h"
#include "display/layout.h"
#include "display/panels.h"
#include "input/pointer.h"
#include "input/state.h"
#include "reader/bars.h"
#include "reader/pages.h"
#include "reader/state.h"

namespace lumo {
namespace {

// Both ends get a frame, so a slide from 0 to 40 takes 41 steps.
void Slide(Program& p, int from, int to) {
  int step = from < to ? 1 : -1;
  for (int pan = from;; pan += step) {
    PanStep(p, static_cast<uint16_t>(pan));
    if (pan == to) break;
  }
}

}  // namespace

void PanStep(Program& p, uint16_t pan) {
  WaitVerticalRetrace(p);
  WaitScanLines(p, 30);
  DrawLogo(p, pan);
  SetStartAddress(p, static_cast<uint16_t>(MainArea + pan));
}

void TurnPage(Program& p, int8_t direction) {
  auto& r = VarsOf<ReaderState>(p);
  int target = r.CurrentPage + direction;
  // Returning before the pointer is hidden keeps hide and show paired.
  if (target < 0 || target + 1 > r.PageCount) return;
  HidePointerAgain(p);
  const int16_t c = r.CurrentPage;
  const bool forwards = direction == 1;
  // Each way of the three view positions: the preparation, the one page drawn off screen,
  // the slide, and where the view comes to rest.
  switch (r.ViewSlot) {
    case 0:
      if (forwards) {
        DrawPage(p, static_cast<int16_t>(c + 2), 2);
        Slide(p, 0, 40);
      } else {
        // Nothing lies left of slot 0, so the spread is copied to slots 2 and 3 and the view jumps
        // there. Only then is slot 1 out of sight and free for page c - 1.
        CopySpread(p, 0, 80);
        PanStep(p, 80);
        DrawPage(p, static_cast<int16_t>(c - 1), 1);
        Slide(p, 80, 40);
      }
      r.ViewSlot = 1;
      break;
    case 1:
      if (forwards) {
        DrawPage(p, static_cast<int16_t>(c + 2), 3);
        Slide(p, 40, 80);
        r.ViewSlot = 2;
      } else {
        DrawPage(p, static_cast<int16_t>(c - 1), 0);
        Slide(p, 40, 0);
        r.ViewSlot = 0;
      }
      break;
    default:
      if (forwards) {
        // The mirror case: slot 3 is the last, so the spread restarts from slot 0 before slot 2 is
        // redrawn.
        CopySpread(p, 80, 0);
        PanStep(p, 0);
        DrawPage(p, static_cast<int16_t>(c + 2), 2);
        Slide(p, 0, 40);
      } else {
        DrawPage(p, static_cast<int16_t>(c - 1), 1);
        Slide(p, 80, 40);
      }
      r.ViewSlot = 1;
      break;
  }
  r.CurrentPage = static_cast<int16_t>(forwards ? c + 1 : c - 1);
  // A direction of -1 becomes 255 here, which DrawPageMarker takes as backwards.
  DrawPageMarker(p, static_cast<uint8_t>(direction));
  ShowPointerAgain(p);
  MovePointer(p, VarsOf<InputState>(p).MouseColumn, VarsOf<InputState>(p).MouseY,
              static_cast<uint16_t>(40 * r.ViewSlot));
}

}  // namespace lumo
