// The native window: creation from the model's state, the message procedure and its handlers,
// placement in twips at the window's DPI, the timers, and the model's changes passed on to the
// scene, the common controls and the tooltips.
#include "ui/win32/window.h"

#include <algorithm>

#include "ui/win32/backend.h"
#include "ui/win32/dpi.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"MorvaneSticker.Window";
constexpr UINT_PTR kTimerBase = 1;  // timer ids: kTimerBase + control id
constexpr UINT kLostFocus = WM_APP + 1;
constexpr UINT kRestorePlace = WM_APP + 2;
constexpr int kIconResource = 1;  // the program icon in the executable's resources

BOOL CALLBACK ForwardColourChange(HWND child, LPARAM) {
  ::SendMessageW(child, WM_SYSCOLORCHANGE, 0, 0);
  return TRUE;
}

// A window on the screen already may be active and still covered (Wine leaves the activation on
// a modal dialog whose owner was clicked, without raising it): it is restacked. Wine moves the X
// window up only when it comes first among the system's windows, which a topmost sticker above
// it never lets it do; made topmost for a moment it does, and back among the ordinary windows it
// stays on top of them, as it would on Windows. A window that is topmost itself stays so.
void BringToFront(HWND window) {
  if (::GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) return;
  constexpr UINT kFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
  ::SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, kFlags);
  ::SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, kFlags);
}

bool IsButtonDown(UINT message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// A timer's period: a design's 0 means as often as the system allows.
UINT TimerInterval(int designInterval) {
  return designInterval > 0 ? static_cast<UINT>(designInterval) : 1u;
}

}  // namespace

void NativeWindow::RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &NativeWindow::Proc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  ::RegisterClassExW(&windowClass);
}

const wchar_t* NativeWindow::ClassName() {
  return kClassName;
}

NativeWindow::NativeWindow(Backend& backend, ui::Window& window)
    : backend_(backend), window_(window) {
  for (int id = 0; id < ControlCount(window_); ++id) {
    if (StateOf(window_, id).timerEnabled) {
      Realize();
      break;
    }
  }
}

void NativeWindow::Realize() {
  if (realized_ || closed_) return;
  realized_ = true;
  ui::Window& window = window_;
  Backend& backend = backend_;
  const WindowDesign& design = window.Design();
  // All windows share one hidden owner: an owned window gets no taskbar button, and window
  // managers that group windows by owner (Wine's X11 driver does) treat them as one program.
  if (IsDialog(window)) {
    style_ = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    exStyle_ = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  } else {
    style_ = WS_POPUP | WS_CLIPCHILDREN;
    exStyle_ = WS_EX_TOOLWINDOW;
  }
  const int primary = PrimaryDpi();
  caption_ = window.Caption();
  ::CreateWindowExW(exStyle_, kClassName, Widen(caption_).c_str(), style_,
                    TwipsToPixels(window.Left(), primary), TwipsToPixels(window.Top(), primary), 0,
                    0, backend.Owner(), nullptr, backend.Instance(), this);
  if (hwnd_ == nullptr) throw ProgramError("the system could not create a window");
  if (IsDialog(window)) {
    // A fixed dialog's system menu offers what its frame does: move and close.
    if (HMENU menu = ::GetSystemMenu(hwnd_, FALSE)) {
      for (UINT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
        ::DeleteMenu(menu, item, MF_BYCOMMAND);
      }
    }
  }
  gdi_ = std::make_unique<GdiCache>(WindowDpi(hwnd_), design.systemColours);
  scene_ = std::make_unique<Scene>(hwnd_, window_, *gdi_);
  controls_ = std::make_unique<NativeControls>(hwnd_, backend.Instance(), window_, *gdi_, *scene_);
  tooltips_ = std::make_unique<Tooltips>(hwnd_, backend.Instance(), window_, *scene_, *controls_);
  accessible_ = std::make_unique<Accessibility>(hwnd_, window_, *scene_, *controls_);
  ApplyPlace();
  if (design.startPosition == StartPosition::CenterScreen) Centre();
  tooltips_->Update();
  ArmTimers();
  backend_.Add(this);
  applying_ = false;
}

NativeWindow::~NativeWindow() {
  Hide();
  if (hwnd_ == nullptr) return;
  ::DestroyWindow(hwnd_);  // takes the controls and the owned tooltip
  // The fonts and brushes the controls drew with go once the controls have gone.
  accessible_.reset();
  tooltips_.reset();
  controls_.reset();
  scene_.reset();
  gdi_.reset();
  for (HICON icon : {bigIcon_, smallIcon_}) {
    if (icon == nullptr) continue;
    ::DestroyIcon(icon);
  }
}

