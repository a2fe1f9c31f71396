// Stand-ins for window managers that do not give a window the place it asks for. Each manages
// the display's top-level windows without frames and maps them as asked.
//   refusing_wm        answers every request to place a window above y = 10 by putting it at
//                      y = 10 instead and saying so, as xfwm4 does with an ordinary borderless
//                      window;
//   refusing_wm drag   on SIGUSR1 moves the window mapped last to 300,300 by itself and drops
//                      every request for one second, as a window manager does while the user
//                      holds a window in an Alt+drag; then it grants them again.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

enum { kLowestTop = 10, kDragPlace = 300 };

static volatile sig_atomic_t gDragAsked = 0;

static void OnDrag(int signal) {
  (void)signal;
  gDragAsked = 1;
}

static int Ignore(Display* display, XErrorEvent* error) {
  (void)display;
  (void)error;
  return 0;
}

static double Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
  const int drag = argc > 1 && strcmp(argv[1], "drag") == 0;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) return 1;
  XSetErrorHandler(Ignore);
  struct sigaction action = {0};
  action.sa_handler = OnDrag;
  sigaction(SIGUSR1, &action, NULL);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(display, False);
  printf("ready\n");
  fflush(stdout);
  Window last = 0;
  double busyUntil = 0;
  struct pollfd connection = {.fd = ConnectionNumber(display), .events = POLLIN};
  for (;;) {
    if (gDragAsked && last != 0) {
      gDragAsked = 0;
      XMoveWindow(display, last, kDragPlace, kDragPlace);
      XFlush(display);
      busyUntil = Now() + 1.0;
    }
    if (XPending(display) == 0) {
      poll(&connection, 1, 50);
      continue;
    }
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MapRequest) {
      last = event.xmaprequest.window;
      XMapWindow(display, last);
    } else if (event.type == ConfigureRequest) {
      if (drag && Now() < busyUntil) continue;
      const XConfigureRequestEvent* request = &event.xconfigurerequest;
      const int lowest = drag ? request->y : kLowestTop;
      XWindowChanges changes = {.x = request->x,
                                .y = request->y < lowest ? lowest : request->y,
                                .width = request->width,
                                .height = request->height,
                                .border_width = request->border_width,
                                .sibling = request->above,
                                .stack_mode = request->detail};
      XConfigureWindow(display, request->window, (unsigned)request->value_mask | CWY, &changes);
      if (changes.y != request->y) {
        // Refused, the client hears where its window stays (a synthetic ConfigureNotify, as the
        // conventions between clients and window managers ask), also when nothing moved.
        XEvent answer = {0};
        answer.xconfigure.type = ConfigureNotify;
        answer.xconfigure.event = request->window;
        answer.xconfigure.window = request->window;
        answer.xconfigure.x = changes.x;
        answer.xconfigure.y = changes.y;
        answer.xconfigure.width = changes.width;
        answer.xconfigure.height = changes.height;
        XSendEvent(display, request->window, False, StructureNotifyMask, &answer);
      }
    }
  }
}
