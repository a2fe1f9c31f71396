// The backend's services, its loops and its hooks into FLTK's event handling.
#include "ui/fltk/backend.h"

#include <FL/Fl.H>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "ui/fltk/message_box.h"
#include "ui/fltk/tooltips.h"
#include "ui/fltk/window.h"
#include "ui/linux/dpi.h"
#include "ui/linux/ewmh.h"
#include "ui/linux/local_time.h"
#include "ui/linux/monitors.h"
#include "ui/pixels.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace ui::fltk {
namespace {

Backend* gBackend = nullptr;
bool gFailing = false;

// Focus changes that mean a window became or stopped being the active one: not those of grabs
// (an open menu) or of the pointer, and not the focus moving within the window.
bool ActivationChange(const XFocusChangeEvent& event) {
  return (event.mode == NotifyNormal || event.mode == NotifyWhileGrabbed) &&
         event.detail != NotifyPointer && event.detail != NotifyInferior;
}

}  // namespace

Backend::Backend() : dpi_(linux::ScreenDpi(fl_display)) {
  gBackend = this;
  // The dialogs' face, for every control that does not set its own colour.
  Fl::background(0xF0, 0xF0, 0xF0);
  Fl::scheme("gtk+");
  SetUpTooltips(dpi_);
  screen_ = PrimaryScreen();
  // The root window tells of a window manager starting (its check window named anew), of
  // monitors added, removed, rearranged or resized (RandR) and of bars come or gone (the work
  // area, the desktop's windows mapped); FLTK also announces a new screen size.
  const ::Window root = RootWindow(fl_display, fl_screen);
  XWindowAttributes attributes{};
  XGetWindowAttributes(fl_display, root, &attributes);
  XSelectInput(fl_display, root,
               attributes.your_event_mask | PropertyChangeMask | SubstructureNotifyMask);
  linux::monitors::FollowChanges(fl_display);
  Fl::add_system_handler(&Backend::OnXEvent, this);
  Fl::add_handler(&Backend::OnFltkEvent);
  Fl::event_dispatch(&Backend::OnDispatch);
}

Backend::~Backend() {
  Fl::remove_timeout(&Backend::OnReap, this);
  Fl::remove_timeout(&Backend::OnScreenChange, this);
  Fl::event_dispatch(nullptr);
  Fl::remove_handler(&Backend::OnFltkEvent);
  Fl::remove_system_handler(&Backend::OnXEvent);
  gBackend = nullptr;
}

bool Backend::Failing() {
  return gFailing;
}

std::unique_ptr<Peer> Backend::CreatePeer(Window& window) {
  return std::make_unique<WindowPeer>(new NativeWindow(*this, window));
}

void Backend::Add(NativeWindow* window) {
  windows_.push_back(window);
}

void Backend::Remove(NativeWindow* window) {
  windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
}

bool Backend::HoldsFocus() const {
  return std::any_of(windows_.begin(), windows_.end(),
                     [](const NativeWindow* native) { return native->Focused(); });
}

NativeWindow* Backend::NativeOf(const Window& window) const {
  for (NativeWindow* native : windows_) {
    if (native->Model() == &window) return native;
  }
  return nullptr;
}

NativeWindow* Backend::FindX(unsigned long xid) const {
  if (xid == 0) return nullptr;
  for (NativeWindow* native : windows_) {
    if (native->Xid() == xid) return native;
  }
  return nullptr;
}

NativeWindow* Backend::FindFl(const Fl_Window* window) const {
  for (NativeWindow* native : windows_) {
    if (native == window) return native;
  }
  return nullptr;
}

void Backend::Run() {
  while (Fl::first_window() != nullptr) Fl::wait();
}

// `window` outlives this loop: ShowModal holds its events until the modal run returns.
// FLTK hands out every event read in one go: the input that came after the close (a click on
// the sticker right after Enter closed the dialog) is held back until the run has returned, and
// then handled as the next events, as it would be had it come a moment later.
void Backend::RunModal(Window& window) {
  NativeWindow* native = NativeOf(window);
  if (native == nullptr) return;
  native->ShowWindow(true);
  runs_.push_back(&window);
  while (!window.Closed() && Fl::first_window() != nullptr) Fl::wait();
  runs_.pop_back();
  // Put back last first: Xlib hands out the put-back events before those it holds.
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) XPutBackEvent(fl_display, &*it);
  held_.clear();
}

bool Backend::HoldsBack(const XEvent& event) {
  if (runs_.empty() || !runs_.back()->Closed()) return false;
  switch (event.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case MotionNotify:
    case EnterNotify:
    case LeaveNotify:
      held_.push_back(event);
      return true;
    default:
      return false;
  }
}

Area Backend::Screen() {
  const Box screen = PrimaryScreen();
  return Area{PixelsToTwips(screen.x, dpi_), PixelsToTwips(screen.y, dpi_),
              PixelsToTwips(screen.w, dpi_), PixelsToTwips(screen.h, dpi_)};
}

void Backend::ShowMessage(std::string_view prompt, std::string_view title) {
  ShowStopMessage(prompt, title, dpi_);
}

void Backend::OpenTarget(std::string_view target) {
  Fl::remove_timeout(&Backend::OnReap, this);
  if (opener_.Open(target)) Fl::add_timeout(linux::Opener::kReapSeconds, &Backend::OnReap, this);
}

void Backend::OnReap(void* data) {
  auto* self = static_cast<Backend*>(data);
  if (self->opener_.Reap()) Fl::repeat_timeout(linux::Opener::kReapSeconds, &Backend::OnReap, self);
}

void Backend::SetStacking(Window& window, Stacking stacking) {
  if (NativeWindow* native = NativeOf(window)) native->SetAbove(stacking == Stacking::Topmost);
}

