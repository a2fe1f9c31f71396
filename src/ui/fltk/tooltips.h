// Tooltips of the windowless controls: FLTK shows a widget's tip; the window, as one widget,
// hands it the area and text of the control under the mouse.
#pragma once

#include <FL/Fl_Widget.H>

#include <map>
#include <string>

#include "ui/fltk/pictures.h"

namespace ui::fltk {

// The look of every tooltip at `dpi`: the desktop's small sans face, white with a grey border.
void SetUpTooltips(int dpi);

class Tooltips {
 public:
  explicit Tooltips(Fl_Widget& owner) : owner_(owner) {}
  Tooltips(const Tooltips&) = delete;
  Tooltips& operator=(const Tooltips&) = delete;
  ~Tooltips();

  // The mouse is over control `id`, which covers `area` (client pixels) and whose tip is `text`.
  // Moving within the same control keeps its tip, which goes after some seconds; an empty text
  // or id -1 shows none.
  void Hover(int id, const Box& area, const std::string& text);
  // The tip of `id` changed or its control moved or hid: a tip it shows goes away.
  void Forget(int id);
  // The mouse left the window, or the window went away.
  void Leave();

 private:
  void Hide();
  static void OnShownLongEnough(void* data);

  Fl_Widget& owner_;
  int id_ = -1;
  std::map<int, std::string> texts_;  // by control; FLTK keeps the pointer while the tip is up
};

}  // namespace ui::fltk
