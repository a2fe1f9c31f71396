// The screen's DPI on X, at which the model's pixel rules (ui/pixels.h) apply. X has one DPI for
// the whole screen: Xft.dpi from the X resource database where the desktop sets it, else the
// screen's own resolution.
#pragma once

#include "ui/pixels.h"

// Xlib's display connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace ui::linux {

// The DPI of `display`'s default screen, at least 96; a change takes effect at the next start.
int ScreenDpi(Display* display);

}  // namespace ui::linux
