// The native window of one model window: an FLTK double-buffered window (no flicker) that draws
// the windowless scene, holds the toolkit's controls, runs the window's timers, places itself in
// pixels at the screen's DPI and reports what the user does to the model.
#pragma once

#include <FL/Fl_Double_Window.H>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/fltk/controls.h"
#include "ui/fltk/fonts.h"
#include "ui/fltk/pictures.h"
#include "ui/fltk/scene.h"
#include "ui/fltk/tooltips.h"
#include "ui/linux/ewmh.h"

namespace ui::fltk {

class Backend;

class NativeWindow final : public Fl_Double_Window {
 public:
  NativeWindow(Backend& backend, ui::Window& model);
  ~NativeWindow() override;
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  // The model's window; nullptr once the model has freed it.
  ui::Window* Model() const { return model_; }
  // The X window; 0 before the first showing.
  unsigned long Xid() const;
  int Dpi() const { return dpi_; }
  // Where the scene draws control `id` in the client area (an auto-size label: its text's box).
  Box ControlBox(int id) const { return scene_.Bounds(id); }
  // The windowless control under a point of the client area, as for a click; -1 for none.
  int HitTest(int x, int y) const { return scene_.HitTest(x, y, w(), h()); }
  // The toolkit's widget of control `id`; nullptr for a windowless control.
  Fl_Widget* Widget(int id) const { return controls_->Widget(id); }

  // --- The model's side (through the peer).
  void WindowChanged();
  void ControlChanged(int id, Property what);
  // Shows the window, modal or not, and asks for it to be activated.
  void ShowWindow(bool modal);
  // The window closed: it disappears with its timers, and takes no more input.
  void HideWindow();
  // The model frees its peer: nothing is reported any more, and the widget is deleted once the
  // toolkit's current event is over.
  void Detach();
  void SetAbove(bool above);
  // A later start handed over: the window comes forward with the X focus (Peer::TakeKeyboard).
  void TakeKeyboard();
  // Escape: the focus goes back to the window that had it before TakeKeyboard.
  void GiveFocusBack();

  // --- The backend's hooks, before FLTK handles an event.
  // The window sees a key before its focused control; true when the key must go no further
  // (the window closed over it).
  bool PreviewKey();
  // No modal window stands above this one.
  bool TakesInput() const;
  void OnMapped(bool mapped);
  void OnFocus(bool focused);
  bool Focused() const { return focused_; }
  // The window manager changed the window's WM_STATE, _NET_WM_STATE or workspace: a window the
  // program shows that it minimised is shown again, as the program's windows have no minimised
  // state, a fixed dialog that it maximised or made full screen goes back to its size and place,
  // and the sticker that it took off the other workspaces or out of "above" (as some do when one
  // of its dialogs comes or goes) is asked for them again.
  void OnWmState();
  // Another window came to cover the window (or part of it): a bar that no window manager
  // stacks is raised again while it is to stay above the others.
  void OnObscured();
  // The X server or the window manager placed the window: the next resize() is theirs.
  void OnSystemPlacement() { systemPlacement_ = true; }
  // A window manager started or replaced another: it is told the window's states and place anew.
  void OnWindowManagerChanged();
  // Puts the window where the model holds it (also when the numbers stayed the same, as after a
  // change of the screen): the outer frame's top-left at the model's left and top.
  void ApplyPlace();
  // The screen changed: a window that it leaves partly outside the desktop comes back whole onto
  // the primary monitor `screen`, as near to where it was as it fits; the model records its new
  // place. The sticker places itself.
  void KeepOnScreen(const Box& screen);

  int handle(int event) override;
  void draw() override;
  void hide() override;
  void resize(int x, int y, int w, int h) override;

 private:
  struct TimerSlot {
    NativeWindow* owner;
    int id;
    double seconds;
  };
  static void OnTimer(void* data);
  static void OnCloseButton(Fl_Widget* widget, void* data);
  static void OnUndoMove(void* data);
  static void OnUndoChecked(void* data);
  static void OnFocusSettled(void* data);
  static void OnRestate(void* data);
  static void OnRaise(void* data);
  static void OnRecentre(void* data);

  void Arm(int id);
  void Disarm(int id);
  void Centre();
  void RecordPlace();
  void UndoMove(int x, int y);
  void KeepSystemPlace();
  // Asks again, a moment later, for the workspaces and the stacking that the window manager
  // took away.
  void KeepStates();
  // No window manager stacks the window: one that lets a dock be, or none at all
  // (override-redirect). The program stacks it itself, above or below the others.
  bool Unmanaged();
  void NameUnmanaged();
  void Remake();
  void StackItself();
  void MouseAt(int x, int y);
  void Damage(int id);
  // The keyboard's focus mark around control `id`: where it goes, drawing it, and drawing its
  // area again.
  Box MarkBox(int id) const;
  void DrawMark(const Box* within) const;
  void DamageMark(int id);
  linux::ewmh::States States();

  Backend& backend_;
  ui::Window* model_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  int dpi_;
  Scene scene_;
  TextCanvas text_;  // goes before the X window does
  Tooltips tooltips_;
  std::unique_ptr<Controls> controls_;
  std::map<int, std::unique_ptr<TimerSlot>> timers_;  // by control id
  std::map<int, Box> drawnAreas_;                     // auto-size labels as last drawn
  Box pending_;  // what the window's own damage (kOwnDamage) holds while FLTK holds no region
  std::string title_;
  Twips known_[4] = {};  // the model's place as last applied or recorded
  int wantX_ = 0, wantY_ = 0;
  int systemX_ = 0, systemY_ = 0;  // where the window manager last put the window
  int unanswered_ = 0;             // moves back in a row that it left unanswered
  int restated_ = 0;               // states asked for again in a row, that it took away again
  int placedX_ = 0, placedY_ = 0;  // where the window manager first showed the window
  int raised_ = 0;                 // raises in a row over windows that came to cover it
  double raisedAt_ = 0;            // when the last one went, in seconds of the steady clock
  int pressed_ = -1;
  unsigned long before_ = 0;       // the active window before TakeKeyboard (another program's)
  unsigned long beforeFocus_ = 0;  // and the X focus then
  bool centred_ = false;
  bool recentre_ = false;  // centred before its first showing: looked at once it is mapped
  bool mapped_ = false;
  bool focused_ = false;
  bool above_ = false;
  bool activate_ = false;
  bool systemPlacement_ = false;
};

// The model's handle on a native window. Freed by the model together with its window.
class WindowPeer final : public ui::Peer {
 public:
  explicit WindowPeer(NativeWindow* native) : native_(native) {}
  ~WindowPeer() override { native_->Detach(); }
  WindowPeer(const WindowPeer&) = delete;
  WindowPeer& operator=(const WindowPeer&) = delete;

  void WindowChanged() override { native_->WindowChanged(); }
  void ControlChanged(int id, Property what) override { native_->ControlChanged(id, what); }
  void Show() override { native_->ShowWindow(false); }
  void Hide() override { native_->HideWindow(); }
  std::intptr_t Handle() const override { return static_cast<std::intptr_t>(native_->Xid()); }
  void TakeKeyboard() override { native_->TakeKeyboard(); }
  void GiveFocusBack() override { native_->GiveFocusBack(); }

  NativeWindow& Native() const { return *native_; }

 private:
  NativeWindow* native_;
};

}  // namespace ui::fltk
