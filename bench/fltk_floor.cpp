// The FLTK floor of the bench: the smallest FLTK program with a borderless window whose one label
// changes on a 950 ms timer, built like the Linux program, to compare its costs against.
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>

#include <cstdio>
#include <ctime>

namespace {

constexpr double kIntervalSeconds = 0.95;
constexpr int kWidth = 320;
constexpr int kHeight = 20;

// The label keeps pointing at this buffer; each tick rewrites it in place.
char gText[32] = "0";

void Tick(void* data) {
  auto* box = static_cast<Fl_Box*>(data);
  std::snprintf(gText, sizeof gText, "%ld", static_cast<long>(std::time(nullptr)));
  box->redraw();
  Fl::repeat_timeout(kIntervalSeconds, Tick, data);
}

}  // namespace

int main(int argc, char** argv) {
  Fl_Window window(0, 0, kWidth, kHeight);
  window.border(0);
  Fl_Box box(FL_FLAT_BOX, 0, 0, kWidth, kHeight, gText);
  box.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  window.end();
  window.show(argc, argv);
  Fl::add_timeout(kIntervalSeconds, Tick, &box);
  return Fl::run();
}
