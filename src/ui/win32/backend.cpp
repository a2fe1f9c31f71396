// The backend's services and its event loops. Every loop, the main one and each modal run, goes
// through Process, so the key preview works the same everywhere.
#include "ui/win32/backend.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "ui/win32/dpi.h"
#include "ui/win32/libraries.h"
#include "ui/win32/utf16.h"
#include "ui/win32/window.h"

namespace ui::win32 {
namespace {

// Milliseconds since 1970 in UTC.
std::int64_t UtcMilliseconds() {
  FILETIME now;
  ::GetSystemTimeAsFileTime(&now);
  std::int64_t ticks = (static_cast<std::int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  constexpr std::int64_t kFrom1601To1970 = 11644473600000;
  return ticks / 10000 - kFrom1601To1970;
}

int ShiftState() {
  int shift = 0;
  if (::GetKeyState(VK_SHIFT) < 0) shift |= kShiftMask;
  if (::GetKeyState(VK_CONTROL) < 0) shift |= kCtrlMask;
  if (::GetKeyState(VK_MENU) < 0) shift |= kAltMask;
  return shift;
}

// The keys the windows act on, from a virtual-key code.
Key KeyOf(WPARAM virtualKey) {
  switch (virtualKey) {
    case VK_RETURN:
      return Key::Return;
    case VK_ESCAPE:
      return Key::Escape;
    case VK_TAB:
      return Key::Tab;
    case VK_SPACE:
      return Key::Space;
    case VK_LEFT:
      return Key::Left;
    case VK_UP:
      return Key::Up;
    case VK_RIGHT:
      return Key::Right;
    case VK_DOWN:
      return Key::Down;
    default:
      return Key::Other;
  }
}

bool IsMouseMessage(UINT message) {
  return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_NCMOUSEMOVE;
}

bool Usable(HWND window) {
  return window != nullptr && ::IsWindow(window) && ::IsWindowVisible(window) &&
         ::IsWindowEnabled(window);
}

}  // namespace

Backend::Backend(HINSTANCE instance) : instance_(instance), screen_(PrimaryScreen()) {
  NativeWindow::RegisterWindowClass(instance);
  owner_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, NativeWindow::ClassName(), L"Morvane Sticker",
                             WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
}

Backend::~Backend() {
  if (owner_ != nullptr) ::DestroyWindow(owner_);
  if (handOver_ != nullptr) ::DestroyWindow(handOver_);
  if (claim_ != nullptr) ::CloseHandle(claim_);
}

// The run of a folder holds a named mutex, which tells a later start at once and without a race
// that it runs, and a message-only window of that name, which the later start finds and writes
// to. The later start, being the one in the foreground, lets the run take it.
bool Backend::HandOver(std::string_view key) {
  // The key is a short ASCII name, taken in the session's namespace ("Local\\"); the
  // window takes the key alone as its name.
  wchar_t name[64] = L"Local\\";
  constexpr std::size_t kNamespace = 6;
  std::size_t length = kNamespace;
  for (const char c : key) {
    if (length + 1 >= std::size(name)) break;
    name[length++] = static_cast<wchar_t>(static_cast<unsigned char>(c));
  }
  const wchar_t* title = name + kNamespace;
  // The run may be starting still, its window coming a moment after its mutex; or ending, its
  // window gone before its mutex: once the mutex has gone too, this start is the run.
  for (int attempt = 0; attempt < kHandOverAttempts; ++attempt) {
    HANDLE claim = ::CreateMutexW(nullptr, FALSE, name);
    const DWORD error = ::GetLastError();
    if (claim != nullptr && error != ERROR_ALREADY_EXISTS) {
      claim_ = claim;
      handOver_ = ::CreateWindowExW(0, NativeWindow::ClassName(), title, 0, 0, 0, 0, 0,
                                    HWND_MESSAGE, nullptr, instance_, nullptr);
      // Without the window no later start could hand over: the mutex would only make it wait
      // and end unseen, so the run lets it go and a later start runs a sticker of its own.
      if (handOver_ == nullptr) {
        ::CloseHandle(claim);
        claim_ = nullptr;
      }
      return false;
    }
    if (claim != nullptr) ::CloseHandle(claim);
    if (claim == nullptr && error != ERROR_ACCESS_DENIED) return false;  // cannot tell: run
    if (HWND run = ::FindWindowExW(HWND_MESSAGE, nullptr, NativeWindow::ClassName(), title)) {
      DWORD process = 0;
      ::GetWindowThreadProcessId(run, &process);
      ::AllowSetForegroundWindow(process);
      ::PostMessageW(run, kHandOverMessage, 0, 0);
      return true;
    }
    ::Sleep(kHandOverWaitMs);
  }
  return true;
}

std::unique_ptr<ui::Peer> Backend::CreatePeer(ui::Window& window) {
  return std::make_unique<WindowPeer>(*this, window);
}

void Backend::NoteScreen() {
  screen_ = PrimaryScreen();
}

bool Backend::ScreenChanged() {
  const RECT now = PrimaryScreen();
  if (::EqualRect(&now, &screen_)) return false;
  screen_ = now;
  // A copy: a window may close while the others are told.
  const std::vector<NativeWindow*> windows = windows_;
  for (NativeWindow* native : windows) {
    if (std::find(windows_.begin(), windows_.end(), native) != windows_.end() &&
        !native->Closed()) {
      native->DisplayChanged();
    }
  }
  return true;
}

void Backend::Add(NativeWindow* window) {
  windows_.push_back(window);
}

void Backend::Remove(NativeWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
  HWND hwnd = window->Hwnd();
  for (ModalRun* run : modal_) {
    if (run->window != hwnd) continue;
    GiveBack(*run);
    // Handing the activation back before the window goes keeps it with this program; left to the
    // system it could go to any other program's window.
    if (::GetActiveWindow() == hwnd && run->previous != hwnd && Usable(run->previous)) {
      ::SetActiveWindow(run->previous);
    }
  }
}

NativeWindow* Backend::Find(HWND hwnd) const {
  if (hwnd == nullptr) return nullptr;
  for (NativeWindow* window : windows_) {
    if (window->Hwnd() == hwnd) return window;
  }
  return nullptr;
}

void Backend::GiveBack(ModalRun& run) {
  for (HWND window : run.disabled) {
    if (::IsWindow(window)) ::EnableWindow(window, TRUE);
  }
  run.disabled.clear();
}

void Backend::RunModal(ui::Window& window) {
  // Every peer of this backend is one of its own making.
  auto* peer = static_cast<WindowPeer*>(PeerOf(window));
  if (peer == nullptr || peer->Native().Closed()) return;
  NativeWindow* native = &peer->Native();
  native->Realize();
  HWND hwnd = native->Hwnd();
  ModalRun run{hwnd, ::GetActiveWindow(), {}};
  for (NativeWindow* other : windows_) {
    HWND otherHwnd = other->Hwnd();
    if (otherHwnd != hwnd && ::IsWindowEnabled(otherHwnd)) {
      ::EnableWindow(otherHwnd, FALSE);
      run.disabled.push_back(otherHwnd);
    }
  }
  modal_.push_back(&run);
  native->Show();
  MSG message;
  while (!window.Closed()) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));  // for the loop outside
      break;
    }
    if (got == -1) break;
    Process(message);
  }
  modal_.erase(std::remove(modal_.begin(), modal_.end(), &run), modal_.end());
  GiveBack(run);
  if (Usable(run.previous) && ::GetActiveWindow() != run.previous) {
    ::SetForegroundWindow(run.previous);
    ::SetActiveWindow(run.previous);
  }
}

