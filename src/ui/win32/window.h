// The native window of one ui::Window: a top-level Win32 window that shows the model's state
// through its windowless scene, its common controls and its tooltips, and reports what the user
// does back to the model. Its message procedure dispatches each message to a short handler.
#pragma once

#include <memory>
#include <string>

#include "ui/backend.h"
#include "ui/win32/accessibility.h"
#include "ui/win32/controls.h"
#include "ui/win32/gdi.h"
#include "ui/win32/scene.h"
#include "ui/win32/system_headers.h"
#include "ui/win32/tooltips.h"

namespace ui::win32 {

class Backend;

class NativeWindow {
 public:
  // The native window of `window`. It is made, hidden, from the model's state when it is first
  // needed: shown, or a timer to run. Until then the model alone holds the state, and nothing
  // of the system's is spent on a window that may never be shown.
  NativeWindow(Backend& backend, ui::Window& window);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // --- The model's side (through the peer).
  void WindowChanged();
  void ControlChanged(int id, Property what);
  void Show();
  void Hide();
  void TakeKeyboard();
  void GiveFocusBack();

  // Makes the native window if it is not made yet; throws ui::ProgramError when the system
  // refuses.
  void Realize();
  HWND Hwnd() const { return hwnd_; }
  ui::Window& Model() const { return window_; }
  bool Closed() const { return closed_; }
  // The screen changed: the window places itself on it, as on WM_DISPLAYCHANGE.
  void DisplayChanged();
  bool DialogKeys() const { return controls_->Any(); }
  Tooltips& Tips() { return *tooltips_; }

  // The window class of every window of the program, registered once.
  static void RegisterWindowClass(HINSTANCE instance);
  static const wchar_t* ClassName();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnPaint();
  void OnButtonUp(POINT point);
  LRESULT OnControlColour(HDC dc, HWND child);
  bool OnActivate(WPARAM wParam);  // false: the default handling applies
  void OnPositionChanged(const WINDOWPOS& position);
  void OnDisplayChange();
  void KeepOnScreen();
  void OnDpiChanged(int dpi, const RECT& suggested);

  RECT OuterRect() const;  // the window rectangle from the model's place
  void ApplyPlace();
  void Centre();
  void RecordPlace();
  void RestoreFocus();
  void LoadIcons();
  void Invalidate();
  void InvalidateControl(int id);
  // The focus mark around control `id`, drawn while the window has the keyboard focus.
  RECT MarkRect(int id) const;
  void InvalidateMark();
  void ArmTimers();

  Backend& backend_;
  ui::Window& window_;
  HWND hwnd_ = nullptr;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  bool realized_ = false;
  bool centred_ = false;
  bool closed_ = false;
  bool applying_ = true;  // the backend itself is placing the window (also while it is created)
  int pressed_ = -1;      // the control the left button went down on
  HWND savedFocus_ = nullptr;
  HWND before_ = nullptr;  // another program's window that was in front before TakeKeyboard
  std::string caption_;
  Twips known_[4] = {0, 0, 0, 0};  // the model's place as last applied or recorded
  std::unique_ptr<GdiCache> gdi_;
  std::unique_ptr<Scene> scene_;
  std::unique_ptr<NativeControls> controls_;
  std::unique_ptr<Tooltips> tooltips_;
  std::unique_ptr<Accessibility> accessible_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool iconsSet_ = false;  // at the first paint, then at each change of DPI
};

// The model's handle on a native window, which lives and goes with it.
class WindowPeer final : public ui::Peer {
 public:
  WindowPeer(Backend& backend, ui::Window& window) : native_(backend, window) {}

  void WindowChanged() override { native_.WindowChanged(); }
  void ControlChanged(int id, Property what) override { native_.ControlChanged(id, what); }
  void Show() override { native_.Show(); }
  void Hide() override { native_.Hide(); }
  void TakeKeyboard() override { native_.TakeKeyboard(); }
  void GiveFocusBack() override { native_.GiveFocusBack(); }
  std::intptr_t Handle() const override { return reinterpret_cast<std::intptr_t>(native_.Hwnd()); }

  NativeWindow& Native() { return native_; }

 private:
  NativeWindow native_;
};

}  // namespace ui::win32
