// The native window: creation from the model's state, windowless painting and hit-testing, the
// common controls, tooltips, timers, placement in twips at the window's DPI, and the events it
// reports back to the model.
#include "ui/win32/window.h"

#include <uxtheme.h>
#include <vsstyle.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "ui/win32/backend.h"
#include "ui/win32/dpi.h"
#include "ui/win32/text.h"

namespace ui::win32 {
namespace {

constexpr wchar_t kClassName[] = L"MorvaneSticker.Window";
constexpr int kChildBase = 1000;    // control ids of common controls: kChildBase + control id
constexpr UINT_PTR kTimerBase = 1;  // timer ids: kTimerBase + control id
constexpr UINT kLostFocus = WM_APP + 1;
constexpr int kIconResource = 1;  // the program icon in the executable's resources
constexpr int kListRows = 12;     // rows a dropped-down list shows before it scrolls

COLORREF ToColorRef(Rgb colour) {
  return RGB((colour.value >> 16) & 0xFF, (colour.value >> 8) & 0xFF, colour.value & 0xFF);
}

bool IsWindowless(Kind kind) {
  return kind == Kind::Image || kind == Kind::Label || kind == Kind::Frame;
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{};
  if (!::IntersectRect(&r, &a, &b)) r = RECT{0, 0, 0, 0};
  return r;
}

POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

}  // namespace

void NativeWindow::RegisterClass(HINSTANCE instance) {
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
  const WindowDesign& design = window.Design();
  const int count = window.ControlCount();
  children_.assign(static_cast<std::size_t>(count), nullptr);
  ticking_.assign(static_cast<std::size_t>(count), false);
  bordered_.assign(static_cast<std::size_t>(count), false);
  for (int id = 0; id < count; ++id) {
    if (IsWindowless(DesignOf(id).kind)) continue;
    int depth = 0;
    for (int k = DesignOf(id).container; k >= 0 && k < count && depth < count;
         k = DesignOf(k).container, ++depth) {
      bordered_[static_cast<std::size_t>(k)] = true;
    }
  }

  // All windows share one hidden owner: an owned window gets no taskbar button, and window
  // managers that group windows by owner (Wine's X11 driver does) treat them as one program.
  HWND owner = backend.Owner();
  if (design.border == Border::FixedDialog) {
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
                    0, owner, nullptr, backend.Instance(), this);
  if (hwnd_ == nullptr) throw std::runtime_error("the system could not create a window");
  if (design.border == Border::FixedDialog) {
    // A fixed dialog's system menu offers what its frame does: move and close.
    if (HMENU menu = ::GetSystemMenu(hwnd_, FALSE)) {
      for (UINT item : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
        ::DeleteMenu(menu, item, MF_BYCOMMAND);
      }
    }
  }
  dpi_ = WindowDpi(hwnd_);
  buffer_.Reserve(1, 1);

  CreateChildren();
  tooltip_ =
      ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, backend.Instance(), nullptr);
  LoadIcons();
  ApplyPlace();
  if (design.startPosition == StartPosition::CenterScreen) Centre();
  UpdateTools();
  for (int id = 0; id < count; ++id) {
    if (DesignOf(id).kind == Kind::Timer && State(id).timerEnabled) Arm(id);
  }
  backend_.Add(this);
  applying_ = false;
}

