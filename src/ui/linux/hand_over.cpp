// The hand-over through an X selection: the run's hidden window owns it, a later start writes to
// the owner and ends.
#include "ui/linux/hand_over.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <cstring>

namespace ui::linux::hand_over {
namespace {

// A timestamp from the server: the time of a property change on the window, which comes at once.
Time TimeNow(Display* display, ::Window window) {
  const Atom atom = XInternAtom(display, "_MORVANE_STICKER_TIME", False);
  XChangeProperty(display, window, atom, XA_STRING, 8, PropModeAppend, nullptr, 0);
  XEvent event;
  XWindowEvent(display, window, PropertyChangeMask, &event);
  return event.xproperty.time;
}

}  // namespace

Run::Run(Display* display, const std::string& key)
    : display_(display),
      selection_(XInternAtom(display, key.c_str(), False)),
      message_(XInternAtom(display, "_MORVANE_STICKER_HAND_OVER", False)) {}

Run::~Run() {
  if (window_ != 0) XDestroyWindow(display_, window_);
}

bool Run::Take() {
  if (window_ == 0) {
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), -1, -1, 1, 1, 0, 0, InputOnly,
                            CopyFromParent, CWEventMask, &attributes);
  }
  const Time now = TimeNow(display_, window_);
  // Looked at and taken with the server held, so that two starts at one moment cannot both take
  // it, nor both hand over.
  XGrabServer(display_);
  const ::Window owner = XGetSelectionOwner(display_, selection_);
  if (owner == 0) XSetSelectionOwner(display_, selection_, window_, now);
  XUngrabServer(display_);
  if (owner == 0) {
    XFlush(display_);
    return true;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = owner;
  event.xclient.message_type = message_;
  event.xclient.format = 32;
  const unsigned long started = StartupTime();
  event.xclient.data.l[0] = static_cast<long>(started != 0 ? started : now);
  XSendEvent(display_, owner, False, NoEventMask, &event);
  XSync(display_, False);
  return false;
}

bool Run::IsHandOver(const XEvent& event, unsigned long& time) const {
  if (window_ == 0 || event.type != ClientMessage || event.xclient.window != window_ ||
      event.xclient.message_type != message_ || event.xclient.format != 32) {
    return false;
  }
  // Xlib hands 32-bit items over as longs, sign-extended: only the 32 bits count.
  time = static_cast<unsigned long>(event.xclient.data.l[0]) & 0xFFFFFFFFul;
  return true;
}

unsigned long Run::ServerTime() const {
  return window_ != 0 ? TimeNow(display_, window_) : 0;
}

unsigned long StartupTime() {
  const char* id = std::getenv("DESKTOP_STARTUP_ID");
  if (id == nullptr) return 0;
  const char* mark = std::strstr(id, "_TIME");
  if (mark == nullptr) return 0;
  char* end = nullptr;
  const unsigned long time = std::strtoul(mark + 5, &end, 10);
  return end != mark + 5 && *end == '\0' ? time & 0xFFFFFFFFul : 0;
}

}  // namespace ui::linux::hand_over
