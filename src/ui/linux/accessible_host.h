// What a Linux accessibility bridge asks of the toolkit that shows the program's windows: where
// things stand on the screen, which window is active, actions carried out from its loop, and the
// toolkit's own message boxes, which are no windows of the model.
#pragma once

#include <string>
#include <utility>

#include "ui/accessible_tree.h"

namespace ui::linux {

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

}  // namespace ui::linux
