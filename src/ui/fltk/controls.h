// The toolkit's own controls of a window: drop-down lists (Fl_Choice), check boxes, option
// buttons and push buttons, made from the model's state in tab order (FLTK moves the focus in
// child order), kept in step with it, and reporting what the user does.
#pragma once

#include <FL/Fl_Widget.H>

#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/fltk/pictures.h"

class Fl_Group;

namespace ui::fltk {

class Scene;

class Controls {
 public:
  // Makes the controls as children of `group` (the window), placed by `scene`.
  Controls(Fl_Group& group, ui::Window& window, const Scene& scene, int dpi);
  Controls(const Controls&) = delete;
  Controls& operator=(const Controls&) = delete;
  // The window's widgets must be gone already: Fl_Group::clear() deletes them, and nothing
  // here touches them again.
  ~Controls();

  bool Any() const { return any_; }
  // The widget of control `id`; nullptr for a windowless control.
  Fl_Widget* Widget(int id) const;
  // The model changed control `id` in `what`.
  void Changed(int id, Property what);
  // Puts the keyboard focus on the control that the model asked for while the window was
  // hidden; false when there was none.
  bool TakePendingFocus();
  // The window is about to show: the captions are fitted to their controls from now on. Until
  // then nothing is fitted: a fitting opens the face at each size it tries, and a window loaded
  // at the start and never shown (the options dialog) paid for those at every start.
  void StartFitting();
  // The window's model is gone: no control reports anything from now on.
  void Detach() { window_ = nullptr; }

  // For the controls' callbacks and handlers.
  void Report(int id);
  void Focused(int id);

 public:
  struct Entry;  // one control: its widget and the texts the widget points to

 private:
  // The caption's size: the largest not above the design's at which it fits the control.
  void Fit(int id);
  void Place(int id);
  void Fill(int id);
  void Show(int id);
  void SetCaption(int id);

  Fl_Group& group_;
  ui::Window* window_;
  const Scene& scene_;
  int dpi_;  // the captions' sizes are fitted at it
  bool any_ = false;
  bool fitting_ = false;
  int pendingFocus_ = -1;
  std::vector<std::unique_ptr<Entry>> entries_;  // by control id; empty for the windowless
};

}  // namespace ui::fltk
