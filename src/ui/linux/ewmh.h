// What a toolkit may not tell an X window manager: the window's type, its taskbar, pager and
// workspace states, keeping it above other windows, the functions of a fixed dialog's frame, and
// activation, with Xlib on the toolkit's display connection. Set as properties while the window
// manager has not yet seen the window, and asked for with client messages to the root window once
// it manages it.
#pragma once

// Xlib's display connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace ui::linux::ewmh {

struct States {
  bool dialog = false;  // a dialog: title bar with move and close only
  // A bar the program places itself: a dock, which window managers leave where it is put (xfwm4
  // keeps an ordinary borderless window 10 px below the top edge) and do not let the user drag.
  bool dock = false;
  bool modal = false;          // stands above its owner while it runs
  bool skipTaskbar = false;    // no taskbar entry
  bool skipPager = false;      // not shown in pagers
  bool allWorkspaces = false;  // on every workspace (sticky)
  bool above = false;          // kept above ordinary windows; a dock that is not goes below them
};

// While it lives, the X server serves this program alone: a window that FLTK creates and maps
// meanwhile, and whose states Prepare writes, reaches the window manager complete.
class FirstShowing {
 public:
  explicit FirstShowing(Display* display);
  ~FirstShowing();
  FirstShowing(const FirstShowing&) = delete;
  FirstShowing& operator=(const FirstShowing&) = delete;

 private:
  Display* display_;
};

// Writes the states as properties of `window`, which the window manager has not taken on yet: it
// reads them when it does.
void Prepare(Display* display, unsigned long window, const States& states);

// Asks the window manager to put the states of a managed `window` into force.
void Request(Display* display, unsigned long window, const States& states);

// Asks the window manager to put the stacking of a managed `window` (states.above) into force.
void RequestStacking(Display* display, unsigned long window, const States& states);

// Asks the window manager to activate `window`, on behalf of the user's input at `time`.
void Activate(Display* display, unsigned long window, unsigned long time);

// The atom of the root window's property that names the window manager's check window: it is set
// anew whenever a window manager starts or replaces another.
unsigned long WindowManagerCheckAtom(Display* display);
// The window the window manager lists as active (_NET_ACTIVE_WINDOW on the root); 0 for none.
unsigned long ActiveWindow(Display* display);
// Asks the window manager to activate another program's `window`, as a pager or task bar does
// when the user picks it.
void SwitchTo(Display* display, unsigned long window, unsigned long time);
// `window` exists and is mapped where it can be seen; no X error when it is gone.
bool Viewable(Display* display, unsigned long window);
// The window manager keeps `window` minimised (WM_STATE iconic).
bool Minimised(Display* display, unsigned long window);
// The window manager keeps `window` on one workspace only (its _NET_WM_DESKTOP names one), or
// does not keep it above ordinary windows (no _NET_WM_STATE_ABOVE): the states that `states`
// asks for and that it took away. A window manager that names no workspace at all (one without
// workspaces) takes none away.
bool WorkspacesLost(Display* display, unsigned long window, const States& states);
bool AboveLost(Display* display, unsigned long window, const States& states);
// The atom of a window's workspace property, _NET_WM_DESKTOP.
unsigned long DesktopAtom(Display* display);
// Asks the window manager to show a minimised `window` again.
void Restore(Display* display, unsigned long window);
// Asks the window manager to take back a maximised or full-screen state of `window`, which it
// put in force (some window managers offer them for a window of one size).
void KeepSize(Display* display, unsigned long window);

// The window manager would not leave a dock where the program puts it, at its own size: i3 keeps
// docks in its bar area at the full width of the screen, and the X window manager of a wlroots
// compositor (sway) puts a floating window that asks for a new place back in the middle of the
// screen. There the program places its bar as a window no window manager handles
// (override-redirect), and keeps it above or below the others itself.
bool KeepsDocksElsewhere(Display* display);

// The window manager lists `window` among the windows it manages (_NET_CLIENT_LIST); some leave a
// dock to itself, stacking it nowhere. Under a window manager that keeps no such list (it names
// no check window), every window counts as managed.
bool Managed(Display* display, unsigned long window);

// The window manager's frame around `window`: left, right, top, bottom; false when unknown.
bool FrameExtents(Display* display, unsigned long window, int& left, int& right, int& top,
                  int& bottom);

}  // namespace ui::linux::ewmh
