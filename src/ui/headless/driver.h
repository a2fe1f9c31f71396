// The headless backend's driver: runs a whole program on its own thread against an in-memory
// backend with a virtual clock, and lets a test use it as a person would. Only one of the two
// threads runs at a time: every call hands its work to the program thread and returns when the
// program is idle again (waiting for input, with no timer due up to the virtual clock's time).
// So a test can go on driving the program while a modal dialog waits inside a timer tick.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace ui::headless {

struct SetWindowPosCall {
  std::intptr_t window;
  std::intptr_t insertAfter;
  int x, y, cx, cy;
  unsigned flags;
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
};

struct WindowView {
  std::string caption;
  Twips left = 0, top = 0, width = 0, height = 0;
  bool shown = false;
  bool modal = false;
  bool active = false;
  bool takesInput = true;  // false while another window is modal
  std::intptr_t handle = 0;
};

struct Options {
  Twips screenWidth = 15360;  // 1024 pixels at 15 twips per pixel
  Twips screenHeight = 11520;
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

  // Installs the headless backend and runs `main` (core::Main, say) on the program thread; returns
  // when it is idle: after main returned, or while a modal window it opened waits for input.
  void Start(std::function<void()> main);

  // --- input, as a person gives it. Each returns false, doing nothing, when the window does not
  // exist, is not shown, or takes no input because another window is modal; true otherwise.
  // Using a window's control first activates that window (the previously active one loses focus).
  bool Click(std::string_view window, std::string_view control, int index = -1);
  bool Choose(std::string_view window, std::string_view control, int item);  // drop-down list
  bool SetCheck(std::string_view window, std::string_view control, int value);
  bool ChooseOption(std::string_view window, std::string_view control, int index);
  bool MouseMove(std::string_view window, std::string_view control, int index = -1);
  bool Focus(std::string_view window, std::string_view control, int index = -1);
  // A key to the active window (through its key preview when it has one); shift: ui::kShiftMask…
  bool PressKey(int keyCode, int shift = 0);
  bool CloseWindow(std::string_view window);  // its close button
  bool Activate(std::string_view window);
  void ActivateOtherProgram();  // a window of another program becomes active
  // The open message box's OK button; false when none is open.
  bool DismissMessageBox();
  // Advances the virtual clock by `ms`; timers fire in order of their due time, each tick seeing
  // the clock at its own time.
  void Advance(std::chrono::milliseconds ms);

  // --- reading
  bool Exists(std::string_view window) const;
  std::optional<WindowView> Window(std::string_view window) const;
  // nullopt when the window or the control does not exist.
  std::optional<ControlView> Control(std::string_view window, std::string_view control,
                                     int index = -1) const;
  std::optional<std::string> ActiveWindow() const;
  std::vector<SetWindowPosCall> SetWindowPosCalls() const;
  std::vector<std::string> Launches() const;
  std::vector<MessageBoxShown> MessageBoxes() const;  // every box shown, in order
  bool MessageBoxOpen() const;
  bool Ended() const;  // ui::End was called
  LocalMoment Now() const;
  // Names of the windows in the order they were created.
  std::vector<std::string> CreationOrder() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ui::headless
