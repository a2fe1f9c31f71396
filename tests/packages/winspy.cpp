// What the package tests read from inside Wine, beside the installer. Reads only: input goes
// through the X server as a person's would.
//
// winspy windows: every visible top-level window of the desktop and all its descendants, one a
//   line, so that a test can tell which page an installer shows and what its controls hold:
//   HWND <tab> PARENT <tab> CLASS <tab> VISIBLE (0/1) <tab> CHECK (-, 0, 1) <tab> TEXT
//   (PARENT is 0 for a top-level window; CHECK is a check box's state; TEXT is UTF-8, one line).
// winspy folders: the user's folders an installer writes to, as NAME=PATH lines: localappdata,
//   programs (the Start menu's) and startup.
// winspy hold FILE: opens FILE so that others may read and write it but not delete it, prints
//   "held" and keeps it open for at most 120 s (the test ends it sooner).
// winspy read FILE: the same, but others may only read it, as a virus scanner or a viewer
//   holds a file.
#include <shlobj.h>
#include <windows.h>

#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                   0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  for (char& c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return out;
}

// WM_GETTEXT, which the system carries across processes (GetWindowText does not, for controls
// that keep their own text, such as edit boxes).
std::wstring TextOf(HWND window) {
  wchar_t buffer[1024] = {};
  DWORD_PTR copied = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                             SMTO_ABORTIFHUNG, 1000, &copied)) {
    return {};
  }
  return std::wstring(buffer, copied < 1024 ? copied : 1023);
}

std::string CheckOf(HWND window, const wchar_t* className) {
  if (::lstrcmpiW(className, L"Button") != 0) return "-";
  LONG style = ::GetWindowLongW(window, GWL_STYLE) & BS_TYPEMASK;
  if (style != BS_CHECKBOX && style != BS_AUTOCHECKBOX && style != BS_3STATE &&
      style != BS_AUTO3STATE) {
    return "-";
  }
  DWORD_PTR state = 0;
  ::SendMessageTimeoutW(window, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 1000, &state);
  return state == BST_CHECKED ? "1" : "0";
}

void Write(const std::string& text) {
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), text.data(), static_cast<DWORD>(text.size()),
              &written, nullptr);
}

void Print(HWND window, HWND parent) {
  wchar_t className[256] = {};
  ::GetClassNameW(window, className, 256);
  char handles[64];
  wsprintfA(handles, "%lx\t%lx\t", static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(window)),
            static_cast<unsigned long>(reinterpret_cast<UINT_PTR>(parent)));
  std::string line = handles;
  line += Utf8(className) + "\t" + (::IsWindowVisible(window) ? "1" : "0") + "\t" +
          CheckOf(window, className) + "\t" + Utf8(TextOf(window)) + "\n";
  Write(line);
}

BOOL CALLBACK OnChild(HWND child, LPARAM) {
  Print(child, ::GetParent(child));
  return TRUE;
}

BOOL CALLBACK OnTopLevel(HWND window, LPARAM) {
  if (!::IsWindowVisible(window)) return TRUE;
  Print(window, nullptr);
  ::EnumChildWindows(window, OnChild, 0);  // all descendants
  return TRUE;
}

int PrintFolders() {
  const struct {
    const char* name;
    int id;
  } folders[] = {{"localappdata", CSIDL_LOCAL_APPDATA},
                 {"programs", CSIDL_PROGRAMS},
                 {"startup", CSIDL_STARTUP}};
  for (const auto& folder : folders) {
    wchar_t path[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, folder.id, nullptr, SHGFP_TYPE_CURRENT, path))) {
      return 1;
    }
    Write(std::string(folder.name) + "=" + Utf8(path) + "\n");
  }
  return 0;
}

// A file that can be opened for writing but not deleted: what an uninstaller meets when another
// program (a virus scanner, an indexer) has it open.
int Hold(const wchar_t* path, DWORD share) {
  HANDLE file = ::CreateFileW(path, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    Write("cannot open the file\n");
    return 1;
  }
  Write("held\n");
  ::Sleep(120 * 1000);
  ::CloseHandle(file);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && ::lstrcmpW(argv[1], L"folders") == 0) return PrintFolders();
  if (argc == 2 && ::lstrcmpW(argv[1], L"windows") == 0) {
    ::EnumWindows(OnTopLevel, 0);
    return 0;
  }
  if (argc == 3 && ::lstrcmpW(argv[1], L"hold") == 0) {
    return Hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE);
  }
  if (argc == 3 && ::lstrcmpW(argv[1], L"read") == 0) return Hold(argv[2], FILE_SHARE_READ);
  Write("usage: winspy windows|folders|hold FILE|read FILE\n");
  return 2;
}
