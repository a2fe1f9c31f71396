// The window and control services: everything the three windows may ask of a toolkit and of the
// operating system. Windows see only this header; each backend (headless, win32, fltk)
// implements Backend and Peer below and nothing else of it.
//
// The model: a Window holds the state of itself and of its controls (created from its design
// table) and is the one source of truth for what a read gives back. A backend's Peer shows that
// state and reports what the user does through Window's "input" functions, which update the state
// first and then raise the window's event. Everything runs on one user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resources/pictures.h"

namespace ui {

// Places and sizes are twips (1/1440 inch); 15 twips make a pixel at 96 DPI.
using Twips = int;

// An RGB colour written 0xRRGGBB.
struct Rgb {
  std::uint32_t value = 0;
  friend constexpr bool operator==(Rgb, Rgb) = default;
};

// The local wall clock: local date and time, in milliseconds.
using LocalMoment = std::chrono::local_time<std::chrono::milliseconds>;

// A shared picture. Controls hold the very same picture, never a copy, also between windows; two
// controls show the same picture exactly when their handles are equal. The default is no picture.
class Picture {
 public:
  constexpr Picture() = default;
  constexpr explicit Picture(const resources::PictureData* data) : data_(data) {}
  // One picture, one handle; 0 for no picture.
  std::uintptr_t Handle() const { return reinterpret_cast<std::uintptr_t>(data_); }
  const resources::PictureData* Data() const { return data_; }
  explicit operator bool() const { return data_ != nullptr; }
  friend constexpr bool operator==(Picture, Picture) = default;

