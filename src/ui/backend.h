// What a backend implements (Backend, Peer) and the calls by which it reads the model's state and
// reports what the user does. Windows never include this header.
//
// Every rule the model can decide is decided here once: where a control lies inside its frames,
// whether it is showing, whether a tick may run, when a closed window is freed, which windows the
// user may move. A backend only displays the state and reports input.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/window.h"

namespace ui {

// What the model and the backends throw when the program cannot go on: a misuse of the window
// services (a control or item that does not exist, no backend) or a system that refuses a native
// window. A backend ends the program with it, telling what(). The program's own type, as the
// library's error classes would bring their string classes into the executable.
class ProgramError : public std::exception {
 public:
  explicit ProgramError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Reports an internal error to the user and ends the program with status 1. Each native backend
// defines it (its own message box, which needs no window of the model), telling FatalText(what)
// under the title kFatalTitle.
[[noreturn]] void Fatal(std::string_view what);
inline constexpr std::string_view kFatalTitle = "Morvane Sticker";
std::string FatalText(std::string_view what);

// Runs `handler` where no exception may escape: in an event handler, a window procedure or a step
// of the toolkit's loop. One that escapes is fatal.
template <class F>
void Guarded(F&& handler) noexcept {
  try {
    handler();
  } catch (const std::exception& error) {
    Fatal(error.what());
  } catch (...) {
    Fatal("an unknown error");
  }
}

// State of a control as the model holds it.
struct ControlState {
  const ControlDesign* design = nullptr;
  Twips left = 0, top = 0, width = 0, height = 0;
  std::string caption;
  std::string tooltip;
  std::string accessibleName;  // what a screen reader reads for it; empty: the system's own name
  Rgb fore;
  bool bold = false;
  bool visible = true;
  Picture picture;
  std::vector<std::string> items;
  int listIndex = -1;  // drop-down lists: -1 for no selection
  int value = 0;       // check box 0/1, option button 0/1
  bool timerEnabled = false;
  bool tickRunning = false;  // a tick of this timer is running: it is not raised again meanwhile
};

// What changed, for a peer to show it.
enum class Property : std::uint8_t {
  Place,  // left, top, width or height; a frame's contents move with it
  Caption,
  Tooltip,
  ForeColor,
  Bold,
  Visible,  // a frame's contents show or hide with it
  Picture,
  Items,  // the list's items changed: read them all again (the selection is reported apart)
  ListIndex,
  Value,
  Focus,  // this control takes the keyboard focus
  TimerEnabled,
  AccessibleName,  // what a screen reader reads for the control
};

// The part two areas share; without one, an empty area at the larger left and top. The one
// intersection of the program: a backend's boxes in pixels go through it too.
Area Intersect(const Area& a, const Area& b);

// A backend's native window for one Window, made by Backend::CreatePeer. The model frees it
// together with its window, never while an event of that window runs.
class Peer {
 public:
  virtual ~Peer() = default;
  // The window's caption or place changed.
  virtual void WindowChanged() = 0;
  // Control `id` changed in `what`; the peer reads the new state from the model. A text, a
  // visibility, a colour, a weight, a tick or a selection set to what it was is not reported.
  virtual void ControlChanged(int id, Property what) = 0;
  // Show the window modeless, activating it and bringing it to the front; a window to be centred
  // is centred on first showing.
  virtual void Show() = 0;
  // The window closed: it disappears at once, its timers stop, and it takes no more input. The
  // peer is freed later, with the window.
  virtual void Hide() = 0;
  // The native window handle (an HWND on Windows, an X window on Linux).
  virtual std::intptr_t Handle() const = 0;
  // A later start handed over to this run: the window comes to the front and takes the keyboard
  // focus, from whichever program had it, as the user's own start asked for it. The peer notes
  // which window had the focus, for GiveFocusBack.
  virtual void TakeKeyboard() = 0;
  // Escape on a window that keeps its own key order: the keyboard focus goes back to the window
  // that had it before TakeKeyboard (another program's, or none), as far as it is still there.
  virtual void GiveFocusBack() = 0;
};

// The backend: one per process, installed before Main runs.
class Backend {
 public:
  virtual ~Backend() = default;
  // The native window of `window`, hidden, from its state. Timers whose state is enabled start
  // ticking at once (they fire only when an event loop runs). A tick is raised through
  // input::TimerTick whenever the timer is due; the model drops one that would re-enter.
  virtual std::unique_ptr<Peer> CreatePeer(Window& window) = 0;
  // Shows `window` modal and runs a nested event loop until it has closed (Window::Closed()).
  // Meanwhile the other windows take no input, but every timer keeps ticking.
  virtual void RunModal(Window& window) = 0;
  // The primary monitor's area, in the desktop's coordinates (ui::Screen).
  virtual Area Screen() = 0;
  // A message box with the stop icon, `prompt`, `title` and one OK button; returns when dismissed.
  // Timers keep ticking meanwhile; the program's windows take no input.
  virtual void ShowMessage(std::string_view prompt, std::string_view title) = 0;
  // Hands `target` to the system's opener as one argument, never through a command interpreter;
  // a launch that fails changes nothing and leaves the program running.
  virtual void OpenTarget(std::string_view target) = 0;
  // Puts `window` above all ordinary windows or back among them, keeping its place and size and
  // not activating it when it takes no input.
  virtual void SetStacking(Window& window, Stacking stacking) = 0;
  // Ends the program at once: no further event of any window runs. Never returns.
  [[noreturn]] virtual void End() = 0;
  // The local clock.
  virtual LocalMoment Now() = 0;
  // The mechanism behind ui::HandOver: when another process of the program holds `key` on this
  // desktop, tells it (input::HandedOver runs there) and returns true; otherwise this process holds
  // `key` until it ends and the result is false. A key is a name, never a path: nothing that
  // another program puts there can lead this one to a file or a command.
  virtual bool HandOver(std::string_view key) = 0;
};

// The backend in use. SetBackend(nullptr) uninstalls it.
void SetBackend(Backend* backend);
Backend& TheBackend();

// ---------------------------------------------------------------------------------------------
// Reading the model.

int ControlCount(const Window& window);
const ControlState& StateOf(const Window& window, int id);
// The id of the control named `name` with array index `index` (-1 when not an array); -1 if
// there is none.
int FindControl(const Window& window, std::string_view name, int index = -1);
// The control that has the keyboard focus; -1 when none has it.
int FocusOf(const Window& window);
// The window has its own key order: its images with a place in the tab order (the sticker's
// buttons), by tab index. Such a window takes the keys itself (input::KeyDown): Tab and the
// arrows move the focus among them, Space and Enter press the focused one, Escape gives the focus
// back. A window whose native controls take the keys has none.
bool HasKeyOrder(const Window& window);
// The control after (`step` 1) or before (`step` -1) control `from` in the window's own key
// order, round from the last to the first; from one outside it (-1), the first or the last. -1
// for a window without a key order.
int NextInKeyOrder(const Window& window, int from, int step);
// Control `id` is one of the window's own key order and has the keyboard focus. A backend draws
// the focus mark around it while its native window has the system's keyboard focus: a dotted
// frame one pixel left of and above the control's box as drawn, and on the box's last column and
// row, which a button's picture leaves clear, so that it covers no neighbour's picture.
bool HasKeyFocus(const Window& window, int id);
// The native handle of the window's peer; 0 when it has none.
std::intptr_t HandleOf(const Window& window);

// Where control `id` lies in the client area: its place plus those of the frames it lies in.
Area AbsolutePlace(const Window& window, int id);
// What the frames around control `id` leave of the client area: the client area itself for a
// control of the window, else the intersection of its frames' places.
Area ContainerClip(const Window& window, int id);
// The control and every frame it lies in are visible.
bool Showing(const Window& window, int id);
// A frame whose contents include a native control (drop-down list, check box, option or push
// button): such a frame is drawn as a group box.
bool HoldsNativeControls(const Window& window, int id);
// Labels, images and frames are drawn by the window itself; the other kinds (timers aside) are
// the toolkit's own controls.
bool IsWindowless(Kind kind);
// The uppermost visible control of the window's own layer that paints every pixel of its box
// with its ground (a frame, or a label that is not transparent) and whose box, as the backend
// draws it, holds the area being drawn: `holds(id)` says so. Nothing below it shows there, so a
// backend draws from it upwards. -1 for none.
template <class Holds>
int CoveringControl(const Window& window, Holds holds) {
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlState& state = StateOf(window, id);
    const ControlDesign& design = *state.design;
    if (design.container != -1 || !state.visible) continue;
    if (design.kind != Kind::Frame && (design.kind != Kind::Label || design.transparent)) continue;
    if (holds(id)) return id;
  }
  return -1;
}
// The windowless control a click at a point lands on: the first visible one in hit order (the
// rows from the top, a frame's contents before the frame) whose box, as the backend draws it,
// holds the point (`holds(id)`; a backend checks first that the point lies in the client area),
// among those `takes(id)` accepts (every control, or those with a tooltip, say). A frame's contents
// are looked at only where the frame holds the point. -1 for none.
template <class Holds, class Takes>
int ControlAt(const Window& window, Holds holds, Takes takes, int container = -1) {
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlState& state = StateOf(window, id);
    if (state.design->container != container || !IsWindowless(state.design->kind) ||
        !state.visible || !holds(id)) {
      continue;
    }
    if (state.design->kind == Kind::Frame) {
      const int inner = ControlAt(window, holds, takes, id);
      if (inner >= 0) return inner;
    }
    if (takes(id)) return id;
  }
  return -1;
}
template <class Holds>
int ControlAt(const Window& window, Holds holds) {
  return ControlAt(window, holds, [](int) { return true; });
}
// What a press of the mouse on control `down` and its release on control `up` (each what
// ControlAt found there, -1 for none) click: that control when both are the same image or label,
// as with a button; -1 for no click.
int ClickOf(const Window& window, int down, int up);

