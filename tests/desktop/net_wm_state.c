/* Asks the window manager, as a pager or a task bar would, to add states to a window:
   net_wm_state WINDOW-ID STATE [STATE] (STATE as in _NET_WM_STATE_MAXIMIZED_VERT). */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    fprintf(stderr, "usage: %s WINDOW-ID STATE [STATE]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XEvent event = {0};
  event.xclient.type = ClientMessage;
  event.xclient.window = (Window)strtoul(argv[1], NULL, 0);
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 1; /* add */
  event.xclient.data.l[1] = (long)XInternAtom(display, argv[2], False);
  event.xclient.data.l[2] = argc == 4 ? (long)XInternAtom(display, argv[3], False) : 0;
  event.xclient.data.l[3] = 2; /* from a pager: the user's own request */
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureNotifyMask | SubstructureRedirectMask, &event);
  XCloseDisplay(display);
  return 0;
}
