// Layout in pixels at the screen's DPI, hit-testing and drawing of the windowless controls.
#include "ui/fltk/scene.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>

#include "ui/fltk/fonts.h"
#include "ui/pixels.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/x.H>

namespace ui::fltk {
namespace {

// A group box's line, as the dialogs of the desktop draw it: one light grey pixel.
constexpr Rgb kGroupLine{0xDCDCDC};

bool Covers(const Box& outer, const Box& inner) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.Right() <= outer.Right() &&
         inner.Bottom() <= outer.Bottom();
}

// A clip rectangle that FLTK's drawing honours only while it lives. Where the damage being drawn
// lies inside it already, the clip stays as it is (the X server is spared setting it and back).
class ClipTo {
 public:
  ClipTo(const Box& box, const Box& dirty) : pushed_(!Covers(box, dirty)) {
    if (pushed_) fl_push_clip(box.x, box.y, box.w, box.h);
  }
  ~ClipTo() {
    if (pushed_) fl_pop_clip();
  }
  ClipTo(const ClipTo&) = delete;
  ClipTo& operator=(const ClipTo&) = delete;

 private:
  bool pushed_;
};

bool Visible(const Box& box) {
  return !box.Empty() && fl_not_clipped(box.x, box.y, box.w, box.h) != 0;
}

}  // namespace

Box Scene::Place(int id) const {
  const Area place = AbsolutePlace(window_, id);
  if (id < 0) return PixelsOf(place, dpi_);
  if (static_cast<std::size_t>(id) >= places_.size()) {
    places_.resize(static_cast<std::size_t>(ControlCount(window_)) > places_.size()
                       ? static_cast<std::size_t>(ControlCount(window_))
                       : static_cast<std::size_t>(id) + 1,
                   {Area{-1, -1, -1, -1}, Box{}});
  }
  auto& [twips, pixels] = places_[static_cast<std::size_t>(id)];
  if (!(twips == place)) {
    twips = place;
    pixels = PixelsOf(place, dpi_);
  }
  return pixels;
}

Box Scene::Clip(int id) const {
  return PixelsOf(ContainerClip(window_, id), dpi_);
}

Box Scene::Bounds(int id) const {
  const Box place = Place(id);
  const ControlState& state = StateOf(window_, id);
  const ControlDesign& design = *state.design;
  if (design.kind != Kind::Label || !design.autoSize) return place;
  UseFont(design.font, state.bold, dpi_);
  return LabelBox(design, place, TextWidth(state.caption), LineHeight());
}

int Scene::HitTest(int x, int y, int width, int height) const {
  if (!Box{0, 0, width, height}.Contains(x, y)) return -1;
  return ControlAt(window_, [&](int id) { return Bounds(id).Contains(x, y); });
}

int Scene::TipAt(int x, int y, int width, int height) const {
  if (!Box{0, 0, width, height}.Contains(x, y)) return -1;
  return ControlAt(
      window_, [&](int id) { return Bounds(id).Contains(x, y); },
      [&](int id) { return !StateOf(window_, id).tooltip.empty(); });
}

// The model's walk in painting order, in pixels, within the bounds of the damage being drawn
// (`dirty`), which holds the current clip.
struct Scene::Painter {
  const Scene& scene;
  Box dirty;
  bool Covers(int id, const Box& area) const {
    return fltk::Covers(
        StateOf(scene.window_, id).design->kind == Kind::Frame ? scene.Place(id) : scene.Bounds(id),
        area);
  }
  void Ground(const Box& area) const {
    fl_color(ColourOf(scene.window_.Design().back));
    fl_rectf(area.x, area.y, area.w, area.h);
  }
  Box Inside(int frame, const Box& clip) const { return Intersect(clip, scene.Place(frame)); }
  void Draw(int id, const Box& clip) const {
    switch (StateOf(scene.window_, id).design->kind) {
      case Kind::Frame:
        scene.PaintFrame(id, clip, dirty);
        break;
      case Kind::Label:
        scene.PaintLabel(id, clip, dirty);
        break;
      default:
        scene.PaintImage(id, clip);
        break;
    }
  }
};