// The walk in painting order over an area being drawn, which every scene shares. It starts at
// the control that covers the area (CoveringControl), or, with none, has the window's ground
// drawn over the area first and starts at the last row; from there it goes up the rows, so that
// an earlier row covers a later one, and draws each visible label, image and frame of the
// window's own layer, a frame's contents right after the frame within what the frame leaves of
// the clip. The backend's `painter` gives the geometry and the drawing, with its own clip type:
//   bool Covers(int id, const Clip& area)   the control's box as drawn holds the whole area
//   void Ground(const Clip& area)           fills the area with the window's ground
//   Clip Inside(int frame, const Clip& clip) what the frame leaves of the clip for its contents
//   void Draw(int id, const Clip& clip)     draws one label, image or frame (not its contents)
template <class Painter, class Clip>
void PaintLayer(const Window& window, Painter& painter, int container, const Clip& clip, int from) {
  for (int id = from; id >= 0; --id) {
    const ControlState& state = StateOf(window, id);
    if (state.design->container != container || !state.visible ||
        !IsWindowless(state.design->kind)) {
      continue;
    }
    painter.Draw(id, clip);
    if (state.design->kind == Kind::Frame) {
      PaintLayer(window, painter, id, painter.Inside(id, clip), ControlCount(window) - 1);
    }
  }
}
template <class Painter, class Clip>
void PaintArea(const Window& window, Painter& painter, const Clip& area) {
  int bottom = CoveringControl(window, [&](int id) { return painter.Covers(id, area); });
  if (bottom < 0) {
    painter.Ground(area);
    bottom = ControlCount(window) - 1;
  }
  PaintLayer(window, painter, -1, area, bottom);
}
// How a desktop treats each window, from its design. Only a window with a title bar may be moved
// by the user; a borderless one is placed by the program alone, and a backend undoes any other
// move at once.
bool UserMayMove(const Window& window);
// A dialog: a title bar with move and close only, its close button and system menu closing it.
// A borderless window offers neither, and the system's close (Alt+F4, a window manager's close)
// leaves it open: input::Close drops it.
bool IsDialog(const Window& window);
// A bar the program keeps at the screen's edge itself (the sticker): desktops keep such a dock
// where the program puts it, on every workspace, out of the task bar, and let no one drag it.
bool IsDock(const Window& window);
// A window manager may keep such a window elsewhere and answer every move back with its own place
// again: after a few refusals of one place in a row the window stays there, until the program
// places it anew. The model keeps one of these for each window (MoveBackOf) and forgets it
// whenever the program places the window (its left, top, width or height set, or the display
// changed), so that every backend answers a refused place alike; a backend tells it where the
// system put the window, in the backend's own units.
class MoveBack {
 public:
  // The window stands where the program wants it: a refusal after this one counts from one.
  void Arrived() { refusals_ = 0; }
  // The system put the window at (x, y), not where the program wants it: true when the window is
  // to be moved back, false when it stays (given up now or before).
  bool Refused(int x, int y);
  // The window stays where the system put it (a backend that hears no answer to its moves back).
  void GiveUp() { givenUp_ = true; }
  bool GivenUp() const { return givenUp_; }
  // Whatever was refused counts no more: the program placed the window anew, or another window
  // manager took over.
  void Forget() { *this = MoveBack(); }

