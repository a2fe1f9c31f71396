// Screen readers on Linux, the FLTK side: where the program's windows and controls stand on the
// screen, which window is active, and actions carried out from FLTK's loop, for the toolkit-free
// bridge (ui/linux/atspi_bridge.h), which exports the windows to the AT-SPI accessibility bus.
#pragma once

#include <string>
#include <string_view>

#include "ui/linux/atspi_bridge.h"

class Fl_Widget;
class Fl_Window;

namespace ui::fltk {

class Backend;

// Called once the accessibility bus at `address` has answered: loads the bridge, which exports
// the application "Morvane Sticker" with its shown windows and follows the model's stream of
// changes, its connection served from FLTK's loop. Until it is called nothing is loaded and
// nothing runs.
void JoinAccessibilityBus(Backend& backend, const std::string& address);

// While it lives, a message box of the backend's own (no window of the model) is read as an
// alert titled `title`, with `prompt` as its text and its OK button `ok`, whose action presses it.
class AccessibleMessage final : public linux::atspi::Alert {
 public:
  AccessibleMessage(Fl_Window& window, Fl_Widget& ok, std::string_view title,
                    std::string_view prompt);
  ~AccessibleMessage() override;

  linux::atspi::ScreenBox WindowBox() const override;
  linux::atspi::ScreenBox OkBox() const override;
  bool Active() const override;
  bool OkFocused() const override;
  void PressOk() override;

 private:
  Fl_Window* const window_;
  Fl_Widget* const ok_;
  bool joined_;
};

}  // namespace ui::fltk
