// The program's entry point on Linux: opens the display, starts FLTK and the window backend,
// runs Main, then the event loop. No command line is read.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdio>

#include "program/main_sub.h"
#include "ui/fltk/accessibility.h"
#include "ui/fltk/backend.h"
#include "ui/fltk/fonts.h"
#include "ui/linux/accessibility_bus.h"
#include "ui/linux/font_config.h"
#include "ui/linux/local_time.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace {

// FLTK 1.3 reads its options (tooltips, visible focus, ...) from preference files on the first
// use of any of them and writes the files back, making ~/.fltk/fltk.org/fltk.prefs (and, as
// root, /etc/fltk/fltk.org/fltk.prefs). The program keeps no file but its settings, so the
// options count as read and hold FLTK's defaults, and no preference file is opened. FLTK has no
// call for it: the flag is private, and an explicit instantiation may name a private member.
unsigned char* FltkOptionsReadFlag();
template <unsigned char* Flag>
struct OptionsReadAccess {
  friend unsigned char* FltkOptionsReadFlag() { return Flag; }
};
template struct OptionsReadAccess<&Fl::options_read_>;

void UseDefaultFltkOptions() {
  *FltkOptionsReadFlag() = 1;
  Fl::option(Fl::OPTION_ARROW_FOCUS, false);
  Fl::option(Fl::OPTION_VISIBLE_FOCUS, true);
  Fl::option(Fl::OPTION_DND_TEXT, true);
  Fl::option(Fl::OPTION_SHOW_TOOLTIPS, true);
  Fl::option(Fl::OPTION_FNFC_USES_GTK, true);
}

// The display went away (the session ended, the X server stopped): the program ends with it,
// quietly and without a core dump.
int OnDisplayLost(Display* /*display*/) {
  static const char kText[] = "morvane-sticker: the connection to the display was lost\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kText, sizeof kText - 1);
  _exit(1);
}

}  // namespace

int main() {
  // The zone file is looked at before any library can read it: one that is a pipe would hold the
  // start for ever.
  ui::linux::StartFollowingZone();
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr,
                 "morvane-sticker: cannot open the display \"%s\"; start it from a desktop "
                 "session\n",
                 XDisplayName(nullptr));
    return 1;
  }
  UseDefaultFltkOptions();
  fl_open_display(display);
  if (!ui::linux::MakeFontsAvailable(display)) return 1;
  XSetIOErrorHandler(&OnDisplayLost);
  Fl_Window::default_xclass("morvane-sticker");

  ui::fltk::Backend backend;
  ui::SetBackend(&backend);
  if (ui::linux::AccessibilityBusRunning(display)) ui::fltk::JoinAccessibilityBus(backend);
  ui::Guarded([] { program::Main(); });
  backend.Run();
  ui::DestroyAllWindows();
  ui::SetBackend(nullptr);
  return 0;
}