 private:
  const resources::PictureData* data_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Design values: each window is one table of these, in its own file.

enum class Kind : std::uint8_t {
  Image,
  Label,
  ComboBox,
  CheckBox,
  OptionButton,
  PushButton,
  Frame,
  Timer
};
enum class TextAlign : std::uint8_t { Left, Center };

struct Font {
  std::string_view face = "Arial";
  double points = 8.25;
  bool bold = false;
};

// One control of a window's design. The rows of a window's table are its controls in drawing
// order from the top: a control listed earlier covers the ones listed after it where they
// overlap. A control's id is its row number in the table.
struct ControlDesign {
  Kind kind = Kind::Label;
  std::string_view name;  // as the system names it: "ActImg", "MorvaneTxt"
  int index = -1;         // member index in a control array; -1 when not in one
  int container = -1;     // id (row) of the frame it lies in; -1 for the window itself
  Twips left = 0;         // place and size, relative to the container
  Twips top = 0;
  Twips width = 0;
  Twips height = 0;
  std::string_view caption = {};  // labels, check boxes, option and push buttons; '&' marks a
                                  // push button's access key
  std::string_view tooltip = {};
  Rgb fore = {0x000000};
  Rgb back = {0xFFFFFF};
  bool transparent = false;  // labels: transparent background
  Font font = {};
  TextAlign align = TextAlign::Left;
  bool autoSize = false;  // labels: the label takes the size of its text
  bool visible = true;
  bool stretch = false;  // images: picture stretched to the control's size
  Picture picture = {};
  int value = 0;                                 // check box 0 or 1; option button 1 = selected
  std::span<const std::string_view> items = {};  // drop-down list items
  int tabIndex = -1;                             // keyboard tab order; -1: takes no focus
  int interval = 0;                              // timers: ms
  bool enabled = true;                           // timers: ticking from the window's creation
};

enum class Border : std::uint8_t {
  None,         // no border, no caption, no system menu
  FixedDialog,  // fixed dialog frame with caption, close button and system menu; no min/max
};

enum class StartPosition : std::uint8_t { Manual, CenterScreen };

struct WindowDesign {
  std::string_view name;  // "ClockFrm"
  std::string_view caption = {};
  Border border = Border::None;
  StartPosition startPosition = StartPosition::Manual;
  Twips width = 0;  // the client area; for Border::None also the whole window
  Twips height = 0;
  Rgb back = {0xFFFFFF};
  bool keyPreview = false;  // key-down reaches the window before its controls
  Picture icon = {};
  std::span<const ControlDesign> controls = {};
};

// ---------------------------------------------------------------------------------------------
// State of a control as the model holds it. Backends read it; windows use the handles below.

struct ControlState {
  const ControlDesign* design = nullptr;
  Twips left = 0, top = 0, width = 0, height = 0;
  std::string caption;
  std::string tooltip;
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

// What changed, for a backend to show it.
enum class Property : std::uint8_t {
  Place,  // left, top, width or height
  Caption,
  Tooltip,
  ForeColor,
  Bold,
  Visible,
  Picture,
  Items,  // the list was cleared or an item added
  ListIndex,
  Value,
  Focus,  // this control takes the keyboard focus
  TimerEnabled,
};

class Window;

// A backend's native window for one Window. Created hidden by Backend::CreatePeer; destroying it
// destroys the native window and its controls.
class Peer {
 public:
  virtual ~Peer() = default;
  // The window's caption or place changed.
  virtual void WindowChanged() = 0;
  virtual void ControlChanged(int id, Property what) = 0;
  // Show the window modeless, activating it.
  virtual void Show() = 0;
  // The native window handle (an HWND on Windows).
  virtual std::intptr_t Handle() const = 0;
};

// ---------------------------------------------------------------------------------------------
// The backend: one per process, installed before Main runs.

class Backend {
 public:
  virtual ~Backend() = default;
  // The native window of `window`, hidden, from its state. Timers whose state is enabled start
  // ticking at once (they fire only when an event loop runs).
  virtual std::unique_ptr<Peer> CreatePeer(Window& window) = 0;
  // Shows `window` modal and runs a nested event loop until it has closed (Window::Closed()).
  // Meanwhile the other windows take no input, but every timer keeps ticking.
  virtual void RunModal(Window& window) = 0;
  virtual Twips ScreenWidth() = 0;
  virtual Twips ScreenHeight() = 0;
  // A message box with the stop icon, `prompt`, `title` and one OK button; returns when dismissed.
  virtual void MessageBox(std::string_view prompt, std::string_view title) = 0;
  // Runs a command line as a new process with a hidden window; the result is not used. Native
  // backends open the target of "Start <target>" with the system's opener, never through a
  // command interpreter.
  virtual void Launch(std::string_view commandLine) = 0;
  // user32's SetWindowPos with the stacking value (-1 topmost, -2 not topmost) as given.
  virtual void SetWindowPos(std::intptr_t window, std::intptr_t insertAfter, int x, int y, int cx,
                            int cy, unsigned flags) = 0;
  // Ends the program at once: no further event of any window runs. Never returns.
  [[noreturn]] virtual void End() = 0;
  // The local clock: the only clock any window reads.
  virtual LocalMoment Now() = 0;
};

// The backend in use. SetBackend(nullptr) uninstalls it.
void SetBackend(Backend* backend);
Backend& TheBackend();

// Shorthands for the services the windows call.
inline Twips ScreenWidth() {
  return TheBackend().ScreenWidth();
}
inline void MsgBox(std::string_view prompt, std::string_view title) {
  TheBackend().MessageBox(prompt, title);
}
inline void Shell(std::string_view commandLine) {
  TheBackend().Launch(commandLine);
}
inline void SetWindowPos(std::intptr_t window, std::intptr_t insertAfter, int x, int y, int cx,
                         int cy, unsigned flags) {
  TheBackend().SetWindowPos(window, insertAfter, x, y, cx, cy, flags);
}
[[noreturn]] inline void End() {
  TheBackend().End();
  std::abort();  // not reached; compilers do not see Backend::End's [[noreturn]] through the call
}
inline LocalMoment Now() {
  return TheBackend().Now();
}

inline constexpr unsigned kSwpNoSize = 0x0001;
inline constexpr unsigned kSwpNoMove = 0x0002;
inline constexpr int kKeyReturn = 13;
inline constexpr int kKeyEscape = 27;
inline constexpr int kShiftMask = 1;  // shift states as bits: 1 Shift, 2 Ctrl, 4 Alt
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// ---------------------------------------------------------------------------------------------
// Handles the windows use on their controls. Each is a window and a control id; cheap to copy.

class Image {
 public:
  Image(Window& window, int id) : w_(&window), id_(id) {}
  Picture GetPicture() const;
  void SetPicture(Picture picture);
  bool Visible() const;
  void SetVisible(bool visible);
  void SetTooltip(std::string_view text);
  const std::string& Tooltip() const;

