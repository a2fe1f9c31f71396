// The program's entry point on Windows: starts the window backend, checks that it could make a
// window and that it can use its working folder, runs Main, then the event loop. No command
// line is read. The common controls and COM are started when first needed.
#include "ui/win32/system_headers.h"

#include <cstdlib>

#include "program/main_sub.h"
#include "ui/win32/accessibility.h"
#include "ui/win32/backend.h"
#include "ui/win32/libraries.h"

#if defined(__GLIBCXX__)
// The library's default terminate handler prints a demangled message, which brings the demangler
// and printf into the executable; a program without a console has nowhere to print it. Nothing
// reaches it anyway: every window procedure and loop step is guarded (Guarded).
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
#endif

namespace {

// The error output, where a start from a terminal (as under Wine) shows it; a program started
// from the desktop has none, and a desktop there is none when this is said.
void SayOnErrorOutput(const char* text) {
  HANDLE output = ::GetStdHandle(STD_ERROR_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  ::WriteFile(output, text, static_cast<DWORD>(::lstrlenA(text)), &written, nullptr);
}

// Whether the working folder, where the settings file is kept, is the Windows folder: where
// Wine starts a program whose folder it cannot enter (a line break in its name), and no place
// for a user's file on Windows. `windows` gets that folder's name.
bool WorkingInWindowsFolder(wchar_t (&windows)[MAX_PATH + 1]) {
  wchar_t working[MAX_PATH + 1] = {};
  const DWORD length = ::GetCurrentDirectoryW(MAX_PATH + 1, working);
  const UINT windowsLength = ::GetWindowsDirectoryW(windows, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH || windowsLength == 0 || windowsLength > MAX_PATH) {
    return false;
  }
  // "C:\Windows\" as "C:\Windows"; a drive's root keeps its backslash.
  if (length > 3 && working[length - 1] == L'\\') working[length - 1] = 0;
  return ::lstrcmpiW(working, windows) == 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Every library loaded from here on, and every library those need, comes from the system's
  // folder (or, for the common controls, the assembly the manifest names): never from the
  // program's folder or the working folder, where anyone may have put a file of that name.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The backend's hidden owner window is the first window the program makes, and so the test
  // that a window can be made at all. Under Wine without an X server (DISPLAY unset, or naming
  // none) there is no desktop, and every window fails: the program would run on unseen. It is
  // of the program's own class: a system class ("STATIC") is the common controls' under the
  // program's manifest, and would load them at every start, long before anything shows them.
  ui::win32::Backend backend(instance);
  if (backend.Owner() == nullptr) {
    SayOnErrorOutput(
        "morvane-sticker: no window can be shown here: there is no desktop (under Wine, DISPLAY "
        "names no X server); start it from a desktop session\n");
    return 1;
  }
  // Nothing is read or written in a folder the program cannot use.
  if (wchar_t windows[MAX_PATH + 1] = {}; WorkingInWindowsFolder(windows)) {
    wchar_t text[MAX_PATH + 320] = L"Morvane Sticker was started in the Windows folder, ";
    ::lstrcatW(text, windows);
    ::lstrcatW(text,
               L", where it keeps no settings, and closes.\n\nStart it in a folder of your own. "
               L"(Wine starts a program there when it cannot use the folder it was started in, "
               L"such as one with a line break in its name.)");
    ::MessageBoxW(nullptr, text, L"Morvane Sticker", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return 1;
  }
  ui::SetBackend(&backend);
  ui::win32::Accessibility::Listen();
  ui::Guarded([] { program::Main(); });
  int code = backend.Run();
  ui::DestroyAllWindows();
  ui::SetAccessibleListener(nullptr);
  ui::SetBackend(nullptr);
  ui::win32::EndCom();
  return code;
}
