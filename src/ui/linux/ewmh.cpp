// EWMH and Motif hints with Xlib.
#include "ui/linux/ewmh.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ui/linux/x_errors.h"

namespace ui::linux::ewmh {
namespace {

// The code speaks to the window manager in two ways: Prepare writes properties straight onto a
// window, while Request, RequestStacking, KeepSize, Activate and SwitchTo send client messages
// through SendToRoot. The questions about state mostly read properties back through Items, which
// gives an empty list for a property that is absent or of another type. Each caller decides what
// empty means: AboveLost takes it as lost, WorkspacesLost as not lost, Minimised as not minimised.
// Prepare comes before the window is mapped, Request once it is managed.
constexpr long kRemove = 0;
constexpr long kAdd = 1;
constexpr long kSourceApplication = 1;
// Xlib may hand this value back as -1 where long has 64 bits, so values read from a property are
// masked to 32 bits before they are compared with it.
constexpr unsigned long kAllDesktops = 0xFFFFFFFFul;

// Motif hints: which fields count, the frame's functions and its decorations.
constexpr long kMwmHintsFunctions = 1;
constexpr long kMwmHintsDecorations = 2;
constexpr long kMwmFuncMove = 4;
constexpr long kMwmFuncClose = 32;
constexpr long kMwmDecorBorder = 2;
constexpr long kMwmDecorTitle = 8;
constexpr long kMwmDecorMenu = 16;

Atom AtomOf(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// The event names the window concerned but goes to the root, with the two substructure masks under
// which a window manager listens there. It is only queued: nothing here flushes the connection.
// Slots not passed stay 0.
void SendToRoot(Display* display, Window window, Atom message, long d0, long d1 = 0, long d2 = 0,
                long d3 = 0) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = message;
  event.xclient.format = 32;
  event.xclient.data.l[0] = d0;
  event.xclient.data.l[1] = d1;
  event.xclient.data.l[2] = d2;
  event.xclient.data.l[3] = d3;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &event);
}

// One message can carry two states; the second slot is 0 because one state is changed at a time,
// which moves the source to the fourth slot.
void SetState(Display* display, Window window, bool on, const char* state) {
  SendToRoot(display, window, AtomOf(display, "_NET_WM_STATE"), on ? kAdd : kRemove,
             static_cast<long>(AtomOf(display, state)), 0, kSourceApplication);
}

// The first `most` items of a property of 32-bit items of `type`; none when the window has no
// such property.
std::vector<long> Items(Display* display, Window window, Atom property, Atom type, long most) {
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  // The length counts 32-bit units, so `most` is the number of items. The property is left in
  // place (delete is False).
  if (XGetWindowProperty(display, window, property, 0, most, False, type, &actual, &format, &count,
                         &after, &data) != Success) {
    return items;
  }
  // On a type mismatch the call still succeeds but reports the property's real type and no items.
  // Format 32 data arrives as an array of long, 8 bytes each on 64-bit systems, hence the cast to
  // long and not to a 32-bit type.
  if (actual == type && format == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  // Xlib allocates a buffer even for an empty property, so it is freed whether or not its items
  // were used.
  if (data != nullptr) XFree(data);
  return items;
}

// A dock's own layer lies above ordinary windows: "not above" puts it below them, where they may
// cover it.
bool KeptBelow(const States& states) {
  return states.dock && !states.above;
}

}  // namespace

FirstShowing::FirstShowing(Display* display) : display_(display) {
  // The grab is only queued, but the server handles one connection's requests in order, so it
  // holds before any request sent later on this display.
  XGrabServer(display_);
}

FirstShowing::~FirstShowing() {
  XUngrabServer(display_);
  // Without the flush the ungrab could sit in Xlib's buffer, and every other client would stay
  // held until this program next sent something.
  XFlush(display_);
}

void Prepare(Display* display, unsigned long window, const States& states) {
  std::vector<Atom> list;
  if (states.modal) list.push_back(AtomOf(display, "_NET_WM_STATE_MODAL"));
  if (states.skipTaskbar) list.push_back(AtomOf(display, "_NET_WM_STATE_SKIP_TASKBAR"));
  if (states.skipPager) list.push_back(AtomOf(display, "_NET_WM_STATE_SKIP_PAGER"));
  if (states.allWorkspaces) list.push_back(AtomOf(display, "_NET_WM_STATE_STICKY"));
  if (states.above) list.push_back(AtomOf(display, "_NET_WM_STATE_ABOVE"));
  if (KeptBelow(states)) list.push_back(AtomOf(display, "_NET_WM_STATE_BELOW"));
  // The whole list is replaced, so an empty one clears states written earlier. Atom is an unsigned
  // long, the item size Xlib expects for format 32.
  XChangeProperty(display, window, AtomOf(display, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(list.data()),
                  static_cast<int>(list.size()));
  if (states.allWorkspaces) {
    const unsigned long desktop = kAllDesktops;
    XChangeProperty(display, window, AtomOf(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
  } else {
    // A window opened from the sticker belongs on the workspace in view: awesome would put it
    // on its owner's first one, which the sticker on every workspace has.
    const std::vector<long> current =
        Items(display, DefaultRootWindow(display), AtomOf(display, "_NET_CURRENT_DESKTOP"),
              XA_CARDINAL, 1);
    // With no current desktop named on the root, the property is not written and the window
    // manager chooses the workspace.
    if (!current.empty()) {
      const unsigned long desktop = static_cast<unsigned long>(current[0]) & 0xFFFFFFFFul;
      XChangeProperty(display, window, AtomOf(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&desktop), 1);
    }
  }
  // A window marked as both dialog and dock gets the dialog type.
  const Atom type = AtomOf(display, states.dialog ? "_NET_WM_WINDOW_TYPE_DIALOG"
                                    : states.dock ? "_NET_WM_WINDOW_TYPE_DOCK"
                                                  : "_NET_WM_WINDOW_TYPE_NORMAL");
  XChangeProperty(display, window, AtomOf(display, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
  if (states.dialog) {
    const Atom motif = AtomOf(display, "_MOTIF_WM_HINTS");
    // The fields come to {3, 36, 26, 0, 0}: both following fields count (1 + 2), move and close
    // are allowed (4 + 32), and border, title and menu are drawn (2 + 8 + 16). Resizing,
    // minimising and maximising are left out by not being named.
    const long hints[5] = {kMwmHintsFunctions | kMwmHintsDecorations, kMwmFuncMove | kMwmFuncClose,
                           kMwmDecorBorder | kMwmDecorTitle | kMwmDecorMenu, 0, 0};
    XChangeProperty(display, window, motif, motif, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
  }
}

void Request(Display* display, unsigned long window, const States& states) {
  // The two skip states are sent whether on or off, but the workspace only when all are wanted: a
  // false allWorkspaces does not move the window or take stickiness back. Modality, type and frame
  // hints are not sent here.
  SetState(display, window, states.skipTaskbar, "_NET_WM_STATE_SKIP_TASKBAR");
  SetState(display, window, states.skipPager, "_NET_WM_STATE_SKIP_PAGER");
  if (states.allWorkspaces) {
    // This message has the source in its second slot, unlike a state message, which has it in the
    // fourth.
    SendToRoot(display, window, AtomOf(display, "_NET_WM_DESKTOP"), static_cast<long>(kAllDesktops),
               kSourceApplication);
    SetState(display, window, true, "_NET_WM_STATE_STICKY");
  }
  RequestStacking(display, window, states);
}

// The state that goes is taken back before the one that comes: the window is never both.
void RequestStacking(Display* display, unsigned long window, const States& states) {
  if (states.above) {
    SetState(display, window, false, "_NET_WM_STATE_BELOW");
    SetState(display, window, true, "_NET_WM_STATE_ABOVE");
  } else {
    SetState(display, window, false, "_NET_WM_STATE_ABOVE");
    // A dock that is not above gets BELOW added; an ordinary window has it removed and so ends
    // with neither state.
    SetState(display, window, KeptBelow(states), "_NET_WM_STATE_BELOW");
  }
}

unsigned long WindowManagerCheckAtom(Display* display) {
  return AtomOf(display, "_NET_SUPPORTING_WM_CHECK");
}

unsigned long ActiveWindow(Display* display) {
  const std::vector<long> active = Items(display, DefaultRootWindow(display),
                                         AtomOf(display, "_NET_ACTIVE_WINDOW"), XA_WINDOW, 1);
  return active.empty() ? 0 : static_cast<unsigned long>(active[0]) & 0xFFFFFFFFul;
}

void SwitchTo(Display* display, unsigned long window, unsigned long time) {
  // EWMH's source 2 stands for a direct user action in a pager. Activate sends 1, an ordinary
  // application's request, which a window manager may weigh against focus stealing.
  constexpr long kSourcePager = 2;
  SendToRoot(display, window, AtomOf(display, "_NET_ACTIVE_WINDOW"), kSourcePager,
             static_cast<long>(time), 0);
}

bool Viewable(Display* display, unsigned long window) {
  // A window of another program may be gone by now: the error that says so is expected.
  XWindowAttributes attributes{};
  Status found = 0;
  {
    const PassErrors pass(display);
    found = XGetWindowAttributes(display, window, &attributes);
  }
  // IsViewable requires every ancestor to be mapped too; a mapped window inside an unmapped frame
  // does not count.
  return found != 0 && attributes.map_state == IsViewable;
}

void Activate(Display* display, unsigned long window, unsigned long time) {
  SendToRoot(display, window, AtomOf(display, "_NET_ACTIVE_WINDOW"), kSourceApplication,
             static_cast<long>(time), 0);
}

bool Minimised(Display* display, unsigned long window) {
  const Atom wmState = AtomOf(display, "WM_STATE");
  // WM_STATE has its own atom as its type. Its first item is the state and its second the icon
  // window, which is not used; a window without the property counts as not minimised.
  const std::vector<long> state = Items(display, window, wmState, wmState, 2);
  return !state.empty() && state[0] == IconicState;
}

bool WorkspacesLost(Display* display, unsigned long window, const States& states) {
  if (!states.allWorkspaces) return false;
  const std::vector<long> desktop =
      Items(display, window, AtomOf(display, "_NET_WM_DESKTOP"), XA_CARDINAL, 1);
  // Xlib hands 32-bit items over as longs, sign-extended: only the 32 bits count.
  return !desktop.empty() &&
         (static_cast<unsigned long>(desktop[0]) & 0xFFFFFFFFul) != kAllDesktops;
}

bool AboveLost(Display* display, unsigned long window, const States& states) {
  if (!states.above) return false;
  // Only the first 64 states are looked at. A window with no state list counts as having lost
  // ABOVE.
  const std::vector<long> list =
      Items(display, window, AtomOf(display, "_NET_WM_STATE"), XA_ATOM, 64);
  return std::find(list.begin(), list.end(),
                   static_cast<long>(AtomOf(display, "_NET_WM_STATE_ABOVE"))) == list.end();
}

unsigned long DesktopAtom(Display* display) {
  return AtomOf(display, "_NET_WM_DESKTOP");
}

// A minimised window goes back to its normal state when its client maps it (ICCCM 4.1.4).
void Restore(Display* display, unsigned long window) {
  XMapWindow(display, window);
  XFlush(display);
}

// The current states are read first and a removal is sent just for those found, so a window in
// none of them causes no message.
void KeepSize(Display* display, unsigned long window) {
  const std::vector<long> states =
      Items(display, window, AtomOf(display, "_NET_WM_STATE"), XA_ATOM, 64);
  for (const char* state : {"_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                            "_NET_WM_STATE_FULLSCREEN"}) {
    if (std::find(states.begin(), states.end(), static_cast<long>(AtomOf(display, state))) !=
        states.end()) {
      SetState(display, window, false, state);
    }
  }
}

bool KeepsDocksElsewhere(Display* display) {
  const Window root = DefaultRootWindow(display);
  const std::vector<long> check =
      Items(display, root, AtomOf(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1);
  // A check window of 0 is treated like a missing one: no name can be asked for, and docks are
  // taken to stay where they are put.
  if (check.empty() || check[0] == 0) return false;
  const Atom utf8 = AtomOf(display, "UTF8_STRING");
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The check window may be gone (a window manager ending): its name is then none.
  XSync(display, False);
  // The error handler is shared by the whole process. The sync before the swap lets errors from
  // earlier requests reach the previous handler; the sync after the read brings in this request's
  // errors before that handler is put back.
  int (*previous)(Display*, XErrorEvent*) =
      XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const int status =
      XGetWindowProperty(display, static_cast<Window>(check[0]), AtomOf(display, "_NET_WM_NAME"), 0,
                         64, False, utf8, &actual, &format, &count, &after, &data);
  XSync(display, False);
  XSetErrorHandler(previous);
  if (status != Success || data == nullptr) return false;
  // The name is copied before its buffer is freed. A name of another type gives an empty string,
  // which matches neither name below.
  const std::string name(reinterpret_cast<const char*>(data), actual == utf8 ? count : 0);
  XFree(data);
  return name == "i3" || name == "wlroots wm";
}

bool Managed(Display* display, unsigned long window) {
  const Window root = DefaultRootWindow(display);
  // A window manager that names no check window keeps no list either: it may manage the window
  // all the same.
  if (Items(display, root, AtomOf(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, 1).empty()) {
    return true;
  }
  // At most 4096 windows are read; one listed further on, or a missing list under a window manager
  // that has a check window, gives false.
  const std::vector<long> clients =
      Items(display, root, AtomOf(display, "_NET_CLIENT_LIST"), XA_WINDOW, 4096);
  return std::find(clients.begin(), clients.end(), static_cast<long>(window)) != clients.end();
}

bool FrameExtents(Display* display, unsigned long window, int& left, int& right, int& top,
                  int& bottom) {
  const std::vector<long> values =
      Items(display, window, AtomOf(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL, 4);
  // A missing or short property leaves the four outputs untouched. The order is left, right, top,
  // bottom: {4, 4, 28, 4} means a title bar side of 28 and 4 on the others.
  if (values.size() != 4) return false;
  left = static_cast<int>(values[0]);
  right = static_cast<int>(values[1]);
  top = static_cast<int>(values[2]);
  bottom = static_cast<int>(values[3]);
  return true;
}

}  // namespace ui::linux::ewmh
