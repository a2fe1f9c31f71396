// The windowless controls of a window: labels, images and frames, which the window draws itself
// and finds under the mouse by the model's rules (ui/backend.h), in pixels at the screen's DPI.
#pragma once

#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/fltk/pictures.h"

namespace ui::fltk {

class Scene {
 public:
  Scene(const ui::Window& window, int dpi) : window_(window), dpi_(dpi) {}

  // Where control `id` lies in the client area, in pixels.
  Box Place(int id) const;
  // What the frames around control `id` leave of the client area.
  Box Clip(int id) const;
  // Where control `id` shows: its place, or for an auto-size label the box of its text
  // (ui::LabelBox).
  Box Bounds(int id) const;

  // The windowless control under the point (client pixels) of a client area `width` × `height`,
  // the innermost of frames; -1 for the window's own ground.
  int HitTest(int x, int y, int width, int height) const;

  // The control whose tooltip shows at the point: the first in hit order under it that has one;
  // -1 for none.
  int TipAt(int x, int y, int width, int height) const;

  // Draws the window's ground and every windowless control within the current clip, or where
  // FLTK clips nothing, within `only` when given (and nothing outside it).
  void Paint(int width, int height, const Box* only = nullptr) const;

 private:
  struct Painter;
  // `dirty` is the bounds of the damage being drawn, which holds the current clip.
  void PaintFrame(int id, const Box& clip, const Box& dirty) const;
  void PaintLabel(int id, const Box& clip, const Box& dirty) const;
  void PaintImage(int id, const Box& clip) const;

  const ui::Window& window_;
  int dpi_;
  // Each control's place in twips as last asked for, and in pixels: a paint asks for the places
  // of every picture it walks past, at every tick.
  mutable std::vector<std::pair<Area, Box>> places_;
};

}  // namespace ui::fltk
