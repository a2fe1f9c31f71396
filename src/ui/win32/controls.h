// The common controls of a window: drop-down lists, check boxes, option buttons and push buttons
// as native child windows, made in tab order, kept in step with the model, and their
// notifications turned into the model's input.
#pragma once

#include <vector>

#include "ui/backend.h"
#include "ui/win32/gdi.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

class Scene;

class NativeControls {
 public:
  NativeControls(HWND parent, HINSTANCE instance, ui::Window& window, GdiCache& gdi,
                 const Scene& scene);
  NativeControls(const NativeControls&) = delete;
  NativeControls& operator=(const NativeControls&) = delete;

  // The child of control `id`; nullptr for a windowless control.
  HWND Child(int id) const;
  // The control whose child window is `child`; -1 for none.
  int IdOf(HWND child) const;
  // The window has common controls, so Tab, the arrows and access keys go through the dialog
  // manager.
  bool Any() const { return any_; }

  // The model changed `what` of control `id`.
  void Changed(int id, Property what);
  // A notification (WM_COMMAND) from the child of control `id`.
  void Command(int id, int code);
  // Every child at its place and shown as the model says (after a frame moved or a DPI change).
  void LayOut();
  // The fonts of a new DPI.
  void ApplyFonts();

 private:
  bool IsNative(int id) const;
  void Create();
  void Place(int id);
  void FillList(int id);
  // The design's font at the largest size at which the control's text fits its room.
  HFONT FittingFont(int id);
  // The control takes that font anew (its text changed).
  void Refit(int id);

  HWND parent_;
  HINSTANCE instance_;
  ui::Window& window_;
  GdiCache& gdi_;
  const Scene& scene_;
  std::vector<HWND> children_;  // by control id; nullptr for windowless controls
  bool any_ = false;
};

}  // namespace ui::win32
