// The Windows soak's probe: looks at the running program from outside, so that the soak drives
// the very executable that ships. A test tool only: no release installs it.
//
//   soak_probe objects EXE-NAME
//     Prints "gdi N user M": the GDI objects that the running process of EXE-NAME (such as
//     morvane-sticker.exe) holds and its USER objects. The system's
//     count (GetGuiResources) where it answers; Wine's answers 0, so there the GDI objects are
//     the used entries of the process's GDI handle table (which its PEB points to) less the
//     stock objects, and the USER objects the windows its threads own.
//   soak_probe tick EXE-NAME TIMER-ID COUNT [INTERVAL-MS]
//     Delivers COUNT ticks of the timer TIMER-ID to the process's visible top-level window, each
//     as the system's timer does (WM_TIMER to its window procedure), INTERVAL-MS (0 unless given)
//     apart, and has the window paint what the tick changed before the next one. Exits 0 once
//     all were delivered.
// Exit status 1 when the process or its window is not found or cannot be read.
#include <windows.h>
// After windows.h, whose types they use.
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <vector>

namespace {

// An entry of the GDI handle table as the system and Wine lay it out on 64-bit Windows.
struct GdiHandleEntry {
  UINT64 object;
  ULONG owner;
  USHORT unique;
  UCHAR type;
  UCHAR flags;
  UINT64 userPointer;
};
static_assert(sizeof(GdiHandleEntry) == 24);
constexpr size_t kGdiHandles = 0x10000;
constexpr USHORT kStockFlag = 0x80;  // in the entry's `unique`

// Where the PEB keeps the GDI handle table's address (64-bit layout).
constexpr size_t kPebGdiSharedHandleTable = 0xF8;

using QueryInformationProcess = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);

bool ReadRemote(HANDLE process, UINT64 address, void* into, size_t size) {
  SIZE_T read = 0;
  return ::ReadProcessMemory(process, reinterpret_cast<LPCVOID>(address), into, size, &read) &&
         read == size;
}

// The GDI objects of `process` counted from its handle table; -1 when it cannot be read.
long GdiFromHandleTable(HANDLE process, DWORD pid) {
  auto query = reinterpret_cast<QueryInformationProcess>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
  if (query == nullptr) return -1;
  PROCESS_BASIC_INFORMATION basic{};
  if (query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0) return -1;
  UINT64 table = 0;
  if (!ReadRemote(process,
                  reinterpret_cast<UINT64>(basic.PebBaseAddress) + kPebGdiSharedHandleTable, &table,
                  sizeof table) ||
      table == 0) {
    return -1;
  }
  std::vector<GdiHandleEntry> entries(kGdiHandles);
  if (!ReadRemote(process, table, entries.data(), entries.size() * sizeof(GdiHandleEntry))) {
    return -1;
  }
  // The system's table holds every process's objects, each with its owner; Wine's holds the
  // process's own, their owner left 0.
  const auto ownerPid = static_cast<USHORT>(pid & 0xFFFF);
  long count = 0;
  for (const GdiHandleEntry& entry : entries) {
    if (entry.type == 0 || (entry.unique & kStockFlag) != 0) continue;
    const auto owner = static_cast<USHORT>(entry.owner & 0xFFFF);
    if (owner == 0 || owner == ownerPid) ++count;
  }
  return count;
}

struct WindowSearch {
  DWORD pid;
  long windows = 0;
  HWND visibleTop = nullptr;
};

BOOL CALLBACK CountChild(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner == search->pid) ++search->windows;
  return TRUE;
}

BOOL CALLBACK CountTop(HWND hwnd, LPARAM data) {
  auto* search = reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  ::GetWindowThreadProcessId(hwnd, &owner);
  if (owner != search->pid) return TRUE;
  ++search->windows;
  if (search->visibleTop == nullptr && ::IsWindowVisible(hwnd)) search->visibleTop = hwnd;
  ::EnumChildWindows(hwnd, CountChild, data);
  return TRUE;
}

// The process's windows, top-level and child; its first visible top-level one.
WindowSearch WindowsOf(DWORD pid) {
  WindowSearch search{pid};
  ::EnumWindows(CountTop, reinterpret_cast<LPARAM>(&search));
  return search;
}

// The id of the running process of that executable name; 0 when there is none.
DWORD ProcessNamed(const wchar_t* name) {
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD pid = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && pid == 0;
       more = ::Process32NextW(snapshot, &entry)) {
    if (::lstrcmpiW(entry.szExeFile, name) == 0) pid = entry.th32ProcessID;
  }
  ::CloseHandle(snapshot);
  return pid;
}

int Objects(DWORD pid) {
  HANDLE process = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) {
    std::fprintf(stderr, "soak_probe: cannot open process %lu\n", pid);
    return 1;
  }
  long gdi = static_cast<long>(::GetGuiResources(process, GR_GDIOBJECTS));
  long user = static_cast<long>(::GetGuiResources(process, GR_USEROBJECTS));
  // A process with a window holds GDI and USER objects: 0 means the count is not kept.
  if (gdi == 0) gdi = GdiFromHandleTable(process, pid);
  if (user == 0) user = WindowsOf(pid).windows;
  ::CloseHandle(process);
  if (gdi < 0) {
    std::fprintf(stderr, "soak_probe: cannot read the GDI handle table of process %lu\n", pid);
    return 1;
  }
  std::printf("gdi %ld user %ld\n", gdi, user);
  return 0;
}

int Tick(DWORD pid, UINT_PTR timerId, long count, DWORD intervalMs) {
  const HWND window = WindowsOf(pid).visibleTop;
  if (window == nullptr) {
    std::fprintf(stderr, "soak_probe: process %lu has no visible window\n", pid);
    return 1;
  }
  for (long i = 0; i < count; ++i) {
    DWORD_PTR answer = 0;
    if (::SendMessageTimeoutW(window, WM_TIMER, timerId, 0, SMTO_ABORTIFHUNG, 10000, &answer) ==
        0) {
      std::fprintf(stderr, "soak_probe: tick %ld was not taken\n", i + 1);
      return 1;
    }
    // What the tick invalidated is painted now, through the window's own WM_PAINT.
    ::UpdateWindow(window);
    if (intervalMs > 0) ::Sleep(intervalMs);
  }
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: soak_probe objects EXE-NAME\n"
               "       soak_probe tick EXE-NAME TIMER-ID COUNT [INTERVAL-MS]\n");
  return 2;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool objects = argc == 3 && std::wcscmp(argv[1], L"objects") == 0;
  const bool tick = (argc == 5 || argc == 6) && std::wcscmp(argv[1], L"tick") == 0;
  if (!objects && !tick) return Usage();
  const DWORD pid = ProcessNamed(argv[2]);
  if (pid == 0) {
    std::fprintf(stderr, "soak_probe: no process %ls\n", argv[2]);
    return 1;
  }
  if (objects) return Objects(pid);
  return Tick(pid, static_cast<UINT_PTR>(std::wcstoul(argv[3], nullptr, 10)),
              std::wcstol(argv[4], nullptr, 10),
              argc == 6 ? static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)) : 0);
}
