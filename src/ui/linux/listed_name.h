// The name by which the desktop lists a window: in the window list, the task switcher and
// screen tools.
#pragma once

#include <string>

#include "ui/window.h"

namespace ui::linux {

// The title; for a window without one, the program's name where it shows one text alone (the
// sticker), else its first text (the about box's heading).
std::string ListedName(const ui::Window& model);

}  // namespace ui::linux
