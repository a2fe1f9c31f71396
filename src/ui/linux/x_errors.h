// X errors that a request may rightly meet: a window of another program can go at any moment,
// between a look at it and a request about it.
#pragma once

#include <X11/Xlib.h>

namespace ui::linux {

// While it lives, an X error is passed over instead of being printed by the toolkit's handler:
// the requests made meanwhile are all answered (or refused) by the time it goes.
class PassErrors {
 public:
  explicit PassErrors(Display* display) : display_(display) {
    XSync(display_, False);
    previous_ = XSetErrorHandler(&Pass);
  }
  ~PassErrors() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
  }
  PassErrors(const PassErrors&) = delete;
  PassErrors& operator=(const PassErrors&) = delete;

 private:
  static int Pass(Display* /*display*/, XErrorEvent* /*error*/) { return 0; }
  Display* display_;
  XErrorHandler previous_ = nullptr;
};

}  // namespace ui::linux
