// Per-monitor DPI with fallbacks to the system DPI where the newer functions are missing.
#include "ui/win32/dpi.h"

#include "ui/win32/libraries.h"

namespace ui::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

// The look-ups run as the struct is constructed. A member stays null when its library or function
// is missing, so every caller tests the pointer before calling through it.
struct Functions {
  GetDpiForWindowFn getDpiForWindow =
      SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  GetSystemMetricsForDpiFn getSystemMetricsForDpi =
      SystemFunction<GetSystemMetricsForDpiFn>(L"user32.dll", "GetSystemMetricsForDpi");
  AdjustWindowRectExForDpiFn adjustWindowRectExForDpi =
      SystemFunction<AdjustWindowRectExForDpiFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  GetDpiForMonitorFn getDpiForMonitor =
      SystemFunction<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
};

// The look-ups wait for the first call; later calls reuse the same pointers, nulls included.
const Functions& Api() {
  static const Functions functions;
  return functions;
}

int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  // A result of 0 becomes kBaseDpi, because SystemMetric divides by this value.
  return dpi > 0 ? dpi : kBaseDpi;
}

}  // namespace

int WindowDpi(HWND window) {
  if (window != nullptr && Api().getDpiForWindow != nullptr) {
    UINT dpi = Api().getDpiForWindow(window);
    // GetDpiForWindow returns 0 for an invalid handle; the screen's DPI then stands in.
    if (dpi > 0) return static_cast<int>(dpi);
  }
  return ScreenDpi();
}

RECT PrimaryScreen() {
  return RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
}

int PrimaryDpi() {
  if (Api().getDpiForMonitor != nullptr) {
    HMONITOR primary = ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    UINT x = 0, y = 0;
    // This is MDT_EFFECTIVE_DPI, the DPI with the user's scaling applied; the function type above
    // takes it as a plain int.
    constexpr int kEffectiveDpi = 0;
    if (SUCCEEDED(Api().getDpiForMonitor(primary, kEffectiveDpi, &x, &y)) && x > 0) {
      return static_cast<int>(x);
    }
  }
  return ScreenDpi();
}

int SystemMetric(int index, int dpi) {
  if (Api().getSystemMetricsForDpi != nullptr) {
    return Api().getSystemMetricsForDpi(index, static_cast<UINT>(dpi));
  }
  // Without the per-DPI function, the system DPI's metric is scaled in proportion and rounded: 17
  // pixels at 96 DPI become 26 at 144 (25.5 rounded up).
  return ::MulDiv(::GetSystemMetrics(index), dpi, ScreenDpi());
}

// `rect` is grown in place, so a client area at 0, 0 can come back with a negative left and top.
// FALSE means the window has no menu bar. The fallback does not use `dpi`.
void AdjustForFrame(RECT& rect, DWORD style, DWORD exStyle, int dpi) {
  if (Api().adjustWindowRectExForDpi != nullptr) {
    Api().adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, static_cast<UINT>(dpi));
  } else {
    ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
}

}  // namespace ui::win32
