#include "menu/loop.h"

#include "display/adapter.h"
#include "display/layout.h"
#include "display/palette.h"
#include "display/panels.h"
#include "input/keyboard.h"
#include "input/pointer.h"
#include "input/state.h"
#include "menu/index.h"
#include "menu/pages.h"
#include "menu/state.h"
#include "pc/scan_codes.h"
#include "reader/bars.h"
#include "reader/pages.h"
#include "reader/state.h"
#include "reader/turning.h"
#include "reader/viewer.h"

namespace lumo {
namespace {

using pc::scan_code::kDown;
using pc::scan_code::kEnter;
using pc::scan_code::kEsc;
using pc::scan_code::kLeft;
using pc::scan_code::kRight;
using pc::scan_code::kUp;
constexpr uint16_t kLeftButton = 1;
constexpr uint16_t kMenuRecords = 118;

void MovePointerToMouse(Program& p) {
  MovePointer(p, VarsOf<InputState>(p).MouseColumn, VarsOf<InputState>(p).MouseY,
              static_cast<uint16_t>(40 * VarsOf<ReaderState>(p).ViewSlot));
}

// Clears the current-page bar cell by cell from CurrentPage down to 0.
void ClearPageMarkers(Program& p) {
  auto& r = VarsOf<ReaderState>(p);
  const int16_t c = r.CurrentPage;
  for (int16_t k = c; k >= 0; --k) {
    r.CurrentPage = k;
    DrawPageMarker(p, 0xFF);
  }
  r.CurrentPage = c;
}

void MoveHighlightVertically(Program& p, int step) {
  auto& menu = VarsOf<MenuState>(p);
  HidePointerAgain(p);
  menu.MenuRow = static_cast<uint16_t>(menu.MenuRow + step);
  RestoreHighlight(p, menu.HighlightColumn, menu.HighlightRow);
  PlaceHighlight(p);
  ShowPointerAgain(p);
}

// Left or right: within the spread, or a turn when the bar stands at the spread's edge.
void MoveHighlightSideways(Program& p, uint16_t edgeSide, int8_t direction) {
  auto& menu = VarsOf<MenuState>(p);
  auto& r = VarsOf<ReaderState>(p);
  HidePointerAgain(p);
  if (menu.MenuSide == edgeSide) {
    menu.PageBeforeTurn = static_cast<uint16_t>(r.CurrentPage);
    RestoreHighlight(p, menu.HighlightColumn, menu.HighlightRow);
    TurnPage(p, direction);
    if (static_cast<uint16_t>(r.CurrentPage) != menu.PageBeforeTurn)
      menu.MenuSide = static_cast<uint16_t>(1 - edgeSide);
  } else {
    menu.MenuSide = edgeSide;
    RestoreHighlight(p, menu.HighlightColumn, menu.HighlightRow);
  }
  PlaceHighlight(p);
  MovePointerToMouse(p);
}

bool InRange(uint16_t v, uint16_t lo, uint16_t hi) { return v >= lo && v <= hi; }

}  // namespace

void MoveHighlightLeft(Program& p) { MoveHighlightSideways(p, 0, -1); }
void MoveHighlightRight(Program& p) { MoveHighlightSideways(p, 1, 1); }

void MoveHighlightUp(Program& p) {
  if (VarsOf<MenuState>(p).MenuRow == 0) return;
  MoveHighlightVertically(p, -1);
}

void MoveHighlightDown(Program& p) {
  if (VarsOf<MenuState>(p).MenuRow >= 16) return;
  MoveHighlightVertically(p, 1);
}

void OpenSelectedItem(Program& p) {
  auto& r = VarsOf<ReaderState>(p);
  auto& menu = VarsOf<MenuState>(p);
  const int16_t savedPage = r.CurrentPage, savedSlot = r.ViewSlot;
  const uint16_t savedSide = menu.MenuSide, savedRow = menu.MenuRow,
                 savedBefore = menu.PageBeforeTurn;
  const auto item = static_cast<uint16_t>(17 * (r.CurrentPage + menu.MenuSide) + menu.MenuRow + 1);
  // Menu line 118 has no record: it opens nothing, like a blank line.
  if (item > kMenuRecords) return;
  const auto& name = r.ArticleIndex[item - 1].FileName;
  if (PrefixMatch("dzial", name) || PrefixMatch("empty", name)) return;

  // The pointer goes before anything is drawn. The article's pages wipe a pointer over the main
  // area, but nothing repaints one over the bottom panel: left there, the viewer's ShowPointer
  // would save the pointer's own image and put it back for good. (On the click path it is
  // hidden already; hiding again writes the same bytes.)
  HidePointerAgain(p);
  ClearPageMarkers(p);
  FadeOut16(p);
  ViewArticle(p, item);
  ClearPageMarkers(p);
  DrawPageTotal(p, 0xFF);
  r.LastKey = 0;  // the Esc that closed the article does not end the menu

  r.MenuMode = 1;
  BuildMenuPages(p);
  menu.MenuSide = savedSide;
  menu.MenuRow = savedRow;
  menu.PageBeforeTurn = savedBefore;
  r.PageCount = 6;
  r.CurrentPage = savedPage;
  r.ViewSlot = savedSlot;
  DrawPage(p, r.CurrentPage, static_cast<uint16_t>(r.ViewSlot));
  DrawPage(p, static_cast<int16_t>(r.CurrentPage + 1), static_cast<uint16_t>(r.ViewSlot + 1));
  SetStartAddress(p, static_cast<uint16_t>(MainArea + 40 * r.ViewSlot));
  DrawLogo(p, static_cast<uint16_t>(40 * r.ViewSlot));
  PlaceHighlight(p);
  DrawPageTotal(p, 1);
  for (int16_t k = 1; k <= savedPage; ++k) {
    r.CurrentPage = k;
    DrawPageMarker(p, 1);
  }
  r.CurrentPage = savedPage;
  FadeIn16(p);
}

void MenuLoop(Program& p) {
  auto& r = VarsOf<ReaderState>(p);
  auto& menu = VarsOf<MenuState>(p);
  auto& in = VarsOf<InputState>(p);
  r.MenuMode = 1;
  BuildMenuPages(p);
  SetStartAddress(p, MainArea);
  DrawLogo(p, 0);
  menu.MenuSide = 0;
  menu.MenuRow = 6;
  PlaceHighlight(p);
  DrawPageTotal(p, 1);
  FadeIn16(p);
  ShowPointerAgain(p);
  do {
    in.MouseClick = 0;
    r.LastKey = WaitInput(p, static_cast<uint16_t>(r.ViewSlot));
    r.MenuMode = 1;
    switch (r.LastKey) {
      case kLeft:
        MoveHighlightLeft(p);
        break;
      case kRight:
        MoveHighlightRight(p);
        break;
      case kDown:
        MoveHighlightDown(p);
        break;
      case kUp:
        MoveHighlightUp(p);
        break;
      case kEnter:
        r.MenuMode = 0;
        OpenSelectedItem(p);
        break;
      default:
        break;
    }
    const bool left = in.MouseClick == kLeftButton;
    if (left && InRange(in.MouseY, 127, 344) && in.MouseColumn == 79) {
      in.MouseClick = 0;
      MoveHighlightRight(p);
    }
    if (in.MouseClick == kLeftButton && InRange(in.MouseY, 127, 344) && in.MouseColumn == 0) {
      in.MouseClick = 0;
      MoveHighlightLeft(p);
    }
    if (in.MouseClick == kLeftButton && InRange(in.MouseY, 137, 338) &&
        (InRange(in.MouseColumn, 2, 37) || InRange(in.MouseColumn, 41, 77))) {
      // A click opens the line under the pointer and leaves the selection where it was.
      HidePointerAgain(p);
      const uint16_t side = menu.MenuSide, row = menu.MenuRow;
      menu.MenuSide = in.MouseColumn <= 38 ? 0 : 1;
      menu.MenuRow = static_cast<uint16_t>((in.MouseY - 136) / 12);
      r.MenuMode = 0;
      in.MouseClick = 0;
      OpenSelectedItem(p);
      in.MouseClick = 0;
      menu.MenuSide = side;
      menu.MenuRow = row;
      RestoreHighlight(p, menu.HighlightColumn, menu.HighlightRow);
      PlaceHighlight(p);
      ShowPointerAgain(p);
    }
    in.MouseClick = 0;
  } while (r.LastKey != kEsc);
  BlankPalette16(p);
}

}  // namespace lumo
