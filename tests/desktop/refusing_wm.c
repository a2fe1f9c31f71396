// A stand-in for a window manager that refuses a window's place: it manages the display's
// top-level windows without frames, maps them as asked, and answers every request to place one
// above y = 10 by putting it at y = 10 instead, as xfwm4 does with an ordinary borderless window.
#include <X11/Xlib.h>
#include <stdio.h>

enum { kLowestTop = 10 };

static int Ignore(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XSetErrorHandler(Ignore);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapRequest) {
      XMapWindow(display, event.xmaprequest.window);
    } else if (event.type == ConfigureRequest) {
      const XConfigureRequestEvent* request = &event.xconfigurerequest;
      XWindowChanges changes = {.x = request->x,
                                .y = request->y < kLowestTop ? kLowestTop : request->y,
                                .width = request->width,
                                .height = request->height,
                                .border_width = request->border_width,
                                .sibling = request->above,
                                .stack_mode = request->detail};
      XConfigureWindow(display, request->window, (unsigned)request->value_mask | CWY, &changes);
    }
  }
}