NativeWindow::~NativeWindow() {
  *alive_ = false;
  // From here on messages, including the deactivations that the hand-back and the destruction
  // send, reach only the default handling: the model has closed this window.
  ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
  backend_.Remove(this);
  for (std::size_t id = 0; id < ticking_.size(); ++id) ::KillTimer(hwnd_, kTimerBase + id);
  ::DestroyWindow(hwnd_);  // takes the controls and the owned tooltip with it
  for (auto& [key, font] : fonts_) ::DeleteObject(font);
  for (auto& [colour, brush] : brushes_) ::DeleteObject(brush);
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
  if (theme_ != nullptr) ::CloseThemeData(static_cast<HTHEME>(theme_));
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
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = ::BeginPaint(hwnd_, &paint);
      const RECT& area = paint.rcPaint;
      if (Render()) {
        ::BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top,
                 buffer_.Dc(), area.left, area.top, SRCCOPY);
      } else {
        ::FillRect(dc, &area, Brush(window_.Design().back));
      }
      ::EndPaint(hwnd_, &paint);
      return 0;
    }
    case WM_PRINTCLIENT: {
      RECT client;
      ::GetClientRect(hwnd_, &client);
      if (Render()) {
        ::BitBlt(reinterpret_cast<HDC>(wParam), 0, 0, client.right, client.bottom, buffer_.Dc(), 0,
                 0, SRCCOPY);
      }
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;  // WM_PAINT covers every pixel
    case WM_MOUSEMOVE:
      window_.UserMouseMove(HitTest(PointOf(lParam)));
      return 0;
    case WM_LBUTTONDOWN:
      pressed_ = HitTest(PointOf(lParam));
      ::SetCapture(hwnd_);
      return 0;
    case WM_LBUTTONUP: {
      // A click is a press and a release on the same image or label, as with a button.
      int down = pressed_;
      pressed_ = -1;
      if (::GetCapture() == hwnd_) ::ReleaseCapture();
      int hit = HitTest(PointOf(lParam));
      Kind kind = hit >= 0 ? DesignOf(hit).kind : Kind::Frame;
      if (hit >= 0 && hit == down && (kind == Kind::Image || kind == Kind::Label)) {
        window_.UserClick(hit);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      pressed_ = -1;
      return 0;
    case WM_COMMAND: {
      // IDOK and IDCANCEL come from the dialog manager for Enter and Escape; the key preview
      // handles those keys, so they mean nothing here.
      int id = static_cast<int>(LOWORD(wParam)) - kChildBase;
      if (lParam != 0 && id >= 0 && id < window_.ControlCount() &&
          children_[static_cast<std::size_t>(id)] != nullptr) {
        OnCommand(id, HIWORD(wParam));
      }
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      int id = ::GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) - kChildBase;
      if (id < 0 || id >= window_.ControlCount()) break;
      Rgb ground = GroundOf(id);
      HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetBkColor(dc, ToColorRef(ground));
      ::SetTextColor(dc, ToColorRef(State(id).fore));
      return reinterpret_cast<LRESULT>(Brush(ground));
    }
    case WM_TIMER:
      if (wParam >= kTimerBase) OnTimer(static_cast<int>(wParam - kTimerBase));
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(hwnd_, focus)) savedFocus_ = focus;
        // Reported once the activation has settled: a window that closes on losing the focus
        // must not be destroyed in the middle of the system's activation change.
        ::PostMessageW(hwnd_, kLostFocus, 0, 0);
        return 0;
      }
      if (dialogKeys_ && HIWORD(wParam) == 0) {
        RestoreFocus();
        return 0;
      }
      break;
    case kLostFocus:
      if (::GetActiveWindow() != hwnd_) window_.UserLostFocus();
      return 0;
    case WM_SETFOCUS:
      window_.UserFocus(-1);
      return 0;
    case WM_CLOSE:
      // Only a window with a close button and system menu is closed by the system; a borderless
      // one (the sticker) offers neither and lives on.
      if (window_.Design().border == Border::FixedDialog) window_.UserClose();
      return 0;
    case WM_WINDOWPOSCHANGED: {
      const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
      if (!applying_ &&
          (position->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE)) {
        RecordPlace();
      }
      break;
    }
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_THEMECHANGED:
      if (theme_ != nullptr) ::CloseThemeData(static_cast<HTHEME>(theme_));
      theme_ = nullptr;
      Invalidate();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void NativeWindow::OnCommand(int id, int code) {
  HWND child = children_[static_cast<std::size_t>(id)];
  switch (DesignOf(id).kind) {
    case Kind::ComboBox:
      if (code == CBN_SETFOCUS) {
        window_.UserFocus(id);
      } else if (code == CBN_SELCHANGE) {
        window_.UserSelect(id, static_cast<int>(::SendMessageW(child, CB_GETCURSEL, 0, 0)));
      }
      break;
    case Kind::CheckBox:
      if (code == BN_SETFOCUS) {
        window_.UserFocus(id);
      } else if (code == BN_CLICKED) {
        bool ticked = ::SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED;
        window_.UserSetCheck(id, ticked ? 1 : 0);
      }
      break;
    case Kind::OptionButton:
      if (code == BN_SETFOCUS) {
        window_.UserFocus(id);
      } else if (code == BN_CLICKED) {
        window_.UserChooseOption(id);
      }
      break;
    case Kind::PushButton:
      if (code == BN_SETFOCUS) {
        window_.UserFocus(id);
      } else if (code == BN_CLICKED) {
        window_.UserClick(id);
      }
      break;
    default:
      break;
  }
}

