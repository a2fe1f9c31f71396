// The native window of one ui::Window: a top-level Win32 window whose labels, images and frames
// are windowless (the window paints them into a back buffer in drawing order and hit-tests them),
// while drop-down lists, check boxes, option buttons and push buttons are common controls.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ui/ui.h"
#include "ui/win32/api.h"
#include "ui/win32/paint.h"

namespace ui::win32 {

class Backend;

class NativeWindow final : public ui::Peer {
 public:
  // Creates the window hidden from the state of `window`; throws std::runtime_error when the
  // system refuses.
  NativeWindow(Backend& backend, ui::Window& window);
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  void WindowChanged() override;
  void ControlChanged(int id, Property what) override;
  void Show() override;
  std::intptr_t Handle() const override { return reinterpret_cast<std::intptr_t>(hwnd_); }

  HWND Hwnd() const { return hwnd_; }
  ui::Window& Model() const { return window_; }
  // The window has common controls, so Tab, the arrows and access keys go through the dialog
  // manager.
  bool DialogKeys() const { return dialogKeys_; }
  // False once the window is destroyed: whoever called into the model checks it before touching
  // the window again.
  std::shared_ptr<const bool> Alive() const { return alive_; }

  // The window class of every window of the program, registered once.
  static void RegisterClass(HINSTANCE instance);
  static const wchar_t* ClassName();

 private:
  using FontKey = std::tuple<std::string, double, bool>;
  struct Tool {
    UINT_PTR id;
    bool isWindow;
    RECT rect;
    std::wstring text;
    friend bool operator==(const Tool& a, const Tool& b) {
      return a.id == b.id && a.isWindow == b.isWindow && ::EqualRect(&a.rect, &b.rect) &&
             a.text == b.text;
    }
  };

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int code);
  void OnTimer(int id);
  void OnDpiChanged(int dpi, const RECT& suggested);

  // Layout, in client pixels at the window's DPI.
  const ControlState& State(int id) const { return window_.Control(id); }
  const ControlDesign& DesignOf(int id) const { return *window_.Control(id).design; }
  bool IsNative(int id) const;
  bool Showing(int id) const;  // visible, and so is every frame it lies in
  RECT Place(int id) const;    // the design place
  RECT Clip(int id) const;     // what its containers leave of the client area
  RECT Box(int id);            // where it shows: an auto-size label's box fits its text
  int HitTest(POINT point);
  int HitLayer(int container, POINT point, const RECT& clip);
  RECT OuterRect() const;  // the window rectangle from the model's place

  // Drawing.
  bool Render();  // false when there is no memory for the buffer
  void PaintLayer(int container, const RECT& clip);
  void PaintFrame(int id, const RECT& clip);
  void PaintLabel(int id, const RECT& clip);
  void PaintImage(int id, const RECT& clip);
  void Invalidate();
  HFONT Font(const ui::Font& font, bool bold);
  HBRUSH Brush(Rgb colour);
  Rgb GroundOf(int id) const;  // the colour behind a control: its frame's or the window's

  // Native controls, tooltips, icons, placement.
  void CreateChildren();
  void PlaceChild(int id);
  void FillList(int id);
  void Arm(int timerId);
  void UpdateTools();
  void CollectTools(int container, std::vector<Tool>& tools);
  void LoadIcons();
  void ApplyPlace();
  void Centre();
  void RecordPlace();
  void RestoreFocus();

  Backend& backend_;
  ui::Window& window_;
  HWND hwnd_ = nullptr;
  HWND tooltip_ = nullptr;
  DWORD style_ = 0;
  DWORD exStyle_ = 0;
  int dpi_ = 96;
  bool dialogKeys_ = false;
  bool centred_ = false;
  bool applying_ = true;  // the backend itself is placing the window (also while it is created)
  int pressed_ = -1;      // the control the left button went down on
  HWND savedFocus_ = nullptr;
  std::string caption_;
  Twips known_[4] = {0, 0, 0, 0};  // the model's place as last applied or recorded
  std::vector<HWND> children_;     // by control id; nullptr for windowless controls
  std::vector<bool> ticking_;      // by control id: a tick of this timer runs
  std::vector<bool> bordered_;     // by control id: a frame holding common controls is a group box
  std::vector<Tool> tools_;
  std::map<FontKey, HFONT> fonts_;
  std::map<std::uint32_t, HBRUSH> brushes_;
  BackBuffer buffer_;
  HICON bigIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  void* theme_ = nullptr;  // the button theme for group boxes; nullptr without visual styles
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace ui::win32
