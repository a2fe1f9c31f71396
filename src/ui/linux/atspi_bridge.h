// Screen readers on Linux: the program's windows on the AT-SPI accessibility bus, which Orca and
// the other assistive programs read, spoken to over D-Bus directly. This part knows no toolkit:
// it listens to the model's stream of what a reader is told, sends only the events some reader
// asked for, and answers every query live from the model's accessible tree; the toolkit tells it
// where things are on the screen and which window is active, carries out actions from its loop
// and watches the bus's connection there.
#pragma once

#include <string>
#include <utility>

#include "ui/accessible_tree.h"

namespace ui::linux::atspi {

// A place on the screen in pixels.
struct ScreenBox {
  int x = 0, y = 0, w = 0, h = 0;
};

// What the bridge asks of the toolkit about a model window it shows.
class Host {
 public:
  virtual ~Host() = default;
  // Where the window stands on the screen; where control `id` is drawn, within the window (a
  // label that takes the size of its text: that text's box).
  virtual ScreenBox WindowBox(const ui::Window& window) const = 0;
  virtual ScreenBox ControlBox(const ui::Window& window, int id) const = 0;
  // The window has the keyboard focus; it takes input (no other window stands modal).
  virtual bool Active(const ui::Window& window) const = 0;
  virtual bool TakesInput(const ui::Window& window) const = 0;
  // Has `run` called from the toolkit's loop soon, after the bridge has answered the reader.
  virtual void Later(void (*run)()) = 0;
  // Carries out `node`'s action as the user's input would, on a window that takes input.
  virtual void Perform(ui::Window& window, const AccessibleNode& node) = 0;
  // Has `ready` called from the toolkit's loop once `fd` can be read (and written, with
  // `forWriting`), or once `seconds` have passed (negative: no time limit). Each call replaces
  // the one before; an `fd` of -1 with negative `seconds` watches nothing.
  virtual void Watch(int fd, bool forWriting, double seconds, void (*ready)()) = 0;
};

// A message box of the toolkit's own (no window of the model), read as an alert titled `title`
// with `prompt` as its text and one OK button `ok`, whose action presses it.
class Alert {
 public:
  Alert(std::string title, std::string prompt, std::string ok)
      : title(std::move(title)), prompt(std::move(prompt)), ok(std::move(ok)) {}
  virtual ~Alert() = default;
  Alert(const Alert&) = delete;
  Alert& operator=(const Alert&) = delete;
  virtual ScreenBox WindowBox() const = 0;
  virtual ScreenBox OkBox() const = 0;  // within the box
  virtual bool Active() const = 0;
  virtual bool OkFocused() const = 0;
  virtual void PressOk() = 0;
  const std::string title, prompt, ok;
};

// Loads the D-Bus library, connects to the accessibility bus at `address` (which has answered)
// and, once the bus has greeted the program, registers the application "Morvane Sticker" with
// the bus's registry. Nothing waits on the bus: the host watches its connection. False when the
// library is missing or the connection cannot be made; nothing is exported then.
bool Join(Host& host, const std::string& address);
// A message box appeared, went; while it shows it is one of the application's windows.
void AlertShown(Alert& alert);
void AlertClosed(Alert& alert);

}  // namespace ui::linux::atspi
