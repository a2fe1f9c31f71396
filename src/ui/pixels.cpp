// Pixels at a DPI, and where the windowless controls' pixels go.
#include "ui/pixels.h"

namespace ui {

// The sign is taken off first and put back last, so the rounding works on magnitudes alone; the
// result must fit an int.
int ScaleRounded(int a, int b, int c) {
  if (c == 0) return 0;
  const long long product = static_cast<long long>(a) * b;
  // Widened before the negation, since the lowest int has no positive counterpart in an int.
  const long long divisor = c < 0 ? -static_cast<long long>(c) : c;
  const bool negative = (product < 0) != (c < 0);
  // Half the divisor turns truncation into rounding: -15 * 144 / 1440 gives (2160 + 720) / 1440 =
  // 2, returned as -2.
  const long long quotient = ((product < 0 ? -product : product) + divisor / 2) / divisor;
  return static_cast<int>(negative ? -quotient : quotient);
}

Box Intersect(const Box& a, const Box& b) {
  const Area shared = Intersect(Area{a.x, a.y, a.w, a.h}, Area{b.x, b.y, b.w, b.h});
  return Box{shared.left, shared.top, shared.width, shared.height};
}

Box PixelsOf(const Area& area, int dpi) {
  const int left = TwipsToPixels(area.left, dpi);
  const int top = TwipsToPixels(area.top, dpi);
  // Sizes come from the rounded edges: at 96 DPI, left 8 and width 8 give edges 1 and 1, so width
  // 0.
  return Box{left, top, TwipsToPixels(area.Right(), dpi) - left,
             TwipsToPixels(area.Bottom(), dpi) - top};
}

PictureDrawing PictureIn(const ControlState& state, const Box& place, int dpi) {
  if (!state.picture || state.picture.Data()->sizes.empty()) return {};
  const resources::PictureData& picture = *state.picture.Data();
  if (state.design->stretch) return {BestSize(picture, place.w, place.h), place};
  const resources::Bitmap& bitmap = picture.sizes.front();
  const int width = bitmap.width * PictureScale(dpi);
  const int height = bitmap.height * PictureScale(dpi);
  // A bitmap larger than the place gets a negative offset and sticks out on both sides; nothing is
  // clipped here.
  return {&bitmap,
          Box{place.x + (place.w - width) / 2, place.y + (place.h - height) / 2, width, height}};
}

Box LabelBox(const ControlDesign& design, const Box& place, int textWidth, int textHeight) {
  if (design.kind != Kind::Label || !design.autoSize) return place;
  // Text of 60 in a place at 10, 40 wide, starts at 0.
  const int left =
      design.align == TextAlign::Center ? place.x + (place.w - textWidth) / 2 : place.x;
  return Box{left, place.y, textWidth, textHeight};
}

Box GroupBoxLine(const Box& place, int lineHeight) {
  const int top = place.y + lineHeight / 2 - 1;
  return Box{place.x, top, place.w, place.Bottom() - top};
}

Box CentredIn(const Box& screen, int width, int height) {
  return Box{screen.x + (screen.w - width) / 2, screen.y + (screen.h - height) / 2, width, height};
}

Box FocusMarkBox(const Box& place) {
  // A place at 10, 20 wide, gives 9 and 21: both end at 30.
  return Box{place.x - 1, place.y - 1, place.w + 1, place.h + 1};
}

}  // namespace ui