// The window goes off the screen at once; it is destroyed when the model frees it.
void NativeWindow::Hide() {
  if (closed_) return;
  closed_ = true;
  if (hwnd_ == nullptr) return;
  // From here on messages, including the deactivations that the hand-back and the hiding send,
  // reach only the default handling: the model has closed this window.
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  if (accessible_) accessible_->Disconnect();  // a screen reader may hold on to it longer
  for (int id = 0; id < ControlCount(window_); ++id) {
    ::KillTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id));
  }
  backend_.Remove(this);
  ::ShowWindow(hwnd_, SW_HIDE);
}

LRESULT CALLBACK NativeWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* self = static_cast<NativeWindow*>(create->lpCreateParams);
    if (self != nullptr) {
      self->hwnd_ = hwnd;
      ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  }
  auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self == nullptr) return ::DefWindowProcW(hwnd, message, wParam, lParam);
  LRESULT result = 0;
  Guarded([&] { result = self->OnMessage(message, wParam, lParam); });
  return result;
}

// After a call into the model the window may be gone: every case returns at once after it.
LRESULT NativeWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      OnPaint();
      return 0;
    case WM_PRINTCLIENT: {
      RECT client;
      ::GetClientRect(hwnd_, &client);
      if (scene_->Paint(client)) {
        ::BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, client.right, client.bottom,
                 scene_->BufferDc(), 0, 0, SRCCOPY);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_MOUSEMOVE:
      input::MouseMove(window_, scene_->HitTest(PointOf(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      pressed_ = scene_->HitTest(PointOf(lParam));
      ::SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP:
      OnButtonUp(PointOf(lParam));
      return 0;
    case WM_CAPTURECHANGED:
      pressed_ = -1;
      return 0;
    case WM_SETCURSOR:
      // A press on a window that a modal dialog keeps from input: the dialog comes to the front.
      if (static_cast<short>(LOWORD(lParam)) == HTERROR && IsButtonDown(HIWORD(lParam))) {
        input::ClickWhileModal(window_);
      }
      break;
    case WM_COMMAND: {
      // IDOK and IDCANCEL come from the dialog manager for Enter and Escape; the key preview
      // handles those keys, so they mean nothing here.
      int id = controls_->IdOf(reinterpret_cast<HWND>(lParam));
      if (id >= 0) controls_->Command(id, HIWORD(wParam));
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnControlColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_TIMER:
      // Wine tells of no screen resized from the X side (WM_DISPLAYCHANGE): the screen's size
      // is looked at with every tick as well.
      backend_.ScreenChanged();
      if (wParam >= kTimerBase && wParam < kTimerBase + ControlCount(window_)) {
        input::TimerTick(window_, static_cast<int>(wParam - kTimerBase));
      }
      return 0;
    case WM_ACTIVATE:
      if (OnActivate(wParam)) return 0;
      break;
    case kLostFocus:
      if (::GetActiveWindow() != hwnd_) input::LostFocus(window_);
      return 0;
    case WM_SETFOCUS:
      if (input::GotFocus(window_)) InvalidateMark();
      return 0;
    case WM_KILLFOCUS:
      InvalidateMark();
      break;
    case WM_CLOSE:
      input::Close(window_);  // the model leaves a borderless window open
      return 0;
    case WM_WINDOWPOSCHANGED:
      OnPositionChanged(*reinterpret_cast<const WINDOWPOS*>(lParam));
      break;
    case kRestorePlace:
      if (!UserMayMove(window_)) ApplyPlace();
      return 0;
    case WM_TIMECHANGE:
      backend_.TimeChanged();
      return 0;
    case WM_DISPLAYCHANGE:
      OnDisplayChange();
      return 0;
    case WM_SETTINGCHANGE:
      if (wParam == SPI_SETWORKAREA) backend_.ScreenChanged();
      break;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_GETOBJECT:
      // A screen reader may ask while the window is still being made.
      if (!accessible_) break;
      if (LRESULT object = accessible_->Answer(wParam, lParam)) return object;
      break;
    case WM_THEMECHANGED:
      scene_->ThemeChanged();
      Invalidate();
      break;
    case WM_SYSCOLORCHANGE:
      // Another colour scheme: the common controls hear of it only from their window.
      ::EnumChildWindows(hwnd_, &ForwardColourChange, 0);
      ::RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void NativeWindow::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = ::BeginPaint(hwnd_, &paint);
  const RECT& area = paint.rcPaint;
  if (scene_->Paint(area)) {
    ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
             scene_->BufferDc(), area.left, area.top, SRCCOPY);
  } else {
    ::FillRect(dc, &area, gdi_->Ground(window_.Design().back));
  }
  // The system's focus rectangle, which follows its focus border width and shows in every
  // colour scheme; drawn on the screen, within what is being painted.
  const int focus = FocusOf(window_);
  if (HasKeyFocus(window_, focus) && ::GetFocus() == hwnd_) {
    const RECT mark = MarkRect(focus);
    ::DrawFocusRect(dc, &mark);
  }
  ::EndPaint(hwnd_, &paint);
  // The icons are set once the window has first been drawn: only the window manager's lists
  // and a dialog's frame show them, and the start draws the window that much sooner.
  if (!iconsSet_) LoadIcons();
}

void NativeWindow::OnButtonUp(POINT point) {
  int down = pressed_;
  pressed_ = -1;
  if (::GetCapture() == hwnd_) ::ReleaseCapture();
  int clicked = ClickOf(window_, down, scene_->HitTest(point));
  if (clicked >= 0) input::Click(window_, clicked);
}

// Common controls take the ground of their frame or the window, and their own text colour, as the
// window shows them: in the dialog, the system's face and text of the user's scheme.
LRESULT NativeWindow::OnControlColour(HDC dc, HWND child) {
  int id = controls_->IdOf(child);
  if (id < 0) return ::DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), 0);
  int container = StateOf(window_, id).design->container;
  Rgb ground = container >= 0 ? StateOf(window_, container).design->back : window_.Design().back;
  ::SetBkColor(dc, gdi_->GroundColour(ground));
  ::SetTextColor(dc, gdi_->TextColour(StateOf(window_, id).fore));
  return reinterpret_cast<LRESULT>(gdi_->Ground(ground));
}

bool NativeWindow::OnActivate(WPARAM wParam) {
  accessible::Active(window_, LOWORD(wParam) != WA_INACTIVE);
  if (LOWORD(wParam) == WA_INACTIVE) {
    HWND focus = ::GetFocus();
    if (focus != nullptr && ::IsChild(hwnd_, focus)) savedFocus_ = focus;
    // Reported once the activation has settled: a window that closes on losing the focus must
    // not go in the middle of the system's activation change.
    ::PostMessageW(hwnd_, kLostFocus, 0, 0);
    return true;
  }
  if (DialogKeys() && HIWORD(wParam) == 0) {
    RestoreFocus();
    return true;
  }
  return false;
}

// A window the user may move records where it went. A borderless window's place is the
// program's alone: a move or resize by anyone else (a window manager's Alt+drag, say) is put back
// at once to the place the model holds. The move back is posted, so that it comes after the
// system has finished the move (Wine's X11 driver reports a window manager's move only after the
// fact, and moves the X window back only for a move of the program's own).
void NativeWindow::OnPositionChanged(const WINDOWPOS& position) {
  if (applying_ || (position.flags & (SWP_NOMOVE | SWP_NOSIZE)) == (SWP_NOMOVE | SWP_NOSIZE)) {
    return;
  }
  if (UserMayMove(window_)) {
    RecordPlace();
    return;
  }
  RECT outer = OuterRect();
  RECT now;
  ::GetWindowRect(hwnd_, &now);
  if (::EqualRect(&outer, &now)) {
    MoveBackOf(window_).Arrived();
    return;
  }
  // xfwm4 keeps the window below the top edge, whatever it is asked.
  if (MoveBackOf(window_).Refused(now.left, now.top)) ::PostMessageW(hwnd_, kRestorePlace, 0, 0);
}

// The window places itself on the new screen; one placed by the program alone then stands where
// the model says even when its numbers stayed, as the system may have moved it meanwhile.
void NativeWindow::DisplayChanged() {
  OnDisplayChange();
}

void NativeWindow::OnDisplayChange() {
  HoldWindow hold(window_);
  backend_.NoteScreen();
  input::DisplayChanged(window_);
  if (closed_) return;
  if (!UserMayMove(window_)) ApplyPlace();
  KeepOnScreen();
}

// A window that the new screen leaves partly outside the desktop comes back whole onto the
// primary monitor, as near to where it was as it fits; the model records its new place.
void NativeWindow::KeepOnScreen() {
  if (IsDock(window_) || !::IsWindowVisible(hwnd_)) return;
  RECT outer;
  ::GetWindowRect(hwnd_, &outer);
  const int left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  const int top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  if (outer.left >= left && outer.top >= top &&
      outer.right <= left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN) &&
      outer.bottom <= top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)) {
    return;
  }
  const RECT screen = PrimaryScreen();
  const LONG width = outer.right - outer.left;
  const LONG height = outer.bottom - outer.top;
  const LONG x = std::max(screen.left, std::min(outer.left, screen.right - width));
  const LONG y = std::max(screen.top, std::min(outer.top, screen.bottom - height));
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = false;
  RecordPlace();
}

void NativeWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  gdi_->SetDpi(dpi);
  scene_->SetDpi(dpi);
  controls_->ApplyFonts();
  controls_->LayOut();
  gdi_->ReleaseOldFonts();
  if (iconsSet_) LoadIcons();
  RECT outer = OuterRect();
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = false;
  RecordPlace();
  tooltips_->Update();
  Invalidate();
}

// --- the model's changes ----------------------------------------------------------------------

void NativeWindow::WindowChanged() {
  if (hwnd_ == nullptr) return;
  if (window_.Caption() != caption_) {
    caption_ = window_.Caption();
    ::SetWindowTextW(hwnd_, Widen(caption_).c_str());
  }
  const Twips now[4] = {window_.Left(), window_.Top(), window_.Width(), window_.Height()};
  if (!std::equal(std::begin(now), std::end(now), std::begin(known_))) {
    ApplyPlace();
    tooltips_->Update();
  }
}

void NativeWindow::ControlChanged(int id, Property what) {
  if (id < 0 || id >= ControlCount(window_)) return;
  if (hwnd_ == nullptr) {
    if (what != Property::TimerEnabled || !StateOf(window_, id).timerEnabled) return;
    Realize();  // made from the state, with this timer armed
    return;
  }
  const ControlDesign& design = *StateOf(window_, id).design;
  HWND child = controls_->Child(id);
  switch (what) {
    case Property::Place:
    case Property::Visible:
      // A frame takes its contents along.
      if (child != nullptr || design.kind == Kind::Frame) controls_->LayOut();
      if (what == Property::Visible) {
        InvalidateControl(id);
      } else {
        Invalidate();
      }
      tooltips_->Update();
      break;
    case Property::Caption:
    case Property::Bold:
      if (child != nullptr) {
        controls_->Changed(id, what);
        break;
      }
      if (what == Property::Caption) scene_->CaptionChanged(id);
      InvalidateControl(id);
      if (design.autoSize) tooltips_->Update();
      break;
    case Property::Tooltip:
      tooltips_->Update();
      break;
    case Property::ForeColor:
    case Property::Picture:
      if (child != nullptr) {
        controls_->Changed(id, what);
      } else {
        InvalidateControl(id);
      }
      break;
    case Property::Items:
    case Property::ListIndex:
    case Property::Value:
      controls_->Changed(id, what);
      break;
    case Property::Focus:
      if (child == nullptr) {
        const RECT mark = MarkRect(id);
        ::InvalidateRect(hwnd_, &mark, FALSE);
        break;
      }
      if (::GetActiveWindow() == hwnd_) {
        ::SetFocus(child);
      } else {
        savedFocus_ = child;  // focusing a control of an inactive window would activate it
      }
      break;
    case Property::TimerEnabled:
      if (StateOf(window_, id).timerEnabled) {
        ::SetTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id), TimerInterval(design.interval),
                   nullptr);
      } else {
        ::KillTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id));
      }
      break;
    case Property::AccessibleName:  // screen readers only: the model tells them
      break;
  }
}