// The tick may wait in a modal dialog, where this window's messages go on being dispatched: the
// timer is stopped while its tick runs, so it is never raised again meanwhile, and started afresh
// afterwards if the tick left it enabled.
void NativeWindow::OnTimer(int id) {
  if (id < 0 || id >= window_.ControlCount() || DesignOf(id).kind != Kind::Timer) return;
  ::KillTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id));
  if (ticking_[static_cast<std::size_t>(id)]) return;
  ticking_[static_cast<std::size_t>(id)] = true;
  std::shared_ptr<const bool> alive = alive_;
  window_.TimerTick(id);
  if (!*alive) return;
  ticking_[static_cast<std::size_t>(id)] = false;
  if (State(id).timerEnabled) Arm(id);
}

void NativeWindow::Arm(int timerId) {
  int interval = DesignOf(timerId).interval;
  if (interval > 0) {
    ::SetTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(timerId), static_cast<UINT>(interval),
               nullptr);
  }
}

void NativeWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  dpi_ = dpi;
  std::map<FontKey, HFONT> old = std::move(fonts_);
  fonts_.clear();
  for (int id = 0; id < window_.ControlCount(); ++id) {
    HWND child = children_[static_cast<std::size_t>(id)];
    if (child == nullptr) continue;
    const ui::Font& font = DesignOf(id).font;
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font(font, font.bold)), TRUE);
    PlaceChild(id);
  }
  for (auto& [key, font] : old) ::DeleteObject(font);
  if (theme_ != nullptr) ::CloseThemeData(static_cast<HTHEME>(theme_));
  theme_ = nullptr;  // the theme's metrics are those of the DPI it was opened at
  LoadIcons();
  RECT outer = OuterRect();
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = false;
  RecordPlace();
  UpdateTools();
  Invalidate();
}

// --- the model's changes ----------------------------------------------------------------------

void NativeWindow::WindowChanged() {
  if (window_.Caption() != caption_) {
    caption_ = window_.Caption();
    ::SetWindowTextW(hwnd_, Widen(caption_).c_str());
  }
  const Twips now[4] = {window_.Left(), window_.Top(), window_.Width(), window_.Height()};
  if (!std::equal(std::begin(now), std::end(now), std::begin(known_))) {
    ApplyPlace();
    UpdateTools();
  }
}

