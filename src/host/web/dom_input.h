#pragma once
// The browser's keyboard and mouse as the machine gets them: DOM `code` values (the physical key,
// whatever the layout) turned into the bytes of an AT keyboard, places on the canvas as shown
// turned into places on the 640x350 screen.
#include <string_view>

#include "host/common/input_feed.h"

namespace host::web {

// The key number the input feed knows `code` by; 0 for a key an AT keyboard does not have.
int KeyNumber(std::string_view code);
host::common::KeyCodes WebKeyCodes();

struct ScreenPoint {
  int x = 0, y = 0;
  bool operator==(const ScreenPoint&) const = default;
};
// (x, y) in CSS pixels from the top left corner of a canvas shown `w` by `h` CSS pixels; places
// outside it are held to its edge.
ScreenPoint CanvasToScreen(double x, double y, double w, double h);

}  // namespace host::web
