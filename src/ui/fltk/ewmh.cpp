// EWMH and Motif hints with Xlib on FLTK's display connection.
#include "ui/fltk/ewmh.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <vector>

namespace ui::fltk::ewmh {
namespace {

// Tells the X window manager how to treat a window, along two paths that depend on timing. Before
// the window manager takes the window on, Prepare writes the states straight into properties, with
// a FirstShowing alive to hold other clients off. Afterwards the window manager looks after those
// states, so Request, RequestStacking, Activate and KeepSize send client messages to the root
// window through SendToRoot and leave the outcome to it. The queries read back properties through
// Items and treat a missing one as unknown or not set. FLTK's display must be open for all of
// this.
constexpr long kRemove = 0;
constexpr long kAdd = 1;
constexpr long kSourceApplication = 1;
// The value by which EWMH means every desktop, in _NET_WM_DESKTOP.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

// Motif hints: which fields count, the frame's functions and its decorations.
constexpr long kMwmHintsFunctions = 1;
constexpr long kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4;
constexpr long kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2;
constexpr long kMwmDecorTitle = 8;
constexpr long kMwmDecorMenu = 16;

Atom AtomOf(const char* name) {
  // False makes the server create a name that it does not know yet, so the result is usable either
  // way.
  return XInternAtom(fl_display, name, False);
}

// The event names the window concerned but goes to the root window. The two substructure masks
// bring it to the window manager, which is the client that selects redirection there.
void SendToRoot(Window window, Atom message, long d0, long d1 = 0, long d2 = 0, long d3 = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = d0;
  event.xclient.data.l[1] = d1;
  event.xclient.data.l[2] = d2;
  event.xclient.data.l[3] = d3;
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &event);
}

// The four values are the action, the state, an unused second state and the source of the request.
void SetState(Window window, bool on, const char* state) {
  SendToRoot(window, AtomOf("_NET_WM_STATE"), on ? kAdd : kRemove, static_cast<long>(AtomOf(state)),
             0, kSourceApplication);
}

// The first `most` items of a property of 32-bit items of `type`; none when the window has no
// such property.
std::vector<long> Items(Window window, Atom property, Atom type, long most) {
  // Xlib hands over items of format 32 as longs, even where a long has 64 bits, so they are read
  // as longs and not as 32-bit integers.
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(fl_display, window, property, 0, most, False, type, &actual, &format,
                         &count, &after, &data) != Success) {
    return items;
  }
  // For a property of another type the call still succeeds but delivers no items, so the type and
  // format are checked as well.
  if (actual == type && format == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

}  // namespace

// Server grabs do not nest: the end of an inner FirstShowing would release the outer one too.
FirstShowing::FirstShowing() {
  XGrabServer(fl_display);
}

FirstShowing::~FirstShowing() {
  XUngrabServer(fl_display);
  // Without the flush the release could wait in Xlib's buffer, and all other clients would stay
  // blocked meanwhile.
  XFlush(fl_display);
}

void Prepare(unsigned long window, const States& states) {
  std::vector<Atom> list;
  if (states.modal) list.push_back(AtomOf("_NET_WM_STATE_MODAL"));
  if (states.skipTaskbar) list.push_back(AtomOf("_NET_WM_STATE_SKIP_TASKBAR"));
  if (states.skipPager) list.push_back(AtomOf("_NET_WM_STATE_SKIP_PAGER"));
  if (states.allWorkspaces) list.push_back(AtomOf("_NET_WM_STATE_STICKY"));
  if (states.above) list.push_back(AtomOf("_NET_WM_STATE_ABOVE"));
  // Above wins over below: a dock gets one or the other, never both.
  if (states.dock && !states.above) list.push_back(AtomOf("_NET_WM_STATE_BELOW"));
  // Replaces the whole list, so a state left out here is gone even if it was set before. An empty
  // list is written as well.
  XChangeProperty(fl_display, window, AtomOf("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(list.data()),
                  static_cast<int>(list.size()));
  if (states.allWorkspaces) {
    const unsigned long desktop = kAllDesktops;
    XChangeProperty(fl_display, window, AtomOf("_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&desktop), 1);
  }
  // A window marked both dialog and dock counts as a dialog.
  const Atom type = AtomOf(states.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG"
                           : states.dock ? "_NET_WM_WINDOW_TYPE_DOCK"
                                         : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(fl_display, window, AtomOf("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&type), 1);
  if (states.dialog) {
    const Atom motif = AtomOf("_MOTIF_WM_HINTS");
    // Five longs: which fields count (1 | 2 = 3), the functions (4 | 32 = 36), the decorations (2
    // | 8 | 16 = 26), and two fields left at zero. Resizing, minimising and maximising are not
    // among the functions.
    const long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove | kMwmFuncClose,
                           kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};
    XChangeProperty(fl_display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
  }
}

void Request(unsigned long window, const States& states) {
  SetState(window, states.skipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR");
  SetState(window, states.skipPager, "_NET_WM_STATE_SKIP_PAGER");
  // Nothing is sent when the flag is off, so the window then stays on whatever desktops it has.
  if (states.allWorkspaces) {
    SendToRoot(window, AtomOf("_NET_WM_DESKTOP"), static_cast<long>(kAllDesktops),
               kSourceApplication);
    SetState(window, true, "_NET_WM_STATE_STICKY");
  }
  RequestStacking(window, states);
}

// A dock's own layer lies above ordinary windows: "not above" puts it below them, where they may
// cover it.
void RequestStacking(unsigned long window, const States& states) {
  if (states.above) {
    // The opposite state is withdrawn first, so that the window is not asked to be above and below
    // at once.
    SetState(window, false, "_NET_WM_STATE_BELOW");
    SetState(window, true, "_NET_WM_STATE_ABOVE");
  } else {
    SetState(window, false, "_NET_WM_STATE_ABOVE");
    SetState(window, states.dock, "_NET_WM_STATE_BELOW");
  }
}

unsigned long WindowManagerCheckAtom() {
  return AtomOf("_NET_SUPPORTING_WM_CHECK");
}

void Activate(unsigned long window, unsigned long time) {
  SendToRoot(window, AtomOf("_NET_ACTIVE_WINDOW"), kSourceApplication, static_cast<long>(time), 0);
}

bool Minimised(unsigned long window) {
  const Atom wmState = AtomOf("WM_STATE");
  // The property WM_STATE has itself as its type; its first item is the state. A window without it
  // counts as not minimised.
  const std::vector<long> state = Items(window, wmState, wmState, 2);
  return !state.empty() && state[0] == IconicState;
}

// A minimised window goes back to its normal state when its client maps it (ICCCM 4.1.4).
void Restore(unsigned long window) {
  XMapWindow(fl_display, window);
  XFlush(fl_display);
}

void KeepSize(unsigned long window) {
  // Only states in force are taken back, so an ordinary window causes no messages. Maximising sets
  // two states, one for each direction, and each needs its own message.
  const std::vector<long> states = Items(window, AtomOf("_NET_WM_STATE"), XA_ATOM, 64);
  for (const char* state : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                            "_NET_WM_STATE_FULLSCREEN"}) {
    if (std::find(states.begin(), states.end(), static_cast<long>(AtomOf(state))) != states.end()) {
      SetState(window, false, state);
    }
  }
}

bool FrameExtents(unsigned long window, int& left, int& right, int& top, int& bottom) {
  const std::vector<long> values = Items(window, AtomOf("_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
  // The four results are left untouched when the window manager has not published the extents.
  if (values.size() != 4) return false;
  left = static_cast<int>(values[0]);
  right = static_cast<int>(values[1]);
  top = static_cast<int>(values[2]);
  bottom = static_cast<int>(values[3]);
  return true;
}

}  // namespace ui::fltk::ewmh