void NativeWindow::ControlChanged(int id, Property what) {
  if (id < 0 || id >= window_.ControlCount()) return;
  const ControlState& state = State(id);
  HWND child = children_[static_cast<std::size_t>(id)];
  switch (what) {
    case Property::Place:
    case Property::Visible:
      // A frame takes its contents along.
      if (child != nullptr || DesignOf(id).kind == Kind::Frame) {
        for (int other = 0; other < window_.ControlCount(); ++other) {
          HWND native = children_[static_cast<std::size_t>(other)];
          if (native == nullptr) continue;
          PlaceChild(other);
          ::ShowWindow(native, Showing(other) ? SW_SHOWNA : SW_HIDE);
        }
      }
      Invalidate();
      UpdateTools();
      break;
    case Property::Caption:
      if (child != nullptr) {
        ::SetWindowTextW(child, Widen(state.caption).c_str());
      } else {
        Invalidate();
        if (DesignOf(id).autoSize) UpdateTools();
      }
      break;
    case Property::Tooltip:
      UpdateTools();
      break;
    case Property::Bold:
      Invalidate();
      if (DesignOf(id).autoSize) UpdateTools();
      break;
    case Property::ForeColor:
    case Property::Picture:
      if (child != nullptr) {
        ::InvalidateRect(child, nullptr, TRUE);
      } else {
        Invalidate();
      }
      break;
    case Property::Items:
      FillList(id);
      break;
    case Property::ListIndex:
      if (child != nullptr)
        ::SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(state.listIndex), 0);
      break;
    case Property::Value:
      if (child != nullptr) {
        ::SendMessageW(child, BM_SETCHECK, state.value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
      }
      break;
    case Property::Focus:
      if (child == nullptr) break;
      if (::GetActiveWindow() == hwnd_) {
        ::SetFocus(child);
      } else {
        savedFocus_ = child;  // focusing a control of an inactive window would activate it
      }
      break;
    case Property::TimerEnabled:
      if (ticking_[static_cast<std::size_t>(id)]) break;  // the end of the tick decides
      if (state.timerEnabled) {
        Arm(id);
      } else {
        ::KillTimer(hwnd_, kTimerBase + static_cast<UINT_PTR>(id));
      }
      break;
  }
}

void NativeWindow::Show() {
  if (window_.Design().startPosition == StartPosition::CenterScreen && !centred_) {
    Centre();
    centred_ = true;
  }
  ::ShowWindow(hwnd_, SW_SHOW);
  ::SetForegroundWindow(hwnd_);
}

// --- layout ----------------------------------------------------------------------------------

bool NativeWindow::IsNative(int id) const {
  Kind kind = DesignOf(id).kind;
  return kind == Kind::ComboBox || kind == Kind::CheckBox || kind == Kind::OptionButton ||
         kind == Kind::PushButton;
}

bool NativeWindow::Showing(int id) const {
  int depth = 0;
  for (int k = id; k >= 0 && k < window_.ControlCount() && depth <= window_.ControlCount();
       k = DesignOf(k).container, ++depth) {
    if (!State(k).visible) return false;
  }
  return true;
}

RECT NativeWindow::Place(int id) const {
  const ControlState& state = State(id);
  Twips left = state.left;
  Twips top = state.top;
  int depth = 0;
  for (int k = DesignOf(id).container;
       k >= 0 && k < window_.ControlCount() && depth < window_.ControlCount();
       k = DesignOf(k).container, ++depth) {
    left += State(k).left;
    top += State(k).top;
  }
  return RECT{TwipsToPixels(left, dpi_), TwipsToPixels(top, dpi_),
              TwipsToPixels(left + state.width, dpi_), TwipsToPixels(top + state.height, dpi_)};
}

RECT NativeWindow::Clip(int id) const {
  RECT clip;
  ::GetClientRect(hwnd_, &clip);
  int depth = 0;
  for (int k = DesignOf(id).container;
       k >= 0 && k < window_.ControlCount() && depth < window_.ControlCount();
       k = DesignOf(k).container, ++depth) {
    clip = Intersect(clip, Place(k));
  }
  return clip;
}

