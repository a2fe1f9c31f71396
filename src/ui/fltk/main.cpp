// The program's entry point on Linux: opens the display, starts FLTK and the window backend,
// runs Main, then the event loop. No command line is read.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "program/main_sub.h"
#include "ui/fltk/accessibility.h"
#include "ui/fltk/backend.h"
#include "ui/fltk/fonts.h"
#include "ui/linux/accessibility_bus.h"
#include "ui/linux/font_config.h"
#include "ui/linux/local_time.h"
// Xlib last: its macros (None, Window) would break the headers above. FLTK's window record
// (Fl_X) tells whether a window still waits for its first expose.
#define FL_INTERNALS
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

// The accessibility bus is looked for once the windows shown at the start are drawn (or a
// second on, if the window manager keeps them from showing), and joined once it has answered:
// nothing about the bus, however it behaves, stands between the start and the sticker's text.
class BusFinder {
 public:
  static void Start(Display* display, ui::fltk::Backend& backend) {
    display_ = display;
    backend_ = &backend;
    Fl::add_check(&OnCheck);
    Fl::add_timeout(1.0, &OnLate);
  }

 private:
  // Every shown window has had its first expose drawn.
  static bool AllDrawn() {
    if (Fl::first_window() == nullptr) return false;
    for (Fl_Window* window = Fl::first_window(); window != nullptr;
         window = Fl::next_window(window)) {
      const Fl_X* native = Fl_X::i(window);
      if (native == nullptr || native->wait_for_expose != 0 || window->damage() != 0) return false;
    }
    return true;
  }
  static void OnCheck(void* /*data*/) {
    if (AllDrawn()) Begin();
  }
  static void OnLate(void* /*data*/) { Begin(); }
  static void Begin() {
    Fl::remove_check(&OnCheck);
    Fl::remove_timeout(&OnLate);
    if (!search_) search_ = std::make_unique<ui::linux::AccessibilityBusSearch>(display_);
    Advance();
  }
  static void OnReady(int /*fd*/, void* /*data*/) { Advance(); }
  static void OnTimeout(void* /*data*/) { Advance(); }
  static void Advance() {
    if (watched_ >= 0) Fl::remove_fd(watched_);
    watched_ = -1;
    Fl::remove_timeout(&OnTimeout);
    switch (search_->Step()) {
      case ui::linux::AccessibilityBusSearch::Outcome::Waiting:
        if (search_->Fd() >= 0) {
          watched_ = search_->Fd();
          Fl::add_fd(watched_, search_->ForWriting() ? FL_READ | FL_WRITE : FL_READ, &OnReady);
        }
        Fl::add_timeout(search_->Seconds(), &OnTimeout);
        return;
      case ui::linux::AccessibilityBusSearch::Outcome::Found:
        // The bridge goes straight to the bus that answered.
        ui::fltk::JoinAccessibilityBus(*backend_, search_->Address());
        break;
      case ui::linux::AccessibilityBusSearch::Outcome::NoBus:
        break;
    }
    search_.reset();
  }

  static inline Display* display_ = nullptr;
  static inline ui::fltk::Backend* backend_ = nullptr;
  static inline std::unique_ptr<ui::linux::AccessibilityBusSearch> search_;
  static inline int watched_ = -1;
};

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
  // Before Main, whose first start may wait in a modal dialog's loop.
  BusFinder::Start(display, backend);
  ui::Guarded([] { program::Main(); });
  backend.Run();
  ui::DestroyAllWindows();
  ui::SetBackend(nullptr);
  return 0;
}
