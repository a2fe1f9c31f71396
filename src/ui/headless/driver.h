// The headless backend's driver: runs a whole program on its own thread against an in-memory
// backend with a virtual clock, and lets a test use it as a person would. Only one of the two
// threads runs at a time: every call hands its work to the program thread and returns when the
// program is idle again (waiting for input, with no timer due up to the virtual clock's time).
// So a test can go on driving the program while a modal dialog waits inside a timer tick.
//
// Virtual time: a timer enabled at its window's creation, or enabled later, is due one interval
// after the clock of that moment. Due timers fire earliest first (ties in the order the timers were
// created), the clock set to each one's due time. After a tick due at d returns, the next is due
// at d + interval, or at the clock if the tick ran past that (waiting in a modal dialog, say): it
// then fires at once and keeps its period from there. A timer never fires while its own tick
// runs, and never after its window closed.
//
// Activation: showing a window activates it, unless another window or a message box stands
// modal; a message box takes no activation. Whenever the active window changes, the one that was
// active gets its lost-focus event once. Closing the active window hands the activation back,
// without events, to the shown window that was active before it (the owner of a modal dialog, the
// sticker under the about box), or to none.
//
// Failures: an exception escaping `main` or a handler is rethrown from the driver call during
// which it escaped (the program goes on, unless it came from `main` itself). After ui::End the
// reads still show the windows as they were at the end. The driver must not be used from the
// program's own thread (std::logic_error).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/accessible_tree.h"
#include "ui/backend.h"

namespace ui::headless {

struct StackingCall {
  std::intptr_t window;  // the window's handle
  Stacking stacking;
  friend bool operator==(const StackingCall&, const StackingCall&) = default;
};

// What a screen reader was told: node `change.node` of window `window` changed.
struct AccessibleEvent {
  std::string window;  // the window's design name
  AccessibleChange change;
  friend bool operator==(const AccessibleEvent&, const AccessibleEvent&) = default;
};

struct MessageBoxShown {
  std::string prompt;
  std::string title;
};

// A copy of one control's state, read on the program thread.
struct ControlView {
  Kind kind;
  std::string caption;
  std::string tooltip;
  std::string accessibleName;
  std::uintptr_t picture = 0;  // the picture's handle; 0 for none
  const resources::PictureData* pictureData = nullptr;
  bool visible = true;
  std::vector<std::string> items;
  int listIndex = -1;
  int value = 0;
  Twips left = 0, top = 0, width = 0, height = 0;
  bool bold = false;
  Rgb fore;
  bool focused = false;
  bool timerEnabled = false;
  // The size in pixels at 96 DPI that the caption shows at: the design's, or where the headless
  // face (Options::characterWidth) makes it too wide for its control, the largest at which it
  // fits (ui::FittingSize). 0 for a control without a caption.
  int textSize = 0;
};

struct WindowView {
  std::string caption;
  Twips left = 0, top = 0, width = 0, height = 0;
  bool shown = false;
  bool modal = false;
  bool active = false;
  bool takesInput = true;  // false while another window is modal
  std::intptr_t handle = 0;
  // Where the native window stands: the model's place, unless the system keeps it elsewhere.
  Twips nativeLeft = 0, nativeTop = 0;
  int movesBack = 0;  // moves back to the model's place after the system moved the window
};

struct Options {
  // The primary monitor's area: 1024 × 768 pixels at 15 twips per pixel, at the desktop's origin.
  Twips screenLeft = 0;
  Twips screenTop = 0;
  Twips screenWidth = 15360;
  Twips screenHeight = 11520;
  // The headless backend's one face, its whole measure: every character of a text is this share
  // of the font's size wide (Arial's letters average about half of it; DejaVu Sans's are wider).
  double characterWidth = 0.5;
  // The keys that other runs of the program hold on this desktop (ui::HandOver): a start under
  // one of them hands over to that run and ends.
  std::vector<std::string> runningKeys = {};
  // The virtual clock's start, local time.
  LocalMoment start =
      std::chrono::local_days{std::chrono::year{2024} / 12 / 1} + std::chrono::hours{12};
};

class Program {
 public:
  explicit Program(Options options = {});
  // Ends the program thread if it still runs and destroys every window and the program state.
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Installs the headless backend and runs `main` (program::Main, say) on the program thread;
  // returns when it is idle: after main returned, or while a modal window it opened waits for
  // input.
  void Start(std::function<void()> main);