RECT NativeWindow::Box(int id) {
  RECT place = Place(id);
  const ControlDesign& design = DesignOf(id);
  if (design.kind != Kind::Label || !design.autoSize) return place;
  HDC dc = buffer_.Dc();
  if (dc == nullptr) return place;
  std::wstring text = Widen(State(id).caption);
  int saved = ::SaveDC(dc);
  ::SelectObject(dc, Font(design.font, State(id).bold));
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::RestoreDC(dc, saved);
  // The box keeps its left edge, or its centre when the text is centred.
  int width = measured.right - measured.left;
  int left =
      design.align == TextAlign::Center ? (place.left + place.right - width) / 2 : place.left;
  return RECT{left, place.top, left + width, place.top + (measured.bottom - measured.top)};
}

int NativeWindow::HitTest(POINT point) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  return HitLayer(-1, point, client);
}

// The rows are in drawing order from the top, and a frame's contents lie above the frame.
int NativeWindow::HitLayer(int container, POINT point, const RECT& clip) {
  for (int id = 0; id < window_.ControlCount(); ++id) {
    const ControlDesign& design = DesignOf(id);
    if (design.container != container || !IsWindowless(design.kind) || !State(id).visible) {
      continue;
    }
    RECT box = Intersect(Box(id), clip);
    if (!::PtInRect(&box, point)) continue;
    if (design.kind == Kind::Frame) {
      int inner = HitLayer(id, point, box);
      return inner >= 0 ? inner : id;
    }
    return id;
  }
  return -1;
}

