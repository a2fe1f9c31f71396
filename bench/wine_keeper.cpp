// Keeps Wine's desktop process running between the bench's starts: a program without a window
// that touches the desktop once and then sleeps until it is ended.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // The first call of a program to the desktop starts Wine's desktop process, which stays up
  // while a program that used it still runs.
  if (::GetDesktopWindow() == nullptr) return 1;
  for (;;) ::Sleep(INFINITE);
}
