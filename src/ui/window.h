// What a window may use: its design values, handles on its controls, its events, and the
// services of the system (message box, clock, screen, stacking, the system's opener), in the
// program's own words. The three windows include this header and nothing of a toolkit.
//
// The model: a Window holds the state of itself and of its controls, created from its design
// table, and is the one source of truth for what a read gives back. A backend shows that state
// and reports what the user does (ui/backend.h). Everything runs on one user-interface thread.
#pragma once

#include <chrono>
#include <cstdint>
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
// Design values: each window is one table of these, in its own file, with an enum of its rows.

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
  int tabIndex = -1;    // keyboard tab order; -1: takes no focus. An image in it is a button the
                        // keyboard reaches (the window's own key order, ui/backend.h)
  int interval = 0;     // timers: ms
  bool enabled = true;  // timers: ticking from the window's creation
};

enum class Border : std::uint8_t {
  None,         // no border, no caption, no system menu; placed by the program only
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
  // The window and its controls show the system's colours for a dialog (its face and its text),
  // which follow the user's colour scheme, high contrast included; the design's colours are what
  // a system without a scheme of its own shows.
  bool systemColours = false;
  Picture icon = {};
  std::span<const ControlDesign> controls = {};
};

// True when row `id` of `controls` is the control `name` with array index `index`: for the
// static_asserts that tie a design's enum of rows to its table.
constexpr bool IsRow(std::span<const ControlDesign> controls, int id, std::string_view name,
                     int index = -1) {
  return id >= 0 && static_cast<std::size_t>(id) < controls.size() &&
         controls[static_cast<std::size_t>(id)].name == name &&
         controls[static_cast<std::size_t>(id)].index == index;
}

// ---------------------------------------------------------------------------------------------
// Keys and the shift state of the key-down event.

// The keys the windows act on; every other key arrives as Other.
enum class Key : std::uint8_t { Other, Return, Escape, Tab, Space, Left, Up, Right, Down };

inline constexpr int kShiftMask = 1;  // shift states as bits: 1 Shift, 2 Ctrl, 4 Alt
inline constexpr int kCtrlMask = 2;
inline constexpr int kAltMask = 4;

// ---------------------------------------------------------------------------------------------
// The services.

class Window;

// A place in twips: left and top (in a window's client area, or on the desktop), width and height.
struct Area {
  Twips left = 0, top = 0, width = 0, height = 0;
  Twips Right() const { return left + width; }
  Twips Bottom() const { return top + height; }
  friend constexpr bool operator==(const Area&, const Area&) = default;
};

// The stacking of a window among the others: above all ordinary windows, or back among them.
enum class Stacking : std::uint8_t { Topmost, NotTopmost };

// The screen the program's windows belong on: the primary monitor's area, in the desktop's
// coordinates (its left and top need not be 0 where there are several monitors).
Area Screen();
// A message box with the stop icon, `prompt`, `title` and one OK button; returns when dismissed.
void MsgBox(std::string_view prompt, std::string_view title);
// Hands `target` (an address such as "mailto:…" or "https://…") to the system's opener as it
// stands; the result is not used, and a launch that fails changes nothing.
void OpenTarget(std::string_view target);
// Puts `window` above all ordinary windows or back among them, without moving or sizing it.
void SetStacking(Window& window, Stacking stacking);
// Ends the program at once: no further event of any window runs.
[[noreturn]] void End();
// When the program runs already under `key` (started in the same folder, with the same settings),
// asks that run to come to the front with the keyboard focus and returns true: this start is to
// end then, having written nothing. Otherwise this run takes `key` for as long as it lives, so
// that a later start finds it, and the result is false.
bool HandOver(std::string_view key);
// The local clock: the only clock any window reads.
LocalMoment Now();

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
  const std::string& List(int index) const;
  int ListIndex() const;                // -1 for no selection
  void SetListIndex(int index);         // -1 selects nothing; out of range: nothing changes
  std::string Text() const;             // the selected item's text, empty for none
  void SetText(std::string_view text);  // selects the first item of that text; none: no selection
  void SetFocus();
  // The name a screen reader reads for the list; it outlives the window, so the window's next
  // instance carries the name last given.
  void SetAccessibleName(std::string_view text);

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

 private:
  Window* w_;
  int id_;
};

// ---------------------------------------------------------------------------------------------
// A window: its state, its controls' state and its events.

struct ControlState;                 // the model's state of one control (ui/backend.h)
enum class Property : std::uint8_t;  // what changed, for the peer (ui/backend.h)
class Peer;
class MoveBack;  // the system's refusals of the window's place (ui/backend.h)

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
  // Closes the window: it disappears with its timers stopped and its kind's next use creates it
  // afresh. The object and its native window are freed once no event of it is running.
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

 protected:
  // Events, each with the id (design row) of its control; a control array's member index is
  // ControlIndex(id).
  virtual void Load() {}
  virtual void Click(int /*id*/) {}
  virtual void MouseMove(int /*id*/) {}  // -1: the window's own ground
  virtual void KeyDown(Key /*key*/, int /*shift*/) {}
  virtual void LostFocus() {}
  virtual void Tick(int /*timerId*/) {}
  virtual void DisplayChanged() {}  // the screen's size changed

  int ControlIndex(int id) const;
  // The id of member `index` of the control array whose ids are `ids`, in index order; an index
  // outside the array is a misuse, thrown as ui::ProgramError.
  int ArrayMember(std::span<const int> ids, int index) const;

 private:
  friend struct WindowAccess;  // the model's side, for backends (ui/backend.h)
  friend class Image;
  friend class Label;
  friend class ComboBox;
  friend class CheckBox;
  friend class OptionButton;
  friend class PushButton;
  friend class Timer;
  template <class T>
  friend class Single;

  ControlState& State(int id);
  const ControlState& State(int id) const;
  // Tells the peer what changed.
  void Changed(int id, Property what);
  void Create();
  void PlaceChanged();
  void PlacedByProgram();

  const WindowDesign* design_;
  std::vector<ControlState> controls_;
  std::unique_ptr<Peer> peer_;
  std::unique_ptr<MoveBack> moveBack_;
  std::string caption_;
  Twips left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int focus_ = -1;
  int events_ = 0;  // events of this window on the stack; it is freed only when none is
  bool closed_ = false;
  bool shown_ = false;
  bool modal_ = false;
  // The window whose own key order had the focus when this one appeared modeless (the sticker,
  // as Enter on its about button opens the about box): it takes the keyboard back when this one
  // closes while still active. Cleared when this window loses the activation.
  Window* keyedFrom_ = nullptr;
  Window** slot_ = nullptr;  // the window kind's instance pointer, cleared on close
};

// Every window kind exists at most once. Get() creates it hidden from its design, and raises its
// Load event, the first time it is used and again after it was closed. The instance pointer is
// set before Load runs, so a use from inside its own Load finds the window being loaded.
template <class T>
class Single {
 public:
  static T& Get() {
    if (instance_ == nullptr) {
      std::unique_ptr<T> window(new T());
      T& created = *window;
      instance_ = &created;
      created.slot_ = &instance_;
      Adopt(std::move(window));
      created.Create();
    }
    return *static_cast<T*>(instance_);
  }
  static bool Exists() { return instance_ != nullptr; }

 private:
  static inline Window* instance_ = nullptr;
};

// The owner of every live window: it frees a closed window once no event of it is running.
void Adopt(std::unique_ptr<Window> window);

}  // namespace ui