RECT NativeWindow::OuterRect() const {
  RECT rect{0, 0, TwipsToPixels(window_.Width(), dpi_), TwipsToPixels(window_.Height(), dpi_)};
  if (window_.Design().border == Border::FixedDialog) {
    AdjustForFrame(rect, style_, exStyle_, dpi_);
  }
  ::OffsetRect(&rect, TwipsToPixels(window_.Left(), dpi_) - rect.left,
               TwipsToPixels(window_.Top(), dpi_) - rect.top);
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
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  ::GetMonitorInfoW(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& screen = monitor.rcMonitor;
  RECT outer = OuterRect();
  int width = outer.right - outer.left;
  int height = outer.bottom - outer.top;
  bool applying = applying_;
  applying_ = true;
  ::SetWindowPos(hwnd_, nullptr, screen.left + (screen.right - screen.left - width) / 2,
                 screen.top + (screen.bottom - screen.top - height) / 2, width, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  applying_ = applying;
  RecordPlace();
}

// The model keeps its own twips wherever they still give the pixels the window has, so a value
// set by code reads back unchanged.
void NativeWindow::RecordPlace() {
  RECT outer;
  RECT client;
  ::GetWindowRect(hwnd_, &outer);
  ::GetClientRect(hwnd_, &client);
  auto keep = [this](Twips twips, LONG pixels) {
    return TwipsToPixels(twips, dpi_) == pixels ? twips : PixelsToTwips(pixels, dpi_);
  };
  known_[0] = keep(window_.Left(), outer.left);
  known_[1] = keep(window_.Top(), outer.top);
  known_[2] = keep(window_.Width(), client.right);
  known_[3] = keep(window_.Height(), client.bottom);
  window_.NativeMoved(known_[0], known_[1], known_[2], known_[3]);
}

void NativeWindow::RestoreFocus() {
  HWND target = savedFocus_;
  if (target == nullptr || !::IsWindow(target) || !::IsChild(hwnd_, target) ||
      !::IsWindowVisible(target)) {
    target = ::GetNextDlgTabItem(hwnd_, nullptr, FALSE);
  }
  ::SetFocus(target != nullptr ? target : hwnd_);
}

// --- drawing ---------------------------------------------------------------------------------

bool NativeWindow::Render() {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  if (!buffer_.Reserve(client.right, client.bottom)) return false;
  ::FillRect(buffer_.Dc(), &client, Brush(window_.Design().back));
  PaintLayer(-1, client);
  return true;
}

// Bottom row first, so that an earlier row covers a later one; a frame's contents lie above it.
void NativeWindow::PaintLayer(int container, const RECT& clip) {
  for (int id = window_.ControlCount() - 1; id >= 0; --id) {
    const ControlDesign& design = DesignOf(id);
    if (design.container != container || !State(id).visible) continue;
    switch (design.kind) {
      case Kind::Frame:
        PaintFrame(id, clip);
        PaintLayer(id, Intersect(clip, Place(id)));
        break;
      case Kind::Label:
        PaintLabel(id, clip);
        break;
      case Kind::Image:
        PaintImage(id, clip);
        break;
      default:
        break;
    }
  }
}

void NativeWindow::PaintFrame(int id, const RECT& clip) {
  const ControlDesign& design = DesignOf(id);
  RECT place = Place(id);
  RECT area = Intersect(place, clip);
  if (::IsRectEmpty(&area)) return;
  HDC dc = buffer_.Dc();
  ::FillRect(dc, &area, Brush(design.back));
  if (!bordered_[static_cast<std::size_t>(id)]) return;
  // A group box without caption: its line runs where a caption's middle would be.
  int saved = ::SaveDC(dc);
  ::SelectObject(dc, Font(design.font, design.font.bold));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  RECT border = place;
  border.top += metrics.tmHeight / 2 - 1;
  ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  if (theme_ == nullptr) theme_ = ::OpenThemeData(hwnd_, L"BUTTON");
  if (theme_ != nullptr) {
    ::DrawThemeBackground(static_cast<HTHEME>(theme_), dc, BP_GROUPBOX, GBS_NORMAL, &border,
                          nullptr);
  } else {
    ::DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
  }
  ::RestoreDC(dc, saved);
}

void NativeWindow::PaintLabel(int id, const RECT& clip) {
  const ControlDesign& design = DesignOf(id);
  const ControlState& state = State(id);
  RECT box = Box(id);
  RECT area = Intersect(box, clip);
  if (::IsRectEmpty(&area)) return;
  HDC dc = buffer_.Dc();
  int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  if (!design.transparent) ::FillRect(dc, &box, Brush(design.back));
  ::SelectObject(dc, Font(design.font, state.bold));
  ::SetTextColor(dc, ToColorRef(state.fore));
  ::SetBkMode(dc, TRANSPARENT);
  UINT format = DT_NOPREFIX | (design.align == TextAlign::Center ? DT_CENTER : DT_LEFT) |
                (design.autoSize ? DT_SINGLELINE : DT_WORDBREAK);
  std::wstring text = Widen(state.caption);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
  ::RestoreDC(dc, saved);
}

void NativeWindow::PaintImage(int id, const RECT& clip) {
  const ControlState& state = State(id);
  if (!state.picture || state.picture.Data()->sizes.empty()) return;
  const resources::PictureData& picture = *state.picture.Data();
  RECT place = Place(id);
  int width = place.right - place.left;
  int height = place.bottom - place.top;
  if (DesignOf(id).stretch) {
    const resources::Bitmap* bitmap = BestSize(picture, width, height);
    if (bitmap != nullptr) buffer_.DrawBitmap(*bitmap, place, clip);
    return;
  }
  // The natural size, grown by a whole factor at high DPI, centred on the control's place.
  const resources::Bitmap& bitmap = picture.sizes.front();
  int scale = PictureScale(dpi_);
  int pictureWidth = bitmap.width * scale;
  int pictureHeight = bitmap.height * scale;
  RECT dest;
  dest.left = place.left + (width - pictureWidth) / 2;
  dest.top = place.top + (height - pictureHeight) / 2;
  dest.right = dest.left + pictureWidth;
  dest.bottom = dest.top + pictureHeight;
  buffer_.DrawBitmap(bitmap, dest, clip);
}

void NativeWindow::Invalidate() {
  ::InvalidateRect(hwnd_, nullptr, FALSE);
}

HFONT NativeWindow::Font(const ui::Font& font, bool bold) {
  FontKey key{std::string(font.face), font.points, bold};
  auto found = fonts_.find(key);
  if (found != fonts_.end()) return found->second;
  LOGFONTW logical{};
  logical.lfHeight = FontHeight(font.points, dpi_);
  logical.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  logical.lfCharSet = DEFAULT_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = DEFAULT_QUALITY;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  std::wstring face = Widen(font.face);
  face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), logical.lfFaceName);
  HFONT handle = ::CreateFontIndirectW(&logical);
  if (handle == nullptr) return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  fonts_.emplace(std::move(key), handle);
  return handle;
}

