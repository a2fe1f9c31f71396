// Tooltips for windowless controls (rectangles of the window) and common controls (their
// windows).
#include "ui/win32/tooltips.h"

#include "ui/win32/controls.h"
#include "ui/win32/libraries.h"
#include "ui/win32/scene.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {

// Keeps one tooltip control in step with the model by comparing the tools wanted now with those it
// holds, and sending the whole list again when they differ. Update syncs at once if the control
// exists; otherwise the first mouse move through Relay makes it and syncs then. The window, scene
// and controls are held by reference and must outlive this object.
Tooltips::Tooltips(HWND owner, HINSTANCE instance, const ui::Window& window, Scene& scene,
                   const NativeControls& controls)
    : owner_(owner), instance_(instance), window_(window), scene_(scene), controls_(controls) {}

void Tooltips::Relay(const MSG& message) {
  if (tooltip_ == nullptr) {
    // Other messages never make the control; after a failure the next mouse move tries again.
    if (message.message != WM_MOUSEMOVE || !LoadCommonControls()) return;
    tooltip_ =
        ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, owner_, nullptr, instance_, nullptr);
    if (tooltip_ == nullptr) return;
  }
  if (stale_) Sync();
  if (tools_.empty()) return;
  MSG copy = message;
  ::SendMessageW(tooltip_, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&copy));
}

void Tooltips::Drop() {
  if (tooltip_ == nullptr) return;
  ::DestroyWindow(tooltip_);
  tooltip_ = nullptr;
  // A new control starts without tools: were the old list kept, Sync would find it equal and add
  // none.
  tools_.clear();
  stale_ = true;
}

// Tools are added in hit-test order, and the tooltip control takes the first tool under the mouse,
// so a control's tip shows where the control is on top.
void Tooltips::Collect(int container, std::vector<Tool>& tools) {
  for (int id = 0; id < ControlCount(window_); ++id) {
    const ControlState& state = StateOf(window_, id);
    const ControlDesign& design = *state.design;
    if (design.container != container || !state.visible || design.kind == Kind::Timer) continue;
    // Contents go in before their frame, even when the frame has no tip itself; a hidden frame was
    // skipped above with all it holds.
    if (design.kind == Kind::Frame) Collect(id, tools);
    if (state.tooltip.empty()) continue;
    if (HWND child = controls_.Child(id)) {
      tools.push_back(Tool{reinterpret_cast<UINT_PTR>(child), true, RECT{}, Widen(state.tooltip)});
    } else {
      RECT box = scene_.Bounds(id);
      RECT clip = scene_.Clip(id);
      RECT rect{};
      // A box from x 10 to 50 under a clip ending at 30 gives a tool from 10 to 30; one clipped
      // away entirely gives none.
      if (::IntersectRect(&rect, &box, &clip)) {
        tools.push_back(Tool{static_cast<UINT_PTR>(id), false, rect, Widen(state.tooltip)});
      }
    }
  }
}

void Tooltips::Update() {
  stale_ = true;
  if (tooltip_ != nullptr) Sync();
}

void Tooltips::Sync() {
  stale_ = false;
  std::vector<Tool> wanted;
  Collect(-1, wanted);
  // The order counts too, as it decides which overlapping tool wins.
  if (wanted == tools_) return;
  for (const Tool& tool : tools_) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = owner_;
    // Owner and id together name the tool to delete, so they must match those it was added with.
    info.uId = tool.id;
    info.uFlags = tool.isWindow ? TTF_IDISHWND : 0;
    ::SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  for (Tool& tool : wanted) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.uFlags = tool.isWindow ? TTF_IDISHWND : 0;
    info.hwnd = owner_;
    info.uId = tool.id;
    info.rect = tool.rect;
    info.hinst = instance_;
    info.lpszText = tool.text.data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  }
  tools_ = std::move(wanted);
}

}  // namespace ui::win32
