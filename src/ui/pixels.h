// The model's rules in pixels, which every backend draws by: twips to pixels at a DPI, the whole
// factor by which pictures grow, a font's pixel size, and where the windowless controls' pixels
// go (a picture in its place, an auto-size label's box, a group box's line, a window centred on
// the screen). A backend measures text and draws; the numbers come from here.
#pragma once

#include "resources/pictures.h"
#include "ui/backend.h"

namespace ui {

inline constexpr int kBaseDpi = 96;  // the DPI the designs are made for
inline constexpr int kTwipsPerInch = 1440;

// a * b / c rounded to the nearest whole number, halves away from zero; 0 when c is 0.
int ScaleRounded(int a, int b, int c);

inline int TwipsToPixels(Twips twips, int dpi) {
  return ScaleRounded(twips, dpi, kTwipsPerInch);
}
inline Twips PixelsToTwips(int pixels, int dpi) {
  return ScaleRounded(pixels, kTwipsPerInch, dpi);
}
// Pictures grow by whole factors only, so their pixels stay crisp.
inline int PictureScale(int dpi) {
  return dpi / kBaseDpi > 1 ? dpi / kBaseDpi : 1;
}
// A font's em height in pixels for `points` at `dpi`; at least one pixel.
inline int FontPixels(double points, int dpi) {
  const int pixels = static_cast<int>(points * dpi / 72.0 + 0.5);
  return pixels > 0 ? pixels : 1;
}
// A length given in pixels at 96 DPI, at `dpi`.
inline int Scaled(int pixelsAt96, int dpi) {
  return ScaleRounded(pixelsAt96, dpi, kBaseDpi);
}

// A rectangle in pixels.
struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  int Right() const { return x + w; }
  int Bottom() const { return y + h; }
  bool Empty() const { return w <= 0 || h <= 0; }
  bool Contains(int px, int py) const {
    return px >= x && py >= y && px < Right() && py < Bottom();
  }
  friend constexpr bool operator==(const Box&, const Box&) = default;
};

// The part two boxes share; without one, an empty box at the larger left and top (as
// ui::Intersect for areas).
Box Intersect(const Box& a, const Box& b);
// An area in twips as pixels at `dpi`: each edge rounded on its own, so that areas that meet in
// twips meet in pixels.
Box PixelsOf(const Area& area, int dpi);

// How the picture of an image control is drawn into its place (pixels at `dpi`): stretched, the
// size that suits the place, filling it; else its natural size grown by PictureScale and
// centred on the place. No bitmap for a control without a picture.
struct PictureDrawing {
  const resources::Bitmap* bitmap = nullptr;
  Box dest;
};
PictureDrawing PictureIn(const ControlState& state, const Box& place, int dpi);

// Where a windowless control shows, given its place: an auto-size label's box fits its one line
// of text (`textWidth` × `textHeight`, as the backend measures it with the label's font),
// keeping the place's left edge, or its centre when the text is centred; anything else fills its
// place.
Box LabelBox(const ControlDesign& design, const Box& place, int textWidth, int textHeight);

// A group box without caption (a frame that holds native controls): its line runs round the
// frame's place from where a caption's middle would be, `lineHeight` being the height of a line
// in the frame's font.
Box GroupBoxLine(const Box& place, int lineHeight);

// The focus mark of a button at `place`: one device pixel round it on the left and top, its
// right and bottom edges on the place's last column and row, at every DPI.
Box FocusMarkBox(const Box& place);

// A window of `width` × `height` pixels centred on `screen`.
Box CentredIn(const Box& screen, int width, int height);

}  // namespace ui