 private:
  Window* w_;
  int id_;
};

class Label {
 public:
  Label(Window& window, int id) : w_(&window), id_(id) {}
  const std::string& Caption() const;
  void SetCaption(std::string_view text);
  Rgb ForeColor() const;
  void SetForeColor(Rgb colour);
  bool Bold() const;
  void SetBold(bool bold);
  Twips Width() const;
  Twips Height() const;

 private:
  Window* w_;
  int id_;
};

// A drop-down list: a choice among its items, no free text.
class ComboBox {
 public:
  ComboBox(Window& window, int id) : w_(&window), id_(id) {}
  void Clear();  // removes every item; nothing is selected
  void AddItem(std::string_view text);
  int ListCount() const;
  const std::string& List(int index) const;
  int ListIndex() const;                // -1 for no selection
  void SetListIndex(int index);         // -1 selects nothing; out of range: nothing changes
  std::string Text() const;             // the selected item's text, empty for none
  void SetText(std::string_view text);  // selects the first item of that text; none: no selection
  void SetFocus();

 private:
  Window* w_;
  int id_;
};

class CheckBox {
 public:
  CheckBox(Window& window, int id) : w_(&window), id_(id) {}
  int Value() const;  // 0 cleared, 1 ticked
  void SetValue(int value);
  void SetCaption(std::string_view text);
  const std::string& Caption() const;
  Twips Left() const;
  void SetLeft(Twips left);

 private:
  Window* w_;
  int id_;
};

// One button of an option-button array. Selecting one clears the others of its array.
class OptionButton {
 public:
  OptionButton(Window& window, int id) : w_(&window), id_(id) {}
  bool Value() const;
  // Selecting a button from code raises its Click event, with its index, when the value changes.
  void SetValue(bool selected);

 private:
  Window* w_;
  int id_;
};

class PushButton {
 public:
  PushButton(Window& window, int id) : w_(&window), id_(id) {}
  void SetCaption(std::string_view text);
  const std::string& Caption() const;

 private:
  Window* w_;
  int id_;
};

class Timer {
 public:
  Timer(Window& window, int id) : w_(&window), id_(id) {}
  bool Enabled() const;
  // Enabling a stopped timer starts a new interval; enabling a running one changes nothing.
  void SetEnabled(bool enabled);
  int Interval() const;

 private:
  Window* w_;
  int id_;
};

// ---------------------------------------------------------------------------------------------
// A window: its state, its controls' state, its peer, and its events.

class Window {
 public:
  explicit Window(const WindowDesign& design);
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  virtual ~Window();

  const WindowDesign& Design() const { return *design_; }

  // Show modeless; a window that is shown already is simply activated.
  void Show();
  // Show modal: returns when this window has closed. The object stays valid until then.
  void ShowModal();
  // Closes the window: destroys the native window and all control state. The window kind's next
  // use creates it afresh. The object itself is released once no event of it is running.
  void Close();
  bool Closed() const { return closed_; }
  bool Shown() const { return shown_; }
  bool Modal() const { return modal_; }

  Twips Left() const { return left_; }
  Twips Top() const { return top_; }
  Twips Width() const { return width_; }
  Twips Height() const { return height_; }
  void SetLeft(Twips left);
  void SetTop(Twips top);
  void SetWidth(Twips width);
  void SetHeight(Twips height);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view text);
  std::intptr_t Handle() const;

