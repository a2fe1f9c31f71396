/* Lays out the X server's monitors as RandR 1.5 describes them, as a desktop's display settings
   would: monitors NAME=WxH+X+Y ... adds each monitor or gives it the new place (a name starting
   with '*' marks the primary, and every other monitor named is not), -NAME removes one.
   The X server tells of the new layout with the next change of its screen's size. */
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <stdio.h>
#include <string.h>

/* Removing a monitor that is not there is no error. */
static int IgnoreMissing(Display* display, XErrorEvent* error) {
  (void)display;
  if (error->error_code != BadValue) fprintf(stderr, "monitors: X error %d\n", error->error_code);
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: %s [*]NAME=WxH+X+Y | -NAME ...\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "monitors: no display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreMissing);
  const Window root = DefaultRootWindow(display);
  int major = 0, minor = 0;
  if (!XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105) {
    fprintf(stderr, "monitors: the X server has no RandR 1.5\n");
    return 1;
  }
  for (int i = 1; i < argc; ++i) {
    char name[64];
    const char* arg = argv[i];
    if (arg[0] == '-') {
      XRRDeleteMonitor(display, root, XInternAtom(display, arg + 1, False));
      continue;
    }
    const int primary = arg[0] == '*';
    if (primary) ++arg;
    int width = 0, height = 0, x = 0, y = 0;
    if (sscanf(arg, "%63[^=]=%dx%d+%d+%d", name, &width, &height, &x, &y) != 5) {
      fprintf(stderr, "monitors: cannot read '%s'\n", argv[i]);
      return 2;
    }
    XRRMonitorInfo* monitor = XRRAllocateMonitor(display, 0);
    monitor->name = XInternAtom(display, name, False);
    monitor->primary = primary;
    monitor->x = x;
    monitor->y = y;
    monitor->width = width;
    monitor->height = height;
    /* 96 DPI */
    monitor->mwidth = width * 254 / 960;
    monitor->mheight = height * 254 / 960;
    XRRSetMonitor(display, root, monitor);
    XRRFreeMonitors(monitor);
  }
  /* The X server keeps what a client set only while the client is connected, unless told to
     keep it for good. */
  XSetCloseDownMode(display, RetainPermanent);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
