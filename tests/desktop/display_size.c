/* Changes the display's resolution as a Windows program would, for the real-window tests:
   display_size WIDTH HEIGHT. Prints the result of ChangeDisplaySettings and exits 0 when the
   system took the new size. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: display_size WIDTH HEIGHT\n");
    return 2;
  }
  DEVMODEW mode;
  ZeroMemory(&mode, sizeof(mode));
  mode.dmSize = sizeof(mode);
  mode.dmPelsWidth = (DWORD)atoi(argv[1]);
  mode.dmPelsHeight = (DWORD)atoi(argv[2]);
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  LONG result = ChangeDisplaySettingsW(&mode, 0);
  printf("ChangeDisplaySettings %lux%lu: %ld\n", mode.dmPelsWidth, mode.dmPelsHeight, result);
  return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}
