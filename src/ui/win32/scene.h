// The windowless scene of a window: its labels, images and frames laid out in client pixels at
// the window's DPI, hit-tested and painted by the model's rules (ui/backend.h) into a back buffer
// before one copy to the screen (no flicker).
#pragma once

#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/win32/gdi.h"
#include "ui/win32/paint.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

class Scene {
 public:
  Scene(HWND hwnd, const ui::Window& window, GdiCache& gdi);
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  void SetDpi(int dpi);
  int Dpi() const { return dpi_; }

  // The place of control `id` in client pixels, from the model's place inside its frames.
  RECT Place(int id) const;
  // What the frames around `id` leave of the client area.
  RECT Clip(int id) const;
  // Where a windowless control shows: its place, or for an auto-size label the box of its text
  // (ui::LabelBox).
  RECT Bounds(int id);
  // The windowless control under `point` (a frame's contents before the frame); -1 for none.
  int HitTest(POINT point);

  // Paints `area` of the client area into the back buffer; false when there is no memory for it.
  bool Paint(const RECT& area);
  // A label's caption changed: its text is kept ready for painting, so a paint builds no string.
  void CaptionChanged(int id);
  HDC BufferDc() const { return buffer_.Dc(); }
  // The group-box theme is that of a DPI and a theme: opened again when either changes.
  void ThemeChanged();

 private:
  const ControlState& State(int id) const { return StateOf(window_, id); }
  const ControlDesign& DesignOf(int id) const { return *StateOf(window_, id).design; }
  struct Painter;
  void PaintFrame(int id, const RECT& clip);
  void PaintLabel(int id, const RECT& clip);
  void PaintImage(int id, const RECT& clip);

  HWND hwnd_;
  const ui::Window& window_;
  GdiCache& gdi_;
  int dpi_ = 96;
  BackBuffer buffer_;
  std::vector<std::wstring> texts_;  // labels' captions as the system draws them, by control id
  HANDLE theme_ = nullptr;  // the button theme for group boxes; nullptr without visual styles
};

}  // namespace ui::win32
