// The message box: the stop icon, a prompt, a title and one OK button. Modal: the program's
// windows take no input while it is open, but every timer keeps ticking.
#pragma once

#include <string_view>

namespace ui::fltk {

// Shows the box centred on the screen and returns when it is dismissed (OK, Enter, Escape, Space
// or the title bar's close button).
void ShowStopMessage(std::string_view prompt, std::string_view title, int dpi);

}  // namespace ui::fltk