 private:
  static constexpr int kAttempts = 3;  // moves back to a place that the window manager refuses
  int refusals_ = 0;                   // in a row, of refusedX_, refusedY_
  int refusedX_ = 0, refusedY_ = 0;
  bool givenUp_ = false;
};
MoveBack& MoveBackOf(Window& window);
// The size of `picture` that suits a `width` × `height` place in pixels: the smallest that is not
// smaller, else the largest; nullptr for a picture without sizes.
const resources::Bitmap* BestSize(const resources::PictureData& picture, int width, int height);
// The size at which a text is drawn so that it ends inside its room, `room` pixels wide: the
// design's `designSize` (a font's height in pixels) when the text fits there, else the largest
// smaller size at which it fits, as `width(size)` measures the text with the backend's own font
// at that size. Where the design's face is missing, the face that stands in may be wider; the
// text then shrinks rather than being cut. A text that fits at no size (a room of no width)
// takes the smallest size, one pixel.
template <class Measure>
int FittingSize(int designSize, int room, Measure width) {
  if (designSize <= 1) return 1;
  if (width(designSize) <= room) return designSize;
  if (room <= 0) return 1;
  // Hinting may make a size narrower than the one below it: every size is measured, from the
  // design's down, rather than guessed from the design's width.
  int size = designSize - 1;
  while (size > 1 && width(size) > room) --size;
  return size;
}
// A push button's caption as it shows: each '&' marks the access key that follows it and takes no
// room ("&&" shows one '&').
std::string ShownCaption(std::string_view caption);
// The peer of `window`; nullptr when it has none.
Peer* PeerOf(const Window& window);

