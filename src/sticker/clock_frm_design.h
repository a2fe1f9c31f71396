// The sticker's design values: the window and its controls as they are when it is created.
#pragma once

#include "ui/ui.h"

namespace sticker {

extern const ui::WindowDesign kClockFrmDesign;

}  // namespace sticker