int Backend::Run() {
  MSG message;
  for (;;) {
    BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got == -1) return 1;
    Process(message);
  }
}

void Backend::Process(MSG& message) {
  if (message.message == kHandOverMessage && message.hwnd == handOver_ && handOver_ != nullptr) {
    Guarded([] { input::HandedOver(); });
    return;
  }
  if (IsMouseMessage(message.message) && message.hwnd != nullptr) {
    if (NativeWindow* window = Find(::GetAncestor(message.hwnd, GA_ROOT))) {
      window->Tips().Relay(message);
    }
  }
  bool consumed = false;
  Guarded([&] { consumed = Preview(message); });
  if (consumed) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

// The window sees a key before its focused control does. The key then goes on to the control,
// unless the window closed over it. Tab, the arrows and access keys go through the dialog manager,
// whose Enter and Escape commands the windows ignore: those keys are the key preview's.
bool Backend::Preview(MSG& message) {
  if (message.hwnd == nullptr || message.message < WM_KEYFIRST || message.message > WM_KEYLAST) {
    return false;
  }
  HWND root = ::GetAncestor(message.hwnd, GA_ROOT);
  NativeWindow* window = Find(root);
  if (window == nullptr) return false;
  if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
    ui::Window& model = window->Model();
    HoldWindow hold(model);  // a window closed by its key is still there to be asked
    // A window with its own key order takes its keys here, before the dialog manager.
    if (input::KeyDown(model, KeyOf(message.wParam), ShiftState())) return true;
    if (model.Closed() || !::IsWindow(message.hwnd)) return true;
  }
  return window->DialogKeys() && ::IsDialogMessageW(root, &message);
}