void NativeWindow::Show() {
  Realize();
  if (window_.Design().startPosition == StartPosition::CenterScreen && !centred_) {
    Centre();
    centred_ = true;
  }
  const bool shown = ::IsWindowVisible(hwnd_) != FALSE;
  ::ShowWindow(hwnd_, SW_SHOW);
  if (::IsWindowEnabled(hwnd_)) {
    if (shown) BringToFront(hwnd_);
    ::SetForegroundWindow(hwnd_);
    return;
  }
  // A message box of its own keeps it from input: the box is activated. It is not restacked,
  // as an owned window made topmost for a moment stays topmost under Wine.
  HWND box = ::GetLastActivePopup(hwnd_);
  ::SetForegroundWindow(box != nullptr ? box : hwnd_);
}

// A later start handed over, having let this process take the foreground.
void NativeWindow::TakeKeyboard() {
  Realize();
  HWND front = ::GetForegroundWindow();
  DWORD process = 0;
  ::GetWindowThreadProcessId(front, &process);
  if (front != nullptr && process != ::GetCurrentProcessId()) before_ = front;
  Show();
  if (::GetForegroundWindow() == hwnd_) ::SetFocus(hwnd_);
}

void NativeWindow::GiveFocusBack() {
  HWND before = before_;
  before_ = nullptr;
  if (before != nullptr && ::IsWindow(before) && ::IsWindowVisible(before)) {
    ::SetForegroundWindow(before);
  }
}

