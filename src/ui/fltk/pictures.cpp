// Pictures drawn as runs of equal pixels (exact at every scale, with no image extension of the X
// server needed), and icons made by whole-factor enlargement.
#include "ui/fltk/pictures.h"

// The project's headers before FLTK's: those bring Xlib, whose macros (None) would break them.
#include "ui/backend.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace ui::fltk {
namespace {

bool Opaque(std::uint32_t pixel) {
  return (pixel >> 24) != 0;
}

// The source index under the centre of destination pixel `d` of `destSize`: (d + 0.5) * src / dest.
int SourceIndex(int d, int destSize, int srcSize) {
  return static_cast<int>(((2LL * d + 1) * srcSize) / (2LL * destSize));
}

// The bounds of a bitmap's opaque pixels, in its own pixels; found once for each bitmap.
struct Ink {
  const std::uint32_t* argb = nullptr;
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; none when right < left
};

const Ink& InkOf(const resources::Bitmap& bitmap) {
  static std::vector<Ink> found;
  static const Ink* last = nullptr;
  if (last != nullptr && last->argb == bitmap.argb) return *last;
  auto known = std::find_if(found.begin(), found.end(),
                            [&](const Ink& ink) { return ink.argb == bitmap.argb; });
  if (known == found.end()) {
    Ink ink;
    ink.argb = bitmap.argb;
    ink.left = bitmap.width;
    ink.top = bitmap.height;
    for (int y = 0; y < bitmap.height; ++y) {
      for (int x = 0; x < bitmap.width; ++x) {
        if (!Opaque(bitmap.argb[static_cast<std::ptrdiff_t>(y) * bitmap.width + x])) continue;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
    found.push_back(ink);
    known = std::prev(found.end());
  }
  last = &*known;
  return *last;
}

}  // namespace

bool InkUnder(const resources::Bitmap& bitmap, const Box& dest, const Box& clip) {
  if (dest.Empty() || bitmap.width <= 0 || bitmap.height <= 0) return false;
  const Box area = Intersect(dest, clip);
  if (area.Empty()) return false;
  // The source pixels under the area, against the bounds of the opaque ones.
  const Ink& ink = InkOf(bitmap);
  return SourceIndex(area.y - dest.y, dest.h, bitmap.height) <= ink.bottom &&
         SourceIndex(area.Bottom() - 1 - dest.y, dest.h, bitmap.height) >= ink.top &&
         SourceIndex(area.x - dest.x, dest.w, bitmap.width) <= ink.right &&
         SourceIndex(area.Right() - 1 - dest.x, dest.w, bitmap.width) >= ink.left;
}

void DrawBitmap(const resources::Bitmap& bitmap, const Box& dest, const Box& clip) {
  // Where the area shows only transparent pixels (a picture that a neighbour's damage touches
  // by its clear edge) nothing is drawn.
  if (!InkUnder(bitmap, dest, clip)) return;
  const Box area = Intersect(dest, clip);
  for (int y = area.y; y < area.Bottom(); ++y) {
    const int sy = SourceIndex(y - dest.y, dest.h, bitmap.height);
    const std::uint32_t* row = bitmap.argb + static_cast<std::ptrdiff_t>(sy) * bitmap.width;
    // Rows of destination pixels that show the same source row are drawn together.
    int rows = 1;
    while (y + rows < area.Bottom() &&
           SourceIndex(y + rows - dest.y, dest.h, bitmap.height) == sy) {
      ++rows;
    }
    int x = area.x;
    while (x < area.Right()) {
      const std::uint32_t pixel = row[SourceIndex(x - dest.x, dest.w, bitmap.width)];
      int end = x + 1;
      while (end < area.Right() && row[SourceIndex(end - dest.x, dest.w, bitmap.width)] == pixel) {
        ++end;
      }
      if (Opaque(pixel)) {
        fl_color(static_cast<uchar>((pixel >> 16) & 0xFF), static_cast<uchar>((pixel >> 8) & 0xFF),
                 static_cast<uchar>(pixel & 0xFF));
        fl_rectf(x, y, end - x, rows);
      }
      x = end;
    }
    y += rows - 1;
  }
}

// Every size of the artwork, and each also enlarged by the whole factors that give the larger
// sizes desktops show (48, 64), so no icon is ever smoothed.
IconSet::IconSet(const resources::PictureData& picture) {
  std::vector<std::pair<const resources::Bitmap*, int>> wanted;
  for (const resources::Bitmap& size : picture.sizes) wanted.emplace_back(&size, 1);
  for (int target : {64, 48}) {
    for (const resources::Bitmap& size : picture.sizes) {
      if (size.width == size.height && size.width < target && target % size.width == 0) {
        const bool have = std::any_of(wanted.begin(), wanted.end(), [&](const auto& entry) {
          return entry.first->width * entry.second == target;
        });
        if (!have) wanted.emplace_back(&size, target / size.width);
        break;
      }
    }
  }
  std::sort(wanted.begin(), wanted.end(), [](const auto& a, const auto& b) {
    return a.first->width * a.second > b.first->width * b.second;
  });
  for (const auto& [bitmap, scale] : wanted) {
    const int width = bitmap->width * scale;
    const int height = bitmap->height * scale;
    std::vector<unsigned char> rgba(static_cast<std::size_t>(width * height) * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const std::uint32_t pixel = bitmap->argb[(y / scale) * bitmap->width + x / scale];
        unsigned char* out = &rgba[static_cast<std::size_t>(y * width + x) * 4];
        out[0] = static_cast<unsigned char>((pixel >> 16) & 0xFF);
        out[1] = static_cast<unsigned char>((pixel >> 8) & 0xFF);
        out[2] = static_cast<unsigned char>(pixel & 0xFF);
        out[3] = Opaque(pixel) ? 0xFF : 0x00;
      }
    }
    pixels_.push_back(std::move(rgba));
    images_.push_back(std::make_unique<Fl_RGB_Image>(pixels_.back().data(), width, height, 4));
    pointers_.push_back(images_.back().get());
  }
}

}  // namespace ui::fltk
