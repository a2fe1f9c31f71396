// DPI: which DPI a window or the primary screen has, and the metrics and frame sizes at a DPI;
// twips to pixels are the model's (ui/pixels.h). The per-monitor functions are looked up at run
// time, so the program still starts on systems that lack them (it then runs at the system DPI).
#pragma once

#include "ui/pixels.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

// The DPI `window` is shown at.
int WindowDpi(HWND window);
// The DPI of the primary monitor, and its rectangle in pixels: the desktop's origin is the
// primary's top-left corner.
int PrimaryDpi();
RECT PrimaryScreen();

// The model's boxes in pixels as the system's rectangles, and back.
inline RECT RectOf(const Box& box) {
  return RECT{box.x, box.y, box.Right(), box.Bottom()};
}
inline Box BoxOf(const RECT& rect) {
  return Box{rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

int SystemMetric(int index, int dpi);
// The outer rectangle of a window whose client area is `rect`.
void AdjustForFrame(RECT& rect, DWORD style, DWORD exStyle, int dpi);

}  // namespace ui::win32
