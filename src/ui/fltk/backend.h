// The FLTK backend: the window services on an X11 desktop through FLTK 1.3, the event loops, and
// the two hooks through which events pass before FLTK handles them: X events (mapping, focus,
// placement by the window manager) and FLTK events (the key preview, input to windows that a
// modal window blocks).
#pragma once

#include <FL/Fl_Window.H>

#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/linux/hand_over.h"
#include "ui/linux/opener.h"
#include "ui/pixels.h"

union _XEvent;
using XEvent = _XEvent;

namespace ui::fltk {

class NativeWindow;

class Backend final : public ui::Backend {
 public:
  // FLTK's display must be open.
  Backend();
  ~Backend() override;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::unique_ptr<Peer> CreatePeer(Window& window) override;
  void RunModal(Window& window) override;
  Area Screen() override;
  void ShowMessage(std::string_view prompt, std::string_view title) override;
  void OpenTarget(std::string_view target) override;
  void SetStacking(Window& window, Stacking stacking) override;
  [[noreturn]] void End() override;
  LocalMoment Now() override;
  bool HandOver(std::string_view key) override;

  // The main loop: runs while any window is shown.
  void Run();

  int Dpi() const { return dpi_; }
  void Add(NativeWindow* window);
  void Remove(NativeWindow* window);
  // One of the program's windows has the keyboard focus.
  bool HoldsFocus() const;
  // The native windows whose models live, in creation order.
  const std::vector<NativeWindow*>& Windows() const { return windows_; }

  // True once an internal error is being reported: no timer ticks any more.
  static bool Failing();

  // The X server's time now; the time of the event being handled when it cannot be read.
  unsigned long ServerTime() const;
  // The program's native window of X window `xid`; nullptr for another's.
  NativeWindow* FindX(unsigned long xid) const;

 private:
  NativeWindow* NativeOf(const Window& window) const;
  NativeWindow* FindFl(const Fl_Window* window) const;
  static int OnXEvent(void* event, void* data);
  static int OnDispatch(int event, Fl_Window* window);
  static int OnFltkEvent(int event);
  static void OnReap(void* data);
  static void OnScreenChange(void* data);
  void OnRootEvent(const XEvent& event);
  // Keeps EVENT for later when it is input that came after the innermost modal run's window
  // closed.
  bool HoldsBack(const XEvent& event);
  void ScreenChanged();

  int dpi_;
  Box screen_;  // the primary monitor in pixels, as last announced
  std::vector<NativeWindow*> windows_;
  linux::Opener opener_;
  std::unique_ptr<linux::hand_over::Run> run_;  // the key this run holds
  std::vector<Window*> runs_;                   // the modal runs, the innermost last
  std::vector<XEvent> held_;                    // input held back until the run returns
};

// The primary monitor's place on the desktop, in pixels, as the X server tells it now.
Box PrimaryScreen();

}  // namespace ui::fltk