HBRUSH NativeWindow::Brush(Rgb colour) {
  auto found = brushes_.find(colour.value);
  if (found != brushes_.end()) return found->second;
  HBRUSH brush = ::CreateSolidBrush(ToColorRef(colour));
  if (brush == nullptr) return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  brushes_.emplace(colour.value, brush);
  return brush;
}

Rgb NativeWindow::GroundOf(int id) const {
  int container = DesignOf(id).container;
  if (container >= 0 && container < window_.ControlCount()) return DesignOf(container).back;
  return window_.Design().back;
}

// --- common controls, tooltips, icons ----------------------------------------------------------

// Created in tab order, which is the order the dialog manager moves the focus in; frames are
// drawn by the window itself, so no control hides another.
void NativeWindow::CreateChildren() {
  std::vector<int> order;
  for (int id = 0; id < window_.ControlCount(); ++id) {
    if (IsNative(id)) order.push_back(id);
  }
  std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
    int ta = DesignOf(a).tabIndex < 0 ? INT_MAX : DesignOf(a).tabIndex;
    int tb = DesignOf(b).tabIndex < 0 ? INT_MAX : DesignOf(b).tabIndex;
    return ta < tb;
  });
  std::string_view optionArray;  // the option-button array the previous control belongs to
  for (int id : order) {
    const ControlDesign& design = DesignOf(id);
    const ControlState& state = State(id);
    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (design.tabIndex >= 0) style |= WS_TABSTOP;
    if (Showing(id)) style |= WS_VISIBLE;
    const wchar_t* windowClass = WC_BUTTONW;
    switch (design.kind) {
      case Kind::ComboBox:
        windowClass = WC_COMBOBOXW;
        style |= CBS_DROPDOWNLIST | WS_VSCROLL;
        break;
      case Kind::CheckBox:
        style |= BS_AUTOCHECKBOX | BS_NOTIFY;
        break;
      case Kind::OptionButton:
        style |= BS_AUTORADIOBUTTON | BS_NOTIFY;
        break;
      default:
        style |= BS_PUSHBUTTON | BS_NOTIFY;
        break;
    }
    // Each option-button array is one group for the arrow keys; every other control starts its
    // own.
    bool sameArray = design.kind == Kind::OptionButton && design.name == optionArray;
    if (!sameArray) style |= WS_GROUP;
    optionArray = design.kind == Kind::OptionButton ? design.name : std::string_view{};

    std::wstring caption = design.kind == Kind::ComboBox ? std::wstring() : Widen(state.caption);
    HWND child = ::CreateWindowExW(0, windowClass, caption.c_str(), style, 0, 0, 0, 0, hwnd_,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(kChildBase + id)),
                                   backend_.Instance(), nullptr);
    if (child == nullptr) continue;
    children_[static_cast<std::size_t>(id)] = child;
    dialogKeys_ = true;
    ::SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(Font(design.font, design.font.bold)),
                   FALSE);
    if (design.kind == Kind::ComboBox) {
      ::SendMessageW(child, CB_SETMINVISIBLE, kListRows, 0);
      FillList(id);
    } else if (design.kind != Kind::PushButton) {
      ::SendMessageW(child, BM_SETCHECK, state.value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    PlaceChild(id);
  }
}

