// The system libraries the program loads itself. Those it needs only once a dialog, a tooltip, a
// link or a screen reader is about (common controls, visual styles, the shell and COM) are
// loaded on first use, so a sticker that is only looked at does not carry them.
#pragma once

#include "ui/win32/system_headers.h"
// system_headers.h first: the COM header needs windows.h.
#include <unknwn.h>

namespace ui::win32 {

// A function of a system library by name, the library loaded on first use; nullptr when either
// is missing. Libraries are looked for in the system's folder only (see wWinMain).
void* SystemFunctionAddress(const wchar_t* library, const char* name);
template <class F>
F SystemFunction(const wchar_t* library, const char* name) {
  // The cast between function pointer types is how GetProcAddress is meant to be used.
  return reinterpret_cast<F>(SystemFunctionAddress(library, name));
}

// Loads the common controls (version 6, through the manifest) and registers their classes;
// false when the system has none.
bool LoadCommonControls();

// The theme functions for group boxes; each is a no-op (a null theme) without visual styles.
HANDLE OpenTheme(HWND window, const wchar_t* classes);
void DrawThemePart(HANDLE theme, HDC dc, int part, int state, const RECT& rect);
void CloseTheme(HANDLE theme);

// The shell's opener, COM started first for the handlers it may call; false when it could not
// be started.
bool ShellOpen(SHELLEXECUTEINFOW& execute);

// COM on the program's one thread, in a single-threaded apartment: started by the first call of
// StartCom (before an object is handed to a screen reader, or the shell is asked to open
// something), ended by EndCom at the program's end if it was started.
void StartCom();
void EndCom();

// Cuts every connection that other processes hold to `object`; nothing when COM was never
// started, as then nobody can hold one.
void DisconnectObject(IUnknown* object);

}  // namespace ui::win32