// Nothing is saved or flushed: the process ends here.
void Backend::End() {
  _exit(0);
}

LocalMoment Backend::Now() {
  return linux::LocalNow();
}

unsigned long Backend::ServerTime() const {
  const unsigned long now = run_ ? run_->ServerTime() : 0;
  return now != 0 ? now : fl_event_time;
}

bool Backend::HandOver(std::string_view key) {
  run_ = std::make_unique<linux::hand_over::Run>(fl_display, std::string(key));
  return !run_->Take();
}

// Before FLTK sees an X event of one of the windows.
int Backend::OnXEvent(void* event, void* data) {
  auto* self = static_cast<Backend*>(data);
  const XEvent& xevent = *static_cast<const XEvent*>(event);
  if (self->HoldsBack(xevent)) return 1;
  if (unsigned long time = 0; self->run_ && self->run_->IsHandOver(xevent, time)) {
    // The activation goes with the time of the start that handed over.
    fl_event_time = time;
    Guarded([] { input::HandedOver(); });
    return 1;
  }
  if (xevent.xany.window == RootWindow(fl_display, fl_screen)) {
    self->OnRootEvent(xevent);
    return 0;
  }
  NativeWindow* native = self->FindX(xevent.xany.window);
  if (native == nullptr || native->Model() == nullptr) return 0;
  switch (xevent.type) {
    case MapNotify:
      native->OnSystemPlacement();
      native->OnMapped(true);
      break;
    case UnmapNotify:
      native->OnMapped(false);
      break;
    case ConfigureNotify:
    case ReparentNotify:
      native->OnSystemPlacement();
      break;
    case PropertyNotify:
      if (xevent.xproperty.atom == XInternAtom(fl_display, "WM_STATE", False) ||
          xevent.xproperty.atom == XInternAtom(fl_display, "_NET_WM_STATE", False) ||
          xevent.xproperty.atom == linux::ewmh::DesktopAtom(fl_display)) {
        native->OnWmState();
      }
      break;
    case VisibilityNotify:
      if (xevent.xvisibility.state != VisibilityUnobscured) native->OnObscured();
      break;
    case FocusIn:
      if (ActivationChange(xevent.xfocus)) native->OnFocus(true);
      break;
    case FocusOut:
      if (ActivationChange(xevent.xfocus)) native->OnFocus(false);
      break;
    default:
      break;
  }
  return 0;  // FLTK handles it as well
}

void Backend::OnRootEvent(const XEvent& event) {
  // The program's own windows (a tip shown, a list dropped) are no bars.
  const bool own = (event.type == MapNotify && fl_find(event.xmap.window) != nullptr) ||
                   (event.type == UnmapNotify && fl_find(event.xunmap.window) != nullptr);
  if (linux::monitors::IsChange(fl_display, event) ||
      (!own && linux::monitors::MayMoveBars(fl_display, event))) {
    // A change comes as several events (the screen, each CRTC and output): the monitors are
    // read once they are all in.
    Fl::remove_timeout(&Backend::OnScreenChange, this);
    Fl::add_timeout(0.0, &Backend::OnScreenChange, this);
    return;
  }
  if (event.type != PropertyNotify ||
      event.xproperty.atom != linux::ewmh::WindowManagerCheckAtom(fl_display)) {
    return;
  }
  // A copy: a window may go while the others are told.
  const std::vector<NativeWindow*> windows = windows_;
  for (NativeWindow* native : windows) native->OnWindowManagerChanged();
}

// FLTK's events that no window takes: a new screen configuration.
int Backend::OnFltkEvent(int event) {
  if (event == FL_SCREEN_CONFIGURATION_CHANGED && gBackend != nullptr) gBackend->ScreenChanged();
  return 0;
}

void Backend::OnScreenChange(void* data) {
  static_cast<Backend*>(data)->ScreenChanged();
}

void Backend::ScreenChanged() {
  const Box screen = PrimaryScreen();
  if (screen == screen_) return;
  screen_ = screen;
  for (Window* window : LiveWindows()) Guarded([&] { input::DisplayChanged(*window); });
  const std::vector<NativeWindow*> windows = windows_;
  for (NativeWindow* native : windows) {
    if (native->Model() != nullptr && native->shown() && !UserMayMove(*native->Model())) {
      native->ApplyPlace();
    }
  }
  for (NativeWindow* native : windows_) native->KeepOnScreen(screen);
}

// Before FLTK hands an event to a window: the key preview, and a press on a window that a modal
// one blocks brings the modal one to the front.
int Backend::OnDispatch(int event, Fl_Window* window) {
  NativeWindow* native = gBackend != nullptr ? gBackend->FindFl(window) : nullptr;
  if (native != nullptr && native->Model() != nullptr) {
    if (event == FL_KEYBOARD && Fl::grab() == nullptr && native->PreviewKey()) return 1;
    if (event == FL_PUSH && !native->TakesInput()) {
      ui::Window& model = *native->Model();
      Guarded([&] { input::ClickWhileModal(model); });
    }
  }
  return Fl::handle_(event, window);
}

Box PrimaryScreen() {
  return linux::monitors::BelowBars(fl_display, linux::monitors::Primary(fl_display));
}

}  // namespace ui::fltk

// The Linux program's report of an internal error: on stderr and in a message box.
void ui::Fatal(std::string_view what) {
  using namespace ui::fltk;
  static bool reported = false;
  if (reported || gBackend == nullptr) _exit(1);
  reported = true;
  gFailing = true;
  const std::string text = FatalText(what);
  std::fprintf(stderr, "morvane-sticker: %s\n", text.c_str());
  ShowStopMessage(text, kFatalTitle, gBackend->Dpi());
  _exit(1);
}