RECT NativeWindow::MarkRect(int id) const {
  return RectOf(FocusMarkBox(BoxOf(scene_->Place(id))));
}

void NativeWindow::InvalidateMark() {
  const int focus = FocusOf(window_);
  if (!scene_ || !HasKeyFocus(window_, focus)) return;
  const RECT mark = MarkRect(focus);
  ::InvalidateRect(hwnd_, &mark, FALSE);
}

void NativeWindow::ArmTimers() {
  for (int id = 0; id < ControlCount(window_); ++id) {
    const ControlState& state = StateOf(window_, id);
    if (state.design->kind == Kind::Timer && state.timerEnabled && state.design->interval > 0) {
      ::SetTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id),
                 TimerInterval(state.design->interval), nullptr);
    }
  }
}

// --- placement --------------------------------------------------------------------------------

RECT NativeWindow::OuterRect() const {
  const int dpi = scene_->Dpi();
  RECT rect{0, 0, TwipsToPixels(window_.Width(), dpi), TwipsToPixels(window_.Height(), dpi)};
  if (IsDialog(window_)) AdjustForFrame(rect, style_, exStyle_, dpi);
  ::OffsetRect(&rect, TwipsToPixels(window_.Left(), dpi) - rect.left,
               TwipsToPixels(window_.Top(), dpi) - rect.top);
  return rect;
}

void NativeWindow::ApplyPlace() {
  RECT outer = OuterRect();
  bool applying = applying_;
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = applying;
  known_[0] = window_.Left();
  known_[1] = window_.Top();
  known_[2] = window_.Width();
  known_[3] = window_.Height();
}

void NativeWindow::Centre() {
  const RECT outer = OuterRect();
  const Box centred =
      CentredIn(BoxOf(PrimaryScreen()), outer.right - outer.left, outer.bottom - outer.top);
  bool applying = applying_;
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, centred.x, centred.y, centred.w, centred.h,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = applying;
  RecordPlace();
}

// The model keeps its own twips wherever they still give the pixels the window has, so a value
// set by code reads back unchanged.
void NativeWindow::RecordPlace() {
  const int dpi = scene_->Dpi();
  RECT outer;
  RECT client;
  ::GetWindowRect(hwnd_, &outer);
  ::GetClientRect(hwnd_, &client);
  auto keep = [dpi](Twips twips, LONG pixels) {
    return TwipsToPixels(twips, dpi) == pixels ? twips : PixelsToTwips(pixels, dpi);
  };
  known_[0] = keep(window_.Left(), outer.left);
  known_[1] = keep(window_.Top(), outer.top);
  known_[2] = keep(window_.Width(), client.right);
  known_[3] = keep(window_.Height(), client.bottom);
  input::Placed(window_, known_[0], known_[1], known_[2], known_[3]);
}

void NativeWindow::RestoreFocus() {
  HWND target = savedFocus_;
  if (target == nullptr || !::IsWindow(target) || !::IsChild(hwnd_, target) ||
      !::IsWindowVisible(target)) {
    target = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  }
  ::SetFocus(target != nullptr ? target : hwnd_);
}

void NativeWindow::Invalidate() {
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

// A windowless control of a fixed place is painted again there only; one whose box follows its
// text (an auto-size label) or that holds others (a frame) repaints the whole window, as its old
// box is not known any more.
void NativeWindow::InvalidateControl(int id) {
  const ControlDesign& design = *StateOf(window_, id).design;
  if (design.kind == Kind::Frame || (design.kind == Kind::Label && design.autoSize)) {
    Invalidate();
    return;
  }
  RECT place = scene_->Place(id);
  ::InvalidateRect(hwnd_, &place, FALSE);
}

void NativeWindow::LoadIcons() {
  iconsSet_ = true;
  const Picture icon = window_.Design().icon;
  if (!icon) return;
  const int dpi = scene_->Dpi();
  auto load = [&](int size) {
    auto* handle =
        static_cast<HICON>(::LoadImageW(backend_.Instance(), MAKEINTRESOURCEW(kIconResource),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return handle != nullptr ? handle : MakeIcon(*icon.Data(), size);
  };
  HICON big = load(SystemMetric(SM_CXICON, dpi));
  HICON little = load(SystemMetric(SM_CXSMICON, dpi));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
  for (HICON icon : {bigIcon_, smallIcon_}) {
    if (icon == nullptr) continue;
    ::DestroyIcon(icon);
  }
  bigIcon_ = big;
  smallIcon_ = little;
}

}  // namespace ui::win32
