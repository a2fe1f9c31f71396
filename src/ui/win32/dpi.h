// DPI: which DPI a window or the primary screen has, twips to pixels at a DPI, and the metrics
// and frame sizes at a DPI. The per-monitor functions are looked up at run time, so the program
// still starts on systems that lack them (it then runs at the system DPI).
#pragma once

#include "ui/win32/system_headers.h"
#include "ui/window.h"

namespace ui::win32 {

inline constexpr int kBaseDpi = 96;
inline constexpr int kTwipsPerInch = 1440;

// The DPI `window` is shown at.
int WindowDpi(HWND window);
// The DPI of the primary monitor, and its rectangle in pixels.
int PrimaryDpi();
RECT PrimaryMonitor();

inline int TwipsToPixels(Twips twips, int dpi) {
  return ::MulDiv(twips, dpi, kTwipsPerInch);
}
inline Twips PixelsToTwips(int pixels, int dpi) {
  return ::MulDiv(pixels, kTwipsPerInch, dpi);
}
// Pictures grow by whole factors only, so their pixels stay crisp.
inline int PictureScale(int dpi) {
  return dpi / kBaseDpi > 1 ? dpi / kBaseDpi : 1;
}
// A font's character height in pixels for `points` at `dpi` (negative: the em height).
inline int FontHeight(double points, int dpi) {
  return -static_cast<int>(points * dpi / 72.0 + 0.5);
}

int SystemMetric(int index, int dpi);
// The outer rectangle of a window whose client area is `rect`.
void AdjustForFrame(RECT& rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace ui::win32
