// The back buffer, the pixel-exact picture drawing and the icons made from pictures.
#include "ui/win32/paint.h"

#include <algorithm>
#include <vector>

#include "ui/backend.h"

namespace ui::win32 {
namespace {

// Keeps a 32-bit pixel buffer that GDI draws into through a DC and that DrawBitmap writes into
// directly, and builds icons from the same kind of pixels. TopDown32 describes both bitmaps; its
// negative height puts row 0 at the top, so y times the width finds a row. Reserve has to succeed
// before the DC and the bits can be used. The bitmap and font the DC started with are remembered
// and put back before the buffer's own are let go.
BITMAPINFO TopDown32(int width, int height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

}  // namespace

// GDI does not delete a bitmap that is still selected into a DC, so the DC gets its first font and
// bitmap back and is deleted before bitmap_ is.
BackBuffer::~BackBuffer() {
  ReleaseFont();
  if (dc_ != nullptr) {
    ::SelectObject(dc_, old_);
    ::DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) {
    ::DeleteObject(bitmap_);
  }
}

bool BackBuffer::Reserve(int width, int height) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (dc_ != nullptr && width <= width_ && height <= height_) return true;
  // Neither side ever shrinks: a 300 × 200 buffer asked for 200 × 400 becomes 300 × 400. The old
  // pixels are not carried over, so the caller paints again.
  width = std::max(width, width_);
  height = std::max(height, height_);
  if (dc_ == nullptr) {
    dc_ = ::CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) return false;
  }
  BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  HBITMAP bitmap = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap == nullptr) return false;
  HGDIOBJ previous = ::SelectObject(dc_, bitmap);
  // Only the first selection returns the DC's own bitmap, which the destructor needs; a later one
  // returns bitmap_, now out of the DC and free to be deleted.
  if (bitmap_ == nullptr) {
    old_ = previous;
  } else {
    ::DeleteObject(bitmap_);
  }
  bitmap_ = bitmap;
  bits_ = static_cast<std::uint32_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void BackBuffer::SelectFont(HFONT font) {
  if (dc_ == nullptr || font == font_) return;
  HGDIOBJ previous = ::SelectObject(dc_, font);
  // A refused font leaves font_ unchanged, so the next call with it tries again.
  if (previous == nullptr) return;
  if (oldFont_ == nullptr) oldFont_ = previous;
  font_ = font;
}

void BackBuffer::ReleaseFont() {
  if (oldFont_ != nullptr) ::SelectObject(dc_, oldFont_);
  oldFont_ = nullptr;
  font_ = nullptr;
}

void BackBuffer::DrawBitmap(const resources::Bitmap& bitmap, const RECT& dest, const RECT& clip) {
  int destWidth = dest.right - dest.left;
  int destHeight = dest.bottom - dest.top;
  if (bits_ == nullptr || destWidth <= 0 || destHeight <= 0 || bitmap.width <= 0 ||
      bitmap.height <= 0) {
    return;
  }
  // The writes below bypass GDI and its clip region, so the buffer's own bounds are part of this
  // intersection.
  int left = std::max({dest.left, clip.left, 0L});
  int top = std::max({dest.top, clip.top, 0L});
  int right = std::min({dest.right, clip.right, static_cast<LONG>(width_)});
  int bottom = std::min({dest.bottom, clip.bottom, static_cast<LONG>(height_)});
  if (left >= right || top >= bottom) return;
  ::GdiFlush();  // GDI may still be writing into the bits
  for (int y = top; y < bottom; ++y) {
    // Pixel centres map to source pixels: (y + 0.5) * srcHeight / destHeight.
    int sy = static_cast<int>(((2LL * (y - dest.top) + 1) * bitmap.height) / (2LL * destHeight));
    // With 2 source rows drawn 6 high, offset 2 gives 5 * 2 / 12 = 0 and offset 3 gives 7 * 2 / 12
    // = 1; the last offset, 5, gives 22 / 12 = 1, still inside the source.
    const std::uint32_t* source = bitmap.argb + static_cast<std::ptrdiff_t>(sy) * bitmap.width;
    std::uint32_t* row = bits_ + static_cast<std::ptrdiff_t>(y) * width_;
    for (int x = left; x < right; ++x) {
      int sx = static_cast<int>(((2LL * (x - dest.left) + 1) * bitmap.width) / (2LL * destWidth));
      std::uint32_t pixel = source[sx];
      // Nothing is blended: alpha 0 leaves the buffer's pixel, and any other alpha replaces it.
      if ((pixel >> 24) != 0) row[x] = pixel & 0x00FFFFFFu;
    }
  }
}

HICON MakeIcon(const resources::PictureData& picture, int size) {
  const resources::Bitmap* source = BestSize(picture, size, size);
  if (source == nullptr || size <= 0) return nullptr;
  BITMAPINFO info = TopDown32(size, size);
  void* bits = nullptr;
  HDC screen = ::GetDC(nullptr);
  HBITMAP colour = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ::ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  auto* pixels = static_cast<std::uint32_t*>(bits);
  // Mask rows are padded to 16 bits; a set bit is transparent.
  int stride = ((size + 15) / 16) * 2;
  // At size 20 a row takes (35 / 16) * 2 = 4 bytes. The mask starts opaque, and the loop sets a
  // bit for each transparent pixel.
  std::vector<unsigned char> mask(static_cast<std::size_t>(stride * size), 0);
  for (int y = 0; y < size; ++y) {
    int sy = y * source->height / size;
    for (int x = 0; x < size; ++x) {
      int sx = x * source->width / size;
      std::uint32_t pixel = source->argb[sy * source->width + sx];
      bool opaque = (pixel >> 24) != 0;
      // A masked-out pixel must have colour 0, since the system combines the colour with the
      // screen there.
      pixels[y * size + x] = opaque ? (pixel | 0xFF000000u) : 0;
      if (!opaque) {
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1 of the
        // row.
        mask[static_cast<std::size_t>(y * stride + x / 8)] |=
            static_cast<unsigned char>(0x80 >> (x % 8));
      }
    }
  }
  HBITMAP maskBitmap = ::CreateBitmap(size, size, 1, 1, mask.data());
  ICONINFO iconInfo{};
  iconInfo.fIcon = TRUE;
  iconInfo.hbmMask = maskBitmap;
  iconInfo.hbmColor = colour;
  HICON icon = maskBitmap != nullptr ? ::CreateIconIndirect(&iconInfo) : nullptr;
  // CreateIconIndirect copies both bitmaps, so they are freed here whether or not it made an icon.
  if (maskBitmap != nullptr) ::DeleteObject(maskBitmap);
  ::DeleteObject(colour);
  return icon;
}

}  // namespace ui::win32