// Only the bounds of the damage are drawn: a tick damages the remaining time's text, and a
// picture it touches by a pixel is drawn in that pixel's rows alone, not all of it (the X server
// would drop the rest, but only after the program sent it). What the covering control hides
// there (for the text, the window's ground and the rows beneath the label) is not drawn at all.
void Scene::Paint(int width, int height, const Box* only) const {
  Painter painter{*this, {}};
  Box& dirty = painter.dirty;
  // The clip region's bounds, read as they are: fl_clip_box would make and free two regions
  // (four allocations) at every tick to intersect them.
  dirty = Box{0, 0, width, height};
  if (Fl_Region region = fl_clip_region(); region == nullptr) {
    if (only != nullptr) dirty = Intersect(dirty, *only);
  } else {
    if (XEmptyRegion(region)) return;
    XRectangle bounds;
    XClipBox(region, &bounds);
    dirty = Intersect(dirty, Box{bounds.x, bounds.y, bounds.width, bounds.height});
  }
  if (dirty.Empty()) return;
  PaintArea(window_, painter, dirty);
}

void Scene::PaintFrame(int id, const Box& clip, const Box& dirty) const {
  const ControlDesign& design = *StateOf(window_, id).design;
  const Box place = Place(id);
  const Box area = Intersect(place, clip);
  if (!Visible(area)) return;
  ClipTo clipped(area, dirty);
  fl_color(ColourOf(design.back));
  fl_rectf(area.x, area.y, area.w, area.h);
  if (!HoldsNativeControls(window_, id)) return;
  UseFont(design.font, design.font.bold, dpi_);
  const Box line = GroupBoxLine(place, LineHeight());
  fl_color(ColourOf(kGroupLine));
  fl_rect(line.x, line.y, line.w, line.h);
}

void Scene::PaintLabel(int id, const Box& clip, const Box& dirty) const {
  const ControlState& state = StateOf(window_, id);
  const ControlDesign& design = *state.design;
  const Box box = Bounds(id);
  const Box area = Intersect(box, clip);
  if (!Visible(area)) return;
  ClipTo clipped(area, dirty);
  if (!design.transparent) {
    fl_color(ColourOf(design.back));
    fl_rectf(area.x, area.y, area.w, area.h);
  }
  if (state.caption.empty()) return;
  fl_color(ColourOf(state.fore));
  // One line, as the remaining time always is, shows whole: where the face that stands in for
  // the design's is wider, at the largest size that fits the box.
  const std::string_view caption = state.caption;
  // (A character's own test: find_first_of would search the set once for every character.)
  if (std::none_of(caption.begin(), caption.end(), [](char c) { return c == '\r' || c == '\n'; })) {
    if (design.autoSize) {
      UseFont(design.font, state.bold, dpi_);
    } else {
      UseFittingFont(design.font, state.bold, dpi_, caption, box.w);
    }
    const int width = TextWidth(caption);
    DrawLine(caption, design.align == TextAlign::Center ? box.x + (box.w - width) / 2 : box.x,
             box.y);
    return;
  }
  UseFont(design.font, state.bold, dpi_);
  const int lineHeight = LineHeight();
  int y = box.y;
  const auto lines =
      design.autoSize ? std::vector<std::string_view>{caption} : WrapLines(caption, box.w);
  for (std::string_view line : lines) {
    if (y >= box.Bottom()) break;
    const int x = design.align == TextAlign::Center ? box.x + (box.w - TextWidth(line)) / 2 : box.x;
    DrawLine(line, x, y);
    y += lineHeight;
  }
}

// A picture outside the damage is not looked at: a tick walks past every picture of the sticker.
void Scene::PaintImage(int id, const Box& clip) const {
  const Box place = Place(id);
  if (place.x >= clip.Right() || clip.x >= place.Right() || place.y >= clip.Bottom() ||
      clip.y >= place.Bottom()) {
    return;
  }
  const Box area = Intersect(place, clip);
  if (area.Empty()) return;
  const PictureDrawing picture = PictureIn(StateOf(window_, id), place, dpi_);
  if (picture.bitmap == nullptr || !InkUnder(*picture.bitmap, picture.dest, area) ||
      !Visible(area)) {
    return;
  }
  DrawBitmap(*picture.bitmap, picture.dest, area);
}

}  // namespace ui::fltk
