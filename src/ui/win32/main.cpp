// The program's entry point on Windows: starts COM and the window backend, runs Main, then the
// event loop. No command line is read. The common controls are loaded when first needed.
#include "ui/win32/system_headers.h"
// system_headers.h first: the COM header needs windows.h.
#include <objbase.h>

#include <cstdlib>

#include "program/main_sub.h"
#include "ui/win32/backend.h"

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

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // Every library loaded from here on, and every library those need, comes from the system's
  // folder (or, for the common controls, the assembly the manifest names): never from the
  // program's folder or the working folder, where anyone may have put a file of that name.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The shell's handlers for the about box's links may use COM.
  HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ui::win32::Backend backend(instance);
  ui::SetBackend(&backend);
  ui::Guarded([] { program::Main(); });
  int code = backend.Run();
  ui::DestroyAllWindows();
  ui::SetBackend(nullptr);
  if (SUCCEEDED(com)) ::CoUninitialize();
  return code;
}
