// Screen readers on Linux: the program's windows as ATK objects, which the ATK bridge exports to
// the AT-SPI accessibility bus that Orca and the other assistive programs read.
#pragma once

#include <string>
#include <string_view>

class Fl_Widget;
class Fl_Window;

namespace ui::fltk {

class Backend;

// Called when an accessibility bus is running: loads the bridge and exports the application
// "Morvane Sticker" with its shown windows, each with what a screen reader reads of it: its
// buttons, links, texts, options, check box and lists, their names in the language in force, their
// states, values and actions. The objects follow the model after every batch of events, with the
// events a screen reader listens for (names, texts, states, focus, windows shown and closed),
// each only when what it reports changed. Until it is called nothing is loaded and nothing runs.
void JoinAccessibilityBus(Backend& backend);

// While it lives, a message box of the backend's own (no window of the model) is read as an
// alert titled `title`, with `prompt` as its text and its OK button `ok`, whose action presses it.
class AccessibleMessage {
 public:
  AccessibleMessage(Fl_Window& window, Fl_Widget& ok, std::string_view title,
                    std::string_view prompt);
  ~AccessibleMessage();
  AccessibleMessage(const AccessibleMessage&) = delete;
  AccessibleMessage& operator=(const AccessibleMessage&) = delete;

  Fl_Window* const window;
  Fl_Widget* const ok;
  const std::string title, prompt;
};

}  // namespace ui::fltk
