// The DPI from Xft.dpi in the X resource database, else from the screen's size in millimetres;
// never below 96.
#include "ui/linux/dpi.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

namespace ui::linux {
namespace {

constexpr int kLowestDpi = 24;
constexpr int kHighestDpi = 960;

// The value of "Xft.dpi" in a resource string of lines "name:\tvalue"; 0 when absent or odd.
int XftDpi(std::string_view resources) {
  constexpr std::string_view kName = "Xft.dpi:";
  while (!resources.empty()) {
    const std::size_t end = resources.find('\n');
    std::string_view line = resources.substr(0, end);
    resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
    if (line.substr(0, kName.size()) != kName) continue;
    const std::string value(line.substr(kName.size()));
    char* rest = nullptr;
    const double dpi = std::strtod(value.c_str(), &rest);
    if (rest == value.c_str() || dpi < kLowestDpi || dpi > kHighestDpi) return 0;
    return static_cast<int>(dpi + 0.5);
  }
  return 0;
}

int MeasuredDpi(Display* display) {
  const int screen = DefaultScreen(display);
  const int millimetres = DisplayWidthMM(display, screen);
  const int pixels = DisplayWidth(display, screen);
  if (millimetres <= 0 || pixels <= 0) return kBaseDpi;
  const int dpi = ScaleRounded(pixels, 254, millimetres * 10);
  return dpi >= kLowestDpi && dpi <= kHighestDpi ? dpi : kBaseDpi;
}

}  // namespace

int ScreenDpi(Display* display) {
  const char* resources = XResourceManagerString(display);
  const int xft = resources != nullptr ? XftDpi(resources) : 0;
  // The designs are made for 96 DPI and more: on a coarser screen their pictures would not fit
  // their places.
  return std::max(xft > 0 ? xft : MeasuredDpi(display), kBaseDpi);
}

}  // namespace ui::linux
