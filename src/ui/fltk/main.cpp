// The program's entry point on Linux: opens the display, starts FLTK and the window backend,
// runs Main, then the event loop. No command line is read.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdio>

#include "program/main_sub.h"
#include "ui/fltk/backend.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace {

// The display went away (the session ended, the X server stopped): the program ends with it,
// quietly and without a core dump.
int OnDisplayLost(Display* /*display*/) {
  static const char kText[] = "morvane-sticker: the connection to the display was lost\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  _exit(1);
}

}  // namespace

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr,
                 "morvane-sticker: cannot open the display \"%s\"; start it from a desktop "
                 "session\n",
                 XDisplayName(nullptr));
    return 1;
  }
  fl_open_display(display);
  XSetIOErrorHandler(&OnDisplayLost);
  Fl_Window::default_xclass("morvane-sticker");

  ui::fltk::Backend backend;
  ui::SetBackend(&backend);
  ui::fltk::Guarded([] { program::Main(); });
  backend.Run();
  ui::DestroyAllWindows();
  ui::SetBackend(nullptr);
  return 0;
}
