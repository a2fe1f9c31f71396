// Fonts and brushes, made on first use and freed with the window.
#include "ui/win32/gdi.h"

#include <algorithm>

#include "ui/win32/dpi.h"
#include "ui/win32/text.h"

namespace ui::win32 {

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
  for (const FontEntry& entry : fonts_) {
    if (entry.face == font.face && entry.points == font.points && entry.bold == bold) {
      return entry.handle;
    }
  }
  LOGFONTW logical{};
  logical.lfHeight = -FontPixels(font.points, dpi_);  // negative: the em height
  logical.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  logical.lfCharSet = DEFAULT_CHARSET;
  logical.lfOutPrecision = OUT_DEFAULT_PRECIS;
  logical.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logical.lfQuality = DEFAULT_QUALITY;
  logical.lfPitchAndFamily = DEFAULT_PITCH | FF_DONTCARE;
  std::wstring face = Widen(font.face);
  face.resize(std::min<std::size_t>(face.size(), LF_FACESIZE - 1));
  std::copy(face.begin(), face.end(), logical.lfFaceName);
  HFONT handle = ::CreateFontIndirectW(&logical);
  if (handle == nullptr) return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  fonts_.push_back(FontEntry{font.face, font.points, bold, handle});
  return handle;
}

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