void NativeWindow::PlaceChild(int id) {
  HWND child = children_[static_cast<std::size_t>(id)];
  if (child == nullptr) return;
  RECT place = Place(id);
  int height = place.bottom - place.top;
  if (DesignOf(id).kind == Kind::ComboBox) {
    // A combo box's own height is its font's; the window's height also holds the dropped list.
    int row = static_cast<int>(::SendMessageW(child, CB_GETITEMHEIGHT, 0, 0));
    height += std::max(row, 1) * kListRows + 2;
  }
  ::SetWindowPos(child, nullptr, place.left, place.top, place.right - place.left, height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// The model clears the list or adds one item at a time; the control follows by appending what it
// lacks, or starts over when it holds something else.
void NativeWindow::FillList(int id) {
  HWND child = children_[static_cast<std::size_t>(id)];
  if (child == nullptr) return;
  const ControlState& state = State(id);
  auto count = static_cast<std::size_t>(::SendMessageW(child, CB_GETCOUNT, 0, 0));
  if (count > state.items.size()) {
    ::SendMessageW(child, CB_RESETCONTENT, 0, 0);
    count = 0;
  }
  for (std::size_t i = count; i < state.items.size(); ++i) {
    std::wstring item = Widen(state.items[i]);
    ::SendMessageW(child, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  ::SendMessageW(child, CB_SETCURSEL, static_cast<WPARAM>(state.listIndex), 0);
}

// Tools are added in hit-test order, and the tooltip control takes the first tool under the mouse,
// so a control's tip shows where the control is on top.
void NativeWindow::CollectTools(int container, std::vector<Tool>& tools) {
  for (int id = 0; id < window_.ControlCount(); ++id) {
    const ControlDesign& design = DesignOf(id);
    const ControlState& state = State(id);
    if (design.container != container || !state.visible || design.kind == Kind::Timer) continue;
    if (design.kind == Kind::Frame) CollectTools(id, tools);
    if (state.tooltip.empty()) continue;
    HWND child = children_[static_cast<std::size_t>(id)];
    if (child != nullptr) {
      tools.push_back(Tool{reinterpret_cast<UINT_PTR>(child), true, RECT{}, Widen(state.tooltip)});
    } else {
      RECT rect = Intersect(Box(id), Clip(id));
      if (!::IsRectEmpty(&rect)) {
        tools.push_back(Tool{static_cast<UINT_PTR>(id), false, rect, Widen(state.tooltip)});
      }
    }
  }
}

void NativeWindow::UpdateTools() {
  if (tooltip_ == nullptr) return;
  std::vector<Tool> wanted;
  CollectTools(-1, wanted);
  if (wanted == tools_) return;
  for (const Tool& tool : tools_) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = hwnd_;
    info.uId = tool.id;
    info.uFlags = tool.isWindow ? TTF_IDISHWND : 0;
    ::SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  for (Tool& tool : wanted) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_SUBCLASS | (tool.isWindow ? TTF_IDISHWND : 0);
    info.hwnd = hwnd_;
    info.uId = tool.id;
    info.rect = tool.rect;
    info.hinst = backend_.Instance();
    info.lpszText = tool.text.data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  tools_ = std::move(wanted);
}

void NativeWindow::LoadIcons() {
  const Picture icon = window_.Design().icon;
  if (!icon) return;
  auto load = [&](int size) {
    auto* handle =
        static_cast<HICON>(::LoadImageW(backend_.Instance(), MAKEINTRESOURCEW(kIconResource),
                                        IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
    return handle != nullptr ? handle : MakeIcon(*icon.Data(), size);
  };
  HICON big = load(SystemMetric(SM_CXICON, dpi_));
  HICON little = load(SystemMetric(SM_CXSMICON, dpi_));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
  ::SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(little));
  if (bigIcon_ != nullptr) ::DestroyIcon(bigIcon_);
  if (smallIcon_ != nullptr) ::DestroyIcon(smallIcon_);
  bigIcon_ = big;
  smallIcon_ = little;
}

}  // namespace ui::win32