// The live windows (not yet closed), in creation order, and one of them by design name.
std::vector<Window*> LiveWindows();
Window* WindowNamed(std::string_view name);
// Frees every window at once, without events, and forgets the accessible names given; for a
// backend ending its run and for tests.
void DestroyAllWindows();

// Holds a window's events on the stack: while a hold lives, a window that closes is not freed.
// The model holds its window so for each event it raises; a backend, for several inputs in a row
// on one window.
class HoldWindow {
 public:
  explicit HoldWindow(Window& window);
  ~HoldWindow();
  HoldWindow(const HoldWindow&) = delete;
  HoldWindow& operator=(const HoldWindow&) = delete;

 private:
  Window& window_;
};

// ---------------------------------------------------------------------------------------------
// Input: what a backend calls when the user acts or a timer is due. Each updates the state first,
// then raises the window's event; a closed window takes none of them.
namespace input {
void Click(Window& window, int id);                  // image, label, push button
void MouseMove(Window& window, int id);              // label, frame; -1 for the window's own ground
void Select(Window& window, int id, int listIndex);  // drop-down list choice
void SetCheck(Window& window, int id, int value);    // check box toggled
void ChooseOption(Window& window, int id);           // option button chosen: Click when it changes
void Focus(Window& window, int id);                  // the focus moved to control id (-1 none)
// A key went down in the window. A window with a key preview sees it before its focused control
// does, and the key goes on to the control: false. A window with its own key order (KeyOrder)
// takes Tab, the arrows, Space, Enter and Escape without Ctrl or Alt itself: true, and the key
// goes no further; any other key goes on: false.
bool KeyDown(Window& window, Key key, int shift);
void Close(Window& window);  // the close button or the system's close: dialogs only (IsDialog)
// The window itself took the system's keyboard focus (none of its native controls has it). A
// window with its own key order keeps the focus on its button, whose mark shows again: true, and
// the backend draws the mark anew. Any other window's focus is then on none of its controls: false.
bool GotFocus(Window& window);
void LostFocus(Window& window);          // another window became active
void TimerTick(Window& window, int id);  // dropped while a tick of id runs or when not enabled
// The screen's size changed (the display's resolution, the X screen): called for each live
// window; the window places itself again, and a backend then puts its native window where the
// model holds it, also when the numbers stayed the same.
void DisplayChanged(Window& window);
// A mouse button went down on `window` while a modal window takes the input from it: the
// innermost modal window comes to the front (Peer::Show), as an owner's modal dialog does.
void ClickWhileModal(Window& window);
// A later start in the same folder handed over to this run (Backend::HandOver in that process):
// the innermost modal window comes to the front, as a click on its owner would bring it; with
// none, the program's dock (the sticker) takes the keyboard (Peer::TakeKeyboard) with the focus on
// the first control of its key order.
void HandedOver();
// The backend placed the window itself (centred on showing, a new DPI): the model records it
// without telling the peer.
void Placed(Window& window, Twips left, Twips top, Twips width, Twips height);
}  // namespace input

}  // namespace ui
