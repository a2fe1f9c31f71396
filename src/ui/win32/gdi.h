// The GDI objects a window draws with: fonts by face, size and weight at the window's DPI, and
// solid brushes by colour, each made once and kept until the window goes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/win32/system_headers.h"
#include "ui/window.h"

namespace ui::win32 {

COLORREF ToColorRef(Rgb colour);

class GdiCache {
 public:
  // `systemColours`: the window shows the system's dialog colours in place of the design's.
  GdiCache(int dpi, bool systemColours) : dpi_(dpi), systemColours_(systemColours) {}
  ~GdiCache();
  GdiCache(const GdiCache&) = delete;
  GdiCache& operator=(const GdiCache&) = delete;

  // A font of the design at the cache's DPI; the stock GUI font when the system refuses one.
  HFONT Font(const ui::Font& font, bool bold);
  // The design's size of `font` at the cache's DPI, as a character height in pixels.
  int DesignSize(const ui::Font& font) const;
  // The design's face at a character height of `pixels`.
  HFONT FontAt(std::string_view face, bool bold, int pixels);
  // The design's font at the largest size not above the design's at which `text` is at most
  // `room` pixels wide, measured on `dc` (ui::FittingSize); what `dc` has selected stays.
  HFONT FittingFont(HDC dc, const ui::Font& font, bool bold, std::wstring_view text, int room);
  int Dpi() const { return dpi_; }
  // A solid brush; the stock black brush when the system refuses one.
  HBRUSH Brush(Rgb colour);
  // The design's ground and text colours as the window shows them: the system's dialog face and
  // text in the user's scheme for a window that takes the system's colours, else the design's.
  HBRUSH Ground(Rgb back);
  COLORREF GroundColour(Rgb back) const;
  COLORREF TextColour(Rgb fore) const;
  // Fonts are made anew at a new DPI; those of the old one are freed once the caller has moved
  // its controls to the new ones (ReleaseOldFonts).
  void SetDpi(int dpi);
  void ReleaseOldFonts();

 private:
  // A window uses a handful of fonts and colours: a short list is all the look-up needs.
  struct FontEntry {
    std::string_view face;  // the design's own text, which lives as long as the program
    int pixels;
    bool bold;
    HFONT handle;
  };
  struct BrushEntry {
    std::uint32_t colour;
    HBRUSH handle;
  };
  int dpi_;
  bool systemColours_;
  std::vector<FontEntry> fonts_;
  std::vector<FontEntry> oldFonts_;
  std::vector<BrushEntry> brushes_;
};

}  // namespace ui::win32
