// The pictures on the screen: a bitmap drawn pixel for pixel into a rectangle (nearest
// neighbour, so a whole factor keeps every pixel square), and the window icons.
#pragma once

#include <FL/Fl_RGB_Image.H>

#include <memory>
#include <vector>

#include "resources/pictures.h"
#include "ui/pixels.h"

namespace ui::fltk {

// Draws `bitmap` into `dest` in the current window, only within `clip`: each destination pixel
// shows the source pixel under its centre; transparent pixels leave the ground as it is.
void DrawBitmap(const resources::Bitmap& bitmap, const Box& dest, const Box& clip);
// Whether DrawBitmap would draw any pixel: some opaque pixel of `bitmap` may show within `clip`.
bool InkUnder(const resources::Bitmap& bitmap, const Box& dest, const Box& clip);

// The window icons of `picture` at the sizes desktops ask for, largest first.
class IconSet {
 public:
  explicit IconSet(const resources::PictureData& picture);
  const Fl_RGB_Image** Images() { return pointers_.data(); }
  int Count() const { return static_cast<int>(pointers_.size()); }

 private:
  std::vector<std::vector<unsigned char>> pixels_;
  std::vector<std::unique_ptr<Fl_RGB_Image>> images_;
  std::vector<const Fl_RGB_Image*> pointers_;
};

}  // namespace ui::fltk
