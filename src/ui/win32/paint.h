// Drawing for the windowless controls: a back buffer the parent paints into before one copy to the
// screen (no flicker), pictures drawn pixel by pixel with nearest-neighbour scaling (crisp at any
// DPI), and window icons made from a picture.
#pragma once

#include "resources/pictures.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

// A 32-bit top-down DIB section selected into a memory DC, kept across paints and regrown when
// the client area grows.
class BackBuffer {
 public:
  BackBuffer() = default;
  ~BackBuffer();
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;

  // Makes the buffer at least width × height; false when the system has no memory for it.
  bool Reserve(int width, int height);
  HDC Dc() const { return dc_; }

  // Keeps `font` selected between paints: selecting a font makes the system look it up again,
  // which a refresh need not pay for when the font is the one already in the DC. A SaveDC and
  // RestoreDC pair around other drawing leaves it selected.
  void SelectFont(HFONT font);
  // Puts the DC's own font back, before the fonts it may hold are freed.
  void ReleaseFont();

  // Draws `bitmap` scaled to `dest` (nearest neighbour), its opaque pixels only, inside `clip`.
  void DrawBitmap(const resources::Bitmap& bitmap, const RECT& dest, const RECT& clip);

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  std::uint32_t* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

// An icon of `size` × `size` pixels from `picture`; nullptr on failure. The caller destroys it.
HICON MakeIcon(const resources::PictureData& picture, int size);

}  // namespace ui::win32
