// The screen's DPI and the conversions the windows need: twips to pixels, the whole factor by
// which pictures grow, and a font's pixel size. X has one DPI for the whole screen: Xft.dpi from
// the X resource database where the desktop sets it, else the screen's own resolution.
#pragma once

#include "ui/window.h"

namespace ui::fltk {

inline constexpr int kBaseDpi = 96;
inline constexpr int kTwipsPerInch = 1440;

// The DPI of the open display (FLTK's), at least 96. Read once: a change takes effect at the
// next start.
int ScreenDpi();

// a * b / c rounded to the nearest whole number, halves away from zero.
int ScaleRounded(int a, int b, int c);

inline int TwipsToPixels(Twips twips, int dpi) {
  return ScaleRounded(twips, dpi, kTwipsPerInch);
}
inline Twips PixelsToTwips(int pixels, int dpi) {
  return ScaleRounded(pixels, kTwipsPerInch, dpi);
}
// Pictures grow by whole factors only, so their pixels stay crisp.
inline int PictureScale(int dpi) {
  return dpi / kBaseDpi > 1 ? dpi / kBaseDpi : 1;
}
// A font's em height in pixels for `points` at `dpi`; at least one pixel.
inline int FontPixels(double points, int dpi) {
  const int pixels = static_cast<int>(points * dpi / 72.0 + 0.5);
  return pixels > 0 ? pixels : 1;
}
// A length given in pixels at 96 DPI, at `dpi`.
inline int Scaled(int pixelsAt96, int dpi) {
  return ScaleRounded(pixelsAt96, dpi, kBaseDpi);
}

}  // namespace ui::fltk
