#pragma once
// The two 320×200 title scenes, in true colour: the magazine's cover ("mag") and the issue's
// title ("lumo").
#include "canvas.h"

namespace art {

Image CoverScene();
Image IssueTitleScene();

}  // namespace art
