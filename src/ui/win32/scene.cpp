// Layout, hit-testing and painting of the windowless controls.
#include "ui/win32/scene.h"

#include <vsstyle.h>

#include <string>

#include "ui/win32/dpi.h"
#include "ui/win32/libraries.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {
namespace {

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{};
  if (!::IntersectRect(&r, &a, &b)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT ToPixels(const Area& area, int dpi) {
  return RectOf(PixelsOf(area, dpi));
}

}  // namespace

Scene::Scene(HWND hwnd, const ui::Window& window, GdiCache& gdi)
    : hwnd_(hwnd), window_(window), gdi_(gdi), dpi_(WindowDpi(hwnd)) {
  buffer_.Reserve(1, 1);
  texts_.resize(static_cast<std::size_t>(ControlCount(window)));
  for (int id = 0; id < ControlCount(window); ++id) CaptionChanged(id);
}

void Scene::CaptionChanged(int id) {
  if (DesignOf(id).kind == Kind::Label) {
    WidenInto(texts_[static_cast<std::size_t>(id)], State(id).caption);
  }
}

Scene::~Scene() {
  CloseTheme(theme_);
}

void Scene::SetDpi(int dpi) {
  dpi_ = dpi;
  buffer_.ReleaseFont();  // the fonts of the old DPI are freed next
  ThemeChanged();         // the theme's metrics are those of the DPI it was opened at
}

void Scene::ThemeChanged() {
  CloseTheme(theme_);
  theme_ = nullptr;
}

RECT Scene::Place(int id) const {
  return ToPixels(AbsolutePlace(window_, id), dpi_);
}

RECT Scene::Clip(int id) const {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  if (DesignOf(id).container < 0) return client;
  return Intersect(client, ToPixels(ContainerClip(window_, id), dpi_));
}

RECT Scene::Bounds(int id) {
  RECT place = Place(id);
  const ControlDesign& design = DesignOf(id);
  if (design.kind != Kind::Label || !design.autoSize) return place;
  HDC dc = buffer_.Dc();
  if (dc == nullptr) return place;
  const std::wstring& text = texts_[static_cast<std::size_t>(id)];
  int saved = ::SaveDC(dc);
  ::SelectObject(dc, gdi_.Font(design.font, State(id).bold));
  RECT measured{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::RestoreDC(dc, saved);
  return RectOf(LabelBox(design, BoxOf(place), measured.right - measured.left,
                         measured.bottom - measured.top));
}

int Scene::HitTest(POINT point) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  if (!::PtInRect(&client, point)) return -1;
  return ControlAt(window_, [&](int id) {
    RECT box = Bounds(id);
    return ::PtInRect(&box, point) != FALSE;
  });
}

// The model's walk in painting order, in client pixels.
struct Scene::Painter {
  Scene& scene;
  // What lies below a control that paints every pixel of the area is never seen: a refresh of
  // the sticker's text paints that label and what lies above it, not the bar and ground below.
  bool Covers(int id, const RECT& area) const {
    RECT covered = Intersect(
        scene.DesignOf(id).kind == Kind::Frame ? scene.Place(id) : scene.Bounds(id), area);
    return ::EqualRect(&covered, &area) && !::IsRectEmpty(&area);
  }
  void Ground(const RECT& area) const {
    ::FillRect(scene.buffer_.Dc(), &area, scene.gdi_.Ground(scene.window_.Design().back));
  }
  RECT Inside(int frame, const RECT& clip) const { return Intersect(clip, scene.Place(frame)); }
  void Draw(int id, const RECT& clip) const {
    switch (scene.DesignOf(id).kind) {
      case Kind::Frame:
        scene.PaintFrame(id, clip);
        break;
      case Kind::Label:
        scene.PaintLabel(id, clip);
        break;
      default:
        scene.PaintImage(id, clip);
        break;
    }
  }
};

bool Scene::Paint(const RECT& area) {
  RECT client;
  ::GetClientRect(hwnd_, &client);
  if (!buffer_.Reserve(client.right, client.bottom)) return false;
  Painter painter{*this};
  PaintArea(window_, painter, Intersect(client, area));
  return true;
}

void Scene::PaintFrame(int id, const RECT& clip) {
  const ControlDesign& design = DesignOf(id);
  RECT place = Place(id);
  RECT area = Intersect(place, clip);
  if (::IsRectEmpty(&area)) return;
  HDC dc = buffer_.Dc();
  ::FillRect(dc, &area, gdi_.Ground(design.back));
  if (!HoldsNativeControls(window_, id)) return;
  int saved = ::SaveDC(dc);
  ::SelectObject(dc, gdi_.Font(design.font, design.font.bold));
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  RECT border = RectOf(GroupBoxLine(BoxOf(place), metrics.tmHeight));
  ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  if (theme_ == nullptr) theme_ = OpenTheme(hwnd_, L"BUTTON");
  if (theme_ != nullptr) {
    DrawThemePart(theme_, dc, BP_GROUPBOX, GBS_NORMAL, border);
  } else {
    ::DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
  }
  ::RestoreDC(dc, saved);
}

void Scene::PaintLabel(int id, const RECT& clip) {
  const ControlDesign& design = DesignOf(id);
  const ControlState& state = State(id);
  RECT box = Bounds(id);
  RECT area = Intersect(box, clip);
  if (::IsRectEmpty(&area)) return;
  HDC dc = buffer_.Dc();
  const std::wstring& text = texts_[static_cast<std::size_t>(id)];
  // A label of one line shows it whole: where the face that stands in for the design's is wider,
  // at the largest size that fits its box.
  const bool oneLine = text.find_first_of(L"\r\n") == std::wstring::npos;
  buffer_.SelectFont(design.autoSize || !oneLine ? gdi_.Font(design.font, state.bold)
                                                 : gdi_.FittingFont(dc, design.font, state.bold,
                                                                    text, box.right - box.left));
  // DrawText keeps the text inside its box: a clip is needed only where the area cuts the box.
  const bool clipped = !::EqualRect(&area, &box);
  int saved = 0;
  if (clipped) {
    saved = ::SaveDC(dc);
    ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  }
  if (!design.transparent) ::FillRect(dc, &box, gdi_.Ground(design.back));
  ::SetTextColor(dc, gdi_.TextColour(state.fore));
  ::SetBkMode(dc, TRANSPARENT);
  UINT format = DT_NOPREFIX | (design.align == TextAlign::Center ? DT_CENTER : DT_LEFT) |
                (design.autoSize ? DT_SINGLELINE : DT_WORDBREAK);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, format);
  if (clipped) ::RestoreDC(dc, saved);
}

void Scene::PaintImage(int id, const RECT& clip) {
  const PictureDrawing picture = PictureIn(State(id), BoxOf(Place(id)), dpi_);
  if (picture.bitmap != nullptr) buffer_.DrawBitmap(*picture.bitmap, RectOf(picture.dest), clip);
}

}  // namespace ui::win32