Area Backend::Screen() {
  const RECT screen = PrimaryScreen();
  const int dpi = PrimaryDpi();
  return Area{PixelsToTwips(screen.left, dpi), PixelsToTwips(screen.top, dpi),
              PixelsToTwips(screen.right - screen.left, dpi),
              PixelsToTwips(screen.bottom - screen.top, dpi)};
}

void Backend::ShowMessage(std::string_view prompt, std::string_view title) {
  HWND owner = ::GetActiveWindow();
  if (owner == nullptr && !modal_.empty()) owner = modal_.back()->window;
  UINT style = MB_OK | MB_ICONSTOP | (owner == nullptr ? MB_TASKMODAL : 0u);
  ::MessageBoxW(owner, Widen(prompt).c_str(), Widen(title).c_str(), style);
}

// The target goes to the shell's opener as one argument, never through a command interpreter, so
// an address with "&" or other shell characters stays one address. No error box of the shell's
// own: a launch that fails changes nothing.
void Backend::OpenTarget(std::string_view target) {
  if (target.empty()) return;
  std::wstring file = Widen(target);
  SHELLEXECUTEINFOW execute{};
  execute.cbSize = sizeof(execute);
  execute.fMask = SEE_MASK_FLAG_NO_UI;
  execute.lpVerb = L"open";
  execute.lpFile = file.c_str();
  execute.nShow = SW_SHOWNORMAL;
  ShellOpen(execute);
}

// A window that takes no input while another is modal is not activated by its restacking either:
// the modal window keeps the keyboard.
void Backend::SetStacking(ui::Window& window, Stacking stacking) {
  HWND hwnd = reinterpret_cast<HWND>(HandleOf(window));
  if (!::IsWindow(hwnd)) return;
  UINT flags = SWP_NOMOVE | SWP_NOSIZE;
  if (!::IsWindowEnabled(hwnd)) flags |= SWP_NOACTIVATE;
  HWND after = stacking == Stacking::Topmost ? HWND_TOPMOST : HWND_NOTOPMOST;
  ::SetWindowPos(hwnd, after, 0, 0, 0, 0, flags);
  if (stacking != Stacking::Topmost || (::GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST)) {
    return;
  }
  // Wine (8 at least) puts a window made topmost below the topmost popups it owns, and keeps it
  // topmost only when another topmost window follows there: a window that was not topmost and
  // owns its tooltip control stays among the ordinary windows. Without the tooltip, which the next
  // mouse message makes again, the call does what it does on Windows, where the first one holds.
  if (NativeWindow* native = Find(hwnd)) native->Tips().Drop();
  ::SetWindowPos(hwnd, after, 0, 0, 0, 0, flags);
}

void Backend::End() {
  ::ExitProcess(0);
}

// The local time is UTC and the offset of the time zone in force, which changes only on a whole
// minute (a clock change) or when the user picks another zone, which the system announces with
// WM_TIMECHANGE. The offset is found again in each new minute of UTC and after that message:
// under Wine, asking for the local time works it out afresh every second, which costs a refresh
// more than the rest of its work.
LocalMoment Backend::Now() {
  using namespace std::chrono;
  constexpr std::int64_t kMinute = 60000;
  std::int64_t utc = UtcMilliseconds();
  if (utc / kMinute == offsetMinute_) return LocalMoment{milliseconds{utc + offset_}};
  SYSTEMTIME now;
  ::GetLocalTime(&now);
  local_days date{year{now.wYear} / month{now.wMonth} / day{now.wDay}};
  LocalMoment local = LocalMoment{date} + hours{now.wHour} + minutes{now.wMinute} +
                      seconds{now.wSecond} + milliseconds{now.wMilliseconds};
  std::int64_t after = UtcMilliseconds();
  // Kept only when both readings of UTC fall in one minute, so that it is this minute's offset;
  // zones are whole minutes apart from UTC.
  if (after / kMinute == utc / kMinute) {
    std::int64_t offset = local.time_since_epoch().count() - after;
    offset_ = (offset >= 0 ? offset + kMinute / 2 : offset - kMinute / 2) / kMinute * kMinute;
    offsetMinute_ = after / kMinute;
  }
  return local;
}

}  // namespace ui::win32

// The Windows program's report of an internal error, in a message box of the system's.
void ui::Fatal(std::string_view what) {
  using namespace ui::win32;
  const std::wstring text = Widen(FatalText(what));
  ::MessageBoxW(nullptr, text.c_str(), Widen(kFatalTitle).c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
  ::ExitProcess(1);
}
