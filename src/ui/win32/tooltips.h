// The tooltips of a window: one tooltip control whose tools are the visible controls that have a
// tip, in hit-test order, fed with the mouse messages of the window and its controls by the event
// loop (no subclassing). The control is made when the mouse first comes by.
#pragma once

#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

class NativeControls;
class Scene;

class Tooltips {
 public:
  Tooltips(HWND owner, HINSTANCE instance, const ui::Window& window, Scene& scene,
           const NativeControls& controls);
  Tooltips(const Tooltips&) = delete;
  Tooltips& operator=(const Tooltips&) = delete;

  // The tools again from the model's tips, places and visibility; nothing is sent when they are
  // what the control holds already, or when there is no control yet.
  void Update();
  // A mouse message of the window or one of its controls, for the tooltip to follow the mouse.
  void Relay(const MSG& message);
  // Destroys the tooltip control; the next mouse message makes it again with the same tools.
  void Drop();

 private:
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
  void Collect(int container, std::vector<Tool>& tools);
  void Sync();

  HWND owner_;
  HINSTANCE instance_;
  HWND tooltip_ = nullptr;  // owned by the window: destroyed with it
  const ui::Window& window_;
  Scene& scene_;
  const NativeControls& controls_;
  std::vector<Tool> tools_;  // what the control holds
  bool stale_ = true;        // the model changed since the tools were last compared
};

}  // namespace ui::win32
