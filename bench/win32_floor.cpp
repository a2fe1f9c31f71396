// The Win32 floor of the bench: the smallest program with a borderless window, one line of text
// and a 950 ms timer, built like the Windows program, to compare its costs against. It shows its
// window as it is told to, activated like the sticker: under Wine an activated window is one the
// window manager frames, and its focus makes the input-method support load the COM libraries.
#include <windows.h>

namespace {

constexpr UINT_PTR kTimerId = 1;
constexpr UINT kIntervalMs = 950;
constexpr int kWidth = 320;
constexpr int kHeight = 20;

// The seconds since start as text, rebuilt on each tick into a fixed buffer.
wchar_t gText[32] = L"0";

void FormatSeconds(unsigned seconds) {
  wchar_t digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + seconds % 10);
    seconds /= 10;
  } while (seconds != 0);
  int at = 0;
  while (count > 0) gText[at++] = digits[--count];
  gText[at] = L'\0';
}

LRESULT CALLBACK FloorProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_TIMER:
      FormatSeconds(::GetTickCount() / 1000);
      ::InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(hwnd, &paint);
      ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
      ::TextOutW(dc, 4, 2, gText, ::lstrlenW(gText));
      ::EndPaint(hwnd, &paint);
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = FloorProc;
  windowClass.hInstance = instance;
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  windowClass.lpszClassName = L"Win32Floor";
  if (::RegisterClassW(&windowClass) == 0) return 1;
  HWND hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0,
                                kWidth, kHeight, nullptr, nullptr, instance, nullptr);
  if (hwnd == nullptr) return 1;
  FormatSeconds(::GetTickCount() / 1000);
  ::SetTimer(hwnd, kTimerId, kIntervalMs, nullptr);
  ::ShowWindow(hwnd, show);
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}