  // --- input, as a person gives it. Each returns false, doing nothing, when the window does not
  // exist, is not shown, or takes no input because another window or a message box is modal, or
  // when the program has ended; for a control also when it does not exist, is hidden (itself or
  // the frame it lies in), is a timer, or is not of the kind the input needs; true otherwise.
  // Using a window's control first activates that window (the previously active one loses focus);
  // pressing a control that takes the focus (tab index 0 or more) gives it the focus.
  // Click: images, labels and push buttons raise Click; a check box toggles; an option button is
  // chosen (Click when it changes); a drop-down list or a frame only takes the press. A click on a
  // shown window that a modal window keeps from input is refused, and brings that modal window
  // to the front.
  bool Click(std::string_view window, std::string_view control, int index = -1);
  bool Choose(std::string_view window, std::string_view control, int item);  // drop-down list
  bool SetCheck(std::string_view window, std::string_view control, int value);
  bool ChooseOption(std::string_view window, std::string_view control, int index);
  // Moving the mouse over a window does not activate it; an empty `control` is the window's own
  // ground (no control).
  bool MouseMove(std::string_view window, std::string_view control, int index = -1);
  // Only a control that takes the focus can be given it.
  bool Focus(std::string_view window, std::string_view control, int index = -1);
  // A key to the active window (through its key preview when it has one); shift: ui::kShiftMask…
  bool PressKey(Key key, int shift = 0);
  // A later start in the same folder hands over to this run (ui::input::HandedOver); false when
  // the program no longer runs.
  bool HandOver();
  bool CloseWindow(std::string_view window);  // its close button: windows with a title bar only
  bool Activate(std::string_view window);
  void ActivateOtherProgram();  // a window of another program becomes active
  // The window manager puts a shown window at (left, top) by itself, as an Alt+drag does or a
  // window manager that keeps a window elsewhere than asked. A window with a title bar stays
  // there; one the program places alone is moved back (WindowView::movesBack), until the system
  // has refused its place a few times in a row (ui::MoveBack). False when the window is not shown.
  bool SystemMove(std::string_view window, Twips left, Twips top);
  // The primary monitor changes to `width` × `height` twips at (left, top), and every live window
  // hears of it.
  void ChangeScreen(Twips width, Twips height, Twips left = 0, Twips top = 0);
  // A screen reader carries out node `node`'s action (ui/accessible_tree.h) in a window that takes
  // input, clicking a button or link in its middle as the model's geometry places it; the window
  // is not activated. False, doing nothing, as above, and for a node that does not exist or has
  // no action.
  bool PerformAction(std::string_view window, int node);
  // The open message box's OK button; false when none is open.
  bool DismissMessageBox();
  // Advances the virtual clock by `ms`; timers fire in order of their due time, each tick seeing
  // the clock at its own time.
  void Advance(std::chrono::milliseconds ms);
  // The wall clock jumps by `delta`, forward or back (a daylight-saving change, the user setting
  // the clock, a resume from sleep), while no time passes for the timers: each stays due as long
  // from now as it was, and none fires.
  void StepClock(std::chrono::milliseconds delta);
  // Forgets what the reads below recorded so far (stacking calls, opened targets, message boxes,
  // the creation order) and frees their memory: a long run measures the program's memory alone.
  void ClearRecords();

  // --- reading
  bool Exists(std::string_view window) const;
  std::optional<WindowView> Window(std::string_view window) const;
  // nullopt when the window or the control does not exist.
  std::optional<ControlView> Control(std::string_view window, std::string_view control,
                                     int index = -1) const;
  std::optional<std::string> ActiveWindow() const;
  // The window's accessible tree as a screen reader finds it now; nullopt when it does not exist.
  std::optional<AccessibleTree> Accessible(std::string_view window) const;
  // From this call on, the model's stream of what a screen reader is told (every change, window
  // shown, closed, activated, focus moved), in order, as both bridges hear it; ClearRecords
  // empties it. Off until asked: until then the model, hearing nobody listen, works nothing out.
  void RecordAccessibleEvents();
  std::vector<AccessibleEvent> AccessibleEvents() const;
  // Every stacking the program applied, and every target it handed to the system's opener.
  std::vector<StackingCall> StackingCalls() const;
  std::vector<std::string> OpenedTargets() const;
  std::vector<MessageBoxShown> MessageBoxes() const;  // every box shown, in order
  bool MessageBoxOpen() const;
  bool Ended() const;  // ui::End was called
  LocalMoment Now() const;
  // Names of the windows in the order they were created.
  std::vector<std::string> CreationOrder() const;
  // The keys the program took for its run (ui::HandOver), and those of other runs it handed over
  // to instead.
  std::vector<std::string> HeldKeys() const;
  std::vector<std::string> HandedOverTo() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::headless
