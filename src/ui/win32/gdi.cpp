// Fonts and brushes, made on first use and freed with the window.
#include "ui/win32/gdi.h"

#include <algorithm>
#include <string>

#include "ui/backend.h"
#include "ui/win32/dpi.h"
#include "ui/win32/utf16.h"

namespace ui::win32 {

// Rgb keeps red in the high byte, COLORREF in the low one: 0xFF8000 becomes 0x0080FF.
COLORREF ToColorRef(Rgb colour) {
  return RGB((colour.value >> 16) & 0xFF, (colour.value >> 8) & 0xFF, colour.value & 0xFF);
}

GdiCache::~GdiCache() {
  ReleaseOldFonts();
  for (const FontEntry& font : fonts_) {
    ::DeleteObject(font.handle);
  }
  for (const BrushEntry& brush : brushes_) {
    ::DeleteObject(brush.handle);
  }
}

HFONT GdiCache::Font(const ui::Font& font, bool bold) {
  return FontAt(font.face, bold, DesignSize(font));
}

int GdiCache::DesignSize(const ui::Font& font) const {
  return FontPixels(font.points, dpi_);
}

HFONT GdiCache::FontAt(std::string_view face, bool bold, int pixels) {
  for (const FontEntry& entry : fonts_) {
    if (entry.face == face && entry.pixels == pixels && entry.bold == bold) return entry.handle;
  }
  LOGFONTW logical{};
  logical.lfHeight = -pixels;  // negative: the em height
  logical.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  // The texts are Latin: asked for with the Western character set, "Arial" is Arial or the face
  // made with its metrics in every locale. With the default one, the system takes the locale's
  // own character set and may pick a face with other metrics (a wider one for Arabic) or one
  // without Latin letters at all (boxes for Japanese).
  logical.lfCharSet = ANSI_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = DEFAULT_QUALITY;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  std::wstring wide = Widen(face);
  wide.resize(std::min<std::size_t>(wide.size(), LF_FACESIZE - 1));
  std::copy(wide.begin(), wide.end(), logical.lfFaceName);
  HFONT handle = ::CreateFontIndirectW(&logical);
  if (handle == nullptr) return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  fonts_.push_back(FontEntry{face, pixels, bold, handle});
  return handle;
}

HFONT GdiCache::FittingFont(HDC dc, const ui::Font& font, bool bold, std::wstring_view text,
                            int room) {
  const int saved = ::SaveDC(dc);
  const int pixels = FittingSize(DesignSize(font), room, [&](int size) {
    ::SelectObject(dc, FontAt(font.face, bold, size));
    SIZE extent{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &extent);
    return static_cast<int>(extent.cx);
  });
  ::RestoreDC(dc, saved);
  return FontAt(font.face, bold, pixels);
}

// Must choose by the same flag as GroundColour, so that the ground behind text matches the area
// around it.
HBRUSH GdiCache::Ground(Rgb back) {
  if (!systemColours_) return Brush(back);
  HBRUSH face = ::GetSysColorBrush(COLOR_BTNFACE);  // the system's own: never freed
  return face != nullptr ? face : Brush(back);
}

COLORREF GdiCache::GroundColour(Rgb back) const {
  return systemColours_ ? ::GetSysColor(COLOR_BTNFACE) : ToColorRef(back);
}

COLORREF GdiCache::TextColour(Rgb fore) const {
  return systemColours_ ? ::GetSysColor(COLOR_BTNTEXT) : ToColorRef(fore);
}

HBRUSH GdiCache::Brush(Rgb colour) {
  for (const BrushEntry& entry : brushes_) {
    if (entry.colour == colour.value) return entry.handle;
  }
  HBRUSH brush = ::CreateSolidBrush(ToColorRef(colour));
  if (brush == nullptr) return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
  brushes_.push_back(BrushEntry{colour.value, brush});
  return brush;
}

// The replaced fonts may still be in use by controls, so they are set aside until ReleaseOldFonts,
// which should follow once the new ones are handed out. A second change frees the earlier set
// first, as the assignment would otherwise lose its handles.
void GdiCache::SetDpi(int dpi) {
  if (dpi == dpi_) return;
  dpi_ = dpi;
  ReleaseOldFonts();
  oldFonts_ = std::move(fonts_);
  fonts_.clear();
}

void GdiCache::ReleaseOldFonts() {
  for (const FontEntry& font : oldFonts_) {
    ::DeleteObject(font.handle);
  }
  oldFonts_.clear();
}

}  // namespace ui::win32
