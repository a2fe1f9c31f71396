// A later start handing over to the run that is there already, on one X display: the run holds
// an X selection named by its key (one per folder), and a later start that finds the selection
// owned sends the owner a client message with its start's time instead of running. Nothing but
// that time travels: no path or command comes in from outside.
#pragma once

#include <string>

typedef struct _XDisplay Display;
union _XEvent;

namespace ui::linux::hand_over {

// The run of `key` on the display. Take() creates the run's own hidden window, which owns the
// selection from then on; when another client owns it already, tells that one and returns false:
// this start is to end.
class Run {
 public:
  Run(Display* display, const std::string& key);
  ~Run();
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // True when this process now holds the key; false when it told the run that holds it.
  bool Take();
  // `event` is a later start's hand-over to this run: `time` becomes the X time of that start
  // (of the user's action that started it, where the launcher said it), for activating the
  // sticker past the window manager's focus-stealing prevention.
  bool IsHandOver(const _XEvent& event, unsigned long& time) const;
  // The server's time now, read through the run's window (0 before Take): for a focus asked for
  // in answer to something whose own time the program did not see (a dialog that the window
  // manager closed), which the X server would refuse with an older time.
  unsigned long ServerTime() const;

 private:
  Display* display_;
  unsigned long selection_;
  unsigned long message_;
  unsigned long window_ = 0;
};

// The X time of the user's action that started this process, from the startup notification's id
// that a launcher passes (DESKTOP_STARTUP_ID, "..._TIME<n>"); 0 when there is none.
unsigned long StartupTime();

}  // namespace ui::linux::hand_over
