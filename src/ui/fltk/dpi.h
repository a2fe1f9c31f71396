// The screen's DPI, at which the model's pixel rules (ui/pixels.h) apply. X has one DPI for the
// whole screen: Xft.dpi from the X resource database where the desktop sets it, else the
// screen's own resolution.
#pragma once

#include "ui/pixels.h"

namespace ui::fltk {

// The DPI of the open display (FLTK's), at least 96. Read once: a change takes effect at the
// next start.
int ScreenDpi();

}  // namespace ui::fltk
