// The FLTK floor of the bench: the smallest FLTK program with a borderless window whose one label
// changes on a 950 ms timer, built like the Linux program and starting FLTK as it does, to compare
// its costs against.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <ctime>
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace {

constexpr double kIntervalSeconds = 0.95;
constexpr int kWidth = 320;
constexpr int kHeight = 20;

// The label keeps pointing at this buffer; each tick rewrites it in place.
char gText[32] = "";

void FormatTime() {
  std::snprintf(gText, sizeof gText, "%ld", static_cast<long>(std::time(nullptr)));
}

void Tick(void* data) {
  auto* box = static_cast<Fl_Box*>(data);
  FormatTime();
  box->redraw();
  Fl::repeat_timeout(kIntervalSeconds, Tick, data);
}

}  // namespace

int main() {
  // As the Linux program does: the display opened here and handed to FLTK, which then neither
  // sets the locale from the environment nor reads that locale's Compose table for its input
  // method; no command line or X resources read.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return 1;
  fl_open_display(display);
  // The first text drawn is the time too, as the program's is.
  FormatTime();
  Fl_Window window(0, 0, kWidth, kHeight);
  window.border(0);
  Fl_Box box(FL_FLAT_BOX, 0, 0, kWidth, kHeight, gText);
  box.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  window.end();
  window.show();
  Fl::add_timeout(kIntervalSeconds, Tick, &box);
  return Fl::run();
}