  // Control state, by id. Backends read it; windows use the handles.
  int ControlCount() const { return static_cast<int>(controls_.size()); }
  const ControlState& Control(int id) const { return controls_.at(static_cast<std::size_t>(id)); }
  ControlState& MutableControl(int id) { return controls_.at(static_cast<std::size_t>(id)); }
  // The id of the control named `name` with array index `index` (-1 when not an array); -1 if
  // there is none.
  int FindControl(std::string_view name, int index = -1) const;
  // The control that has the keyboard focus; -1 when none has it.
  int Focus() const { return focus_; }

  // Tells the peer; used by the handles.
  void Changed(int id, Property what);

  // -------------------------------------------------------------------------------------------
  // Input: what a backend calls when the user acts or a timer is due. Each updates the state
  // first, then raises the event, holding the window alive while the event runs.
  void UserClick(int id);                    // image, label, push button
  void UserMouseMove(int id);                // label, frame; -1 for the window's own ground
  void UserSelect(int id, int listIndex);    // drop-down list choice
  void UserSetCheck(int id, int value);      // check box toggled
  void UserChooseOption(int id);             // option button chosen: Click when it changes
  void UserFocus(int id);                    // the focus moved to control id (-1 none)
  void UserKeyDown(int keyCode, int shift);  // key preview: raised before the control sees it
  void UserClose();                          // the close button or the system menu
  void UserLostFocus();                      // another window became active
  void TimerTick(int id);                    // never re-entered while a tick of id runs
  // The backend placed the window itself (centred on showing): record without telling the peer.
  void NativeMoved(Twips left, Twips top, Twips width, Twips height);

  // Used by Single<T>: creates the peer and raises Load.
  void Create();

 protected:
  // Events. Control arrays get their member's index through ControlIndex(id).
  virtual void Load() {}
  virtual void Click(int /*id*/) {}
  virtual void MouseMove(int /*id*/) {}
  virtual void KeyDown(int /*keyCode*/, int /*shift*/) {}
  virtual void LostFocus() {}
  virtual void Tick(int /*timerId*/) {}

  int ControlIndex(int id) const { return Control(id).design->index; }
  // A handle (ui::Image, ui::Label, ...) on the control named `name` with array index `index`.
  template <class Handle>
  Handle Named(std::string_view name, int index = -1) {
    return Handle(*this, FindControl(name, index));
  }

 private:
  friend class Image;
  friend class Label;
  friend class ComboBox;
  friend class CheckBox;
  friend class OptionButton;
  friend class PushButton;
  friend class Timer;
  template <class T>
  friend class Single;

  const WindowDesign* design_;
  std::vector<ControlState> controls_;
  std::unique_ptr<Peer> peer_;
  std::string caption_;
  Twips left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int focus_ = -1;
  bool closed_ = false;
  bool shown_ = false;
  bool modal_ = false;
  Window** slot_ = nullptr;  // the window kind's instance pointer, cleared on close
};

// Holds the events of a window on the stack: a window closed while one of its events runs is
// released only after the outermost event of any window has returned.
class EventScope {
 public:
  EventScope();
  ~EventScope();
  EventScope(const EventScope&) = delete;
  EventScope& operator=(const EventScope&) = delete;
};

// Every window kind exists at most once. Get() creates it hidden from its design, and raises its
// Load event, the first time it is used and again after it was closed. The instance pointer is
// set before Load runs, so a use from inside its own Load finds the window being loaded.
template <class T>
class Single {
 public:
  static T& Get() {
    if (instance_ == nullptr) {
      auto* window = new T();
      instance_ = window;
      window->slot_ = &instance_;
      Register(window);
      window->Create();
    }
    return *static_cast<T*>(instance_);
  }
  static bool Exists() { return instance_ != nullptr; }

 private:
  static inline Window* instance_ = nullptr;
};

// The registry of live windows, so that a backend or a test can find them and end them all.
void Register(Window* window);
std::vector<Window*> LiveWindows();
Window* FindWindow(std::string_view name);
// Destroys every window at once, without events; for a backend ending its run and for tests.
void DestroyAllWindows();

}  // namespace ui
