// Loading on first use: each library is asked for once, and its functions looked up by name.
#include "ui/win32/libraries.h"

#include <objbase.h>

namespace ui::win32 {
namespace {

// A module already in the process is used as it is, and only a missing one is loaded. Nothing here
// frees a module, so function pointers kept in statics stay valid.
HMODULE Library(const wchar_t* name) {
  HMODULE module = ::GetModuleHandleW(name);
  return module != nullptr ? module : ::LoadLibraryW(name);
}

using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
using OpenThemeDataFn = HANDLE(WINAPI*)(HWND, LPCWSTR);
using DrawThemeBackgroundFn = HRESULT(WINAPI*)(HANDLE, HDC, int, int, LPCRECT, LPCRECT);
using CloseThemeDataFn = HRESULT(WINAPI*)(HANDLE);
using ShellExecuteExWFn = BOOL(WINAPI*)(SHELLEXECUTEINFOW*);
using CoInitializeExFn = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFn = void(WINAPI*)();
using CoDisconnectObjectFn = HRESULT(WINAPI*)(IUnknown*, DWORD);

// Whether StartCom started COM (or found it started), so that EndCom owes one CoUninitialize.
bool gComStarted = false;

struct Theme {
  OpenThemeDataFn open = SystemFunction<OpenThemeDataFn>(L"uxtheme.dll", "OpenThemeData");
  DrawThemeBackgroundFn draw =
      SystemFunction<DrawThemeBackgroundFn>(L"uxtheme.dll", "DrawThemeBackground");
  CloseThemeDataFn close = SystemFunction<CloseThemeDataFn>(L"uxtheme.dll", "CloseThemeData");
};

// The first theme call loads the library; a missing function stays null for the rest of the run.
const Theme& ThemeFunctions() {
  static const Theme theme;
  return theme;
}

}  // namespace

void* SystemFunctionAddress(const wchar_t* library, const char* name) {
  HMODULE module = Library(library);
  if (module == nullptr) return nullptr;
  return reinterpret_cast<void*>(::GetProcAddress(module, name));
}

// The lambda runs on the first call only, and its result is kept, so a failure is not tried again.
bool LoadCommonControls() {
  static const bool loaded = [] {
    auto init = SystemFunction<InitCommonControlsExFn>(L"comctl32.dll", "InitCommonControlsEx");
    if (init == nullptr) return false;
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES;
    return init(&controls) != FALSE;
  }();
  return loaded;
}

// A null return is a valid input to DrawThemePart and CloseTheme, which then do nothing, so a
// caller can run the whole sequence without a test in between.
HANDLE OpenTheme(HWND window, const wchar_t* classes) {
  return ThemeFunctions().open != nullptr ? ThemeFunctions().open(window, classes) : nullptr;
}

void DrawThemePart(HANDLE theme, HDC dc, int part, int state, const RECT& rect) {
  if (theme != nullptr && ThemeFunctions().draw != nullptr) {
    ThemeFunctions().draw(theme, dc, part, state, &rect, nullptr);
  }
}

void CloseTheme(HANDLE theme) {
  if (theme != nullptr && ThemeFunctions().close != nullptr) ThemeFunctions().close(theme);
}

bool ShellOpen(SHELLEXECUTEINFOW& execute) {
  StartCom();
  static const auto open = SystemFunction<ShellExecuteExWFn>(L"shell32.dll", "ShellExecuteExW");
  return open != nullptr && open(&execute) != FALSE;
}

void StartCom() {
  // The static's initializer makes this a single attempt: a failed start is not repeated, and a
  // call after EndCom does not start COM again. S_FALSE, for COM already started on this thread in
  // the same mode, passes SUCCEEDED and also needs its CoUninitialize; a refused mode change fails
  // and needs none.
  static const bool asked = [] {
    auto init = SystemFunction<CoInitializeExFn>(L"ole32.dll", "CoInitializeEx");
    gComStarted = init != nullptr &&
                  SUCCEEDED(init(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    return true;
  }();
  static_cast<void>(asked);
}

void EndCom() {
  if (!gComStarted) return;
  // Cleared before the call, so a second EndCom does nothing and the CoUninitialize is not made
  // twice.
  gComStarted = false;
  if (auto end = SystemFunction<CoUninitializeFn>(L"ole32.dll", "CoUninitialize")) end();
}

void DisconnectObject(IUnknown* object) {
  // The flag is also false after EndCom, so an object has to be disconnected before COM is ended;
  // later calls return here.
  if (!gComStarted) return;
  if (auto disconnect = SystemFunction<CoDisconnectObjectFn>(L"ole32.dll", "CoDisconnectObject")) {
    disconnect(object, 0);
  }
}

}  // namespace ui::win32
