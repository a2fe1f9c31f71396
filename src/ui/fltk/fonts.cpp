// Fonts registered with FLTK's Xft layer by the family fontconfig finds for each design face, and
// plain text measuring and drawing.
#include "ui/fltk/fonts.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <iterator>
#include <map>
#include <string>
#include <utility>

#include "ui/backend.h"
#include "ui/linux/font_config.h"
#include "ui/pixels.h"
// Xlib last: its macros (None, Window) would break the headers above.
#include <FL/fl_utf8.h>
#include <FL/x.H>
#include <X11/Xft/Xft.h>

// FLTK's current Xft font, which its headers declare for its own sources only.
extern void* fl_xftfont;

namespace ui::fltk {

Fl_Font FontOf(std::string_view face, bool bold) {
  // FLTK's Xft layer reads the first character of a name as its style: ' ' regular, 'B' bold.
  static std::map<std::pair<std::string, bool>, Fl_Font> fonts;
  static Fl_Font next = FL_FREE_FONT;
  auto key = std::make_pair(std::string(face), bold);
  auto found = fonts.find(key);
  if (found != fonts.end()) return found->second;
  // FLTK keeps the name's pointer: the names live as long as the program.
  static std::deque<std::string> names;
  std::string name(1, bold ? 'B' : ' ');
  name += linux::FamilyOf(face);
  names.push_back(std::move(name));
  Fl::set_font(next, names.back().c_str());
  fonts.emplace(std::move(key), next);
  return next++;
}

void UseFont(const ui::Font& font, bool bold, int dpi) {
  fl_font(FontOf(font.face, bold), FontPixels(font.points, dpi));
}

int UseFittingFont(const ui::Font& font, bool bold, int dpi, std::string_view text, int room,
                   int beside) {
  const Fl_Font face = FontOf(font.face, bold);
  const int size = FittingSize(FontPixels(font.points, dpi), room, [&](int pixels) {
    fl_font(face, pixels);
    return TextWidth(text) + beside * pixels;
  });
  fl_font(face, size);
  return size;
}

namespace {

// The glyphs and advances of the ASCII characters in one Xft font at one size, each looked up
// once, on first use. Xft lays a line out glyph after glyph, neither kerning nor joining them: a
// text's width is the sum of its glyphs' advances, so a sum of the kept ones is the width Xft
// measures for the whole text, to the pixel, and the kept glyphs are those Xft would look up to
// draw it. The sticker's text is measured and drawn at every tick; each whole measure or string
// drawn would look every character up again.
class Glyphs {
 public:
  static constexpr unsigned kCount = 128;

  // The width of `text` in `font`, or -1 where a character is not ASCII.
  int Width(XftFont* font, std::string_view text) {
    Table& table = TableOf(font);
    int width = 0;
    for (const char c : text) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= kCount) return -1;
      width += Known(table, font, code).advance;
    }
    return width;
  }

  // The glyphs of `text` in `font` into `glyphs`; false where a character is not ASCII.
  bool Of(XftFont* font, std::string_view text, FT_UInt* glyphs) {
    Table& table = TableOf(font);
    for (const char c : text) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= kCount) return false;
      *glyphs++ = Known(table, font, code).glyph;
    }
    return true;
  }

 private:
  struct Glyph {
    FT_UInt glyph = 0;
    std::int16_t advance = -1;  // -1 until looked up
  };
  struct Table {
    XftFont* font = nullptr;
    std::array<Glyph, kCount> glyphs{};
  };

  static const Glyph& Known(Table& table, XftFont* font, unsigned char code) {
    Glyph& glyph = table.glyphs[code];
    if (glyph.advance < 0) {
      const FcChar32 character = code;
      XGlyphInfo extents{};
      XftTextExtents32(fl_display, font, &character, 1, &extents);
      glyph.advance = extents.xOff;
      glyph.glyph = XftCharIndex(fl_display, font, character);
    }
    return glyph;
  }

  Table& TableOf(XftFont* font) {
    if (last_ != nullptr && last_->font == font) return *last_;
    // FLTK keeps the fonts it opened while their number keeps its name, and FontOf names each
    // number once: a font is never freed under its table, nor another opened at its address.
    auto found = std::find_if(tables_.begin(), tables_.end(),
                              [&](const Table& table) { return table.font == font; });
    if (found == tables_.end()) {
      tables_.emplace_back().font = font;
      found = std::prev(tables_.end());
    }
    last_ = &*found;
    return *last_;
  }

  std::deque<Table> tables_;
  Table* last_ = nullptr;
};

Glyphs gGlyphs;

}  // namespace

int TextWidth(std::string_view text) {
  if (text.empty()) return 0;
  if (fl_xftfont != nullptr) {
    const int width = gGlyphs.Width(static_cast<XftFont*>(fl_xftfont), text);
    if (width >= 0) return width;
  }
  return static_cast<int>(fl_width(text.data(), static_cast<int>(text.size())) + 0.5);
}

int LineHeight() {
  return fl_height();
}

std::vector<std::string_view> WrapLines(std::string_view text, int width) {
  std::vector<std::string_view> lines;
  while (true) {
    const std::size_t newline = text.find('\n');
    std::string_view paragraph = text.substr(0, newline);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.remove_suffix(1);
    // Greedy: the longest run of words that fits, at least one word.
    while (true) {
      std::size_t end = paragraph.size();
      if (TextWidth(paragraph) > width) {
        std::size_t fit = 0;
        for (std::size_t blank = paragraph.find(' '); blank != std::string_view::npos;
             blank = paragraph.find(' ', blank + 1)) {
          if (blank == 0) continue;
          if (TextWidth(paragraph.substr(0, blank)) > width) break;
          fit = blank;
        }
        if (fit == 0) fit = paragraph.find(' ', 1);
        if (fit != std::string_view::npos) end = fit;
      }
      lines.push_back(paragraph.substr(0, end));
      if (end >= paragraph.size()) break;
      paragraph = paragraph.substr(end);
      while (!paragraph.empty() && paragraph.front() == ' ') paragraph.remove_prefix(1);
      if (paragraph.empty()) break;
    }
    if (newline == std::string_view::npos) break;
    text = text.substr(newline + 1);
  }
  return lines;
}

namespace {
TextCanvas* gCanvas = nullptr;  // the canvas of the window being painted
}  // namespace

void DrawLine(std::string_view text, int x, int y) {
  if (text.empty()) return;
  if (gCanvas != nullptr && fl_xftfont != nullptr) {
    gCanvas->Draw(text, x, y + fl_height() - fl_descent());
    return;
  }
  fl_draw(text.data(), static_cast<int>(text.size()), x, y + fl_height() - fl_descent());
}

TextCanvas::Use::Use(TextCanvas& canvas, int width, int height, const Box& bounds)
    : outer_(gCanvas) {
  if (width != canvas.width_ || height != canvas.height_) canvas.Release();
  canvas.width_ = width;
  canvas.height_ = height;
  canvas.bounds_ = bounds;
  gCanvas = &canvas;
}

TextCanvas::Use::~Use() {
  gCanvas = outer_;
}

void TextCanvas::Release() {
  if (draw_ == nullptr) return;
  XftDrawDestroy(static_cast<XftDraw*>(draw_));
  draw_ = nullptr;
  drawable_ = 0;
}

// As FLTK draws a string (its colour, its characters decoded alike), but into a picture kept
// for the drawable and with the clip set only when it changed: Xft skips a clip rectangle equal
// to the last one.
void TextCanvas::Draw(std::string_view text, int x, int baseline) {
  auto* draw = static_cast<XftDraw*>(draw_);
  if (draw == nullptr) {
    draw = XftDrawCreate(fl_display, fl_window, fl_visual->visual, fl_colormap);
    if (draw == nullptr) return;
    draw_ = draw;
  } else if (drawable_ != fl_window) {
    XftDrawChange(draw, fl_window);
  }
  drawable_ = fl_window;
  Region region = fl_clip_region();
  if (region == nullptr) {
    if (bounds_.Empty()) return;
    XRectangle box{static_cast<short>(bounds_.x), static_cast<short>(bounds_.y),
                   static_cast<unsigned short>(bounds_.w), static_cast<unsigned short>(bounds_.h)};
    XftDrawSetClipRectangles(draw, 0, 0, &box, 1);
  } else {
    if (XEmptyRegion(region)) return;
    XRectangle box;
    XClipBox(region, &box);
    if (XRectInRegion(region, box.x, box.y, box.width, box.height) == RectangleIn) {
      XftDrawSetClipRectangles(draw, 0, 0, &box, 1);
    } else {
      XftDrawSetClip(draw, region);
    }
  }
  XftColor colour;
  colour.pixel = fl_xpixel(fl_color());
  uchar r = 0, g = 0, b = 0;
  Fl::get_color(fl_color(), r, g, b);
  colour.color.red = static_cast<unsigned short>(r * 0x101);
  colour.color.green = static_cast<unsigned short>(g * 0x101);
  colour.color.blue = static_cast<unsigned short>(b * 0x101);
  colour.color.alpha = 0xFFFF;
  // One line of a control's text: the characters fit a buffer on the stack.
  constexpr std::size_t kMost = 256;
  auto* font = static_cast<XftFont*>(fl_xftfont);
  if (text.size() <= kMost) {
    std::array<FT_UInt, kMost> glyphs;
    if (gGlyphs.Of(font, text, glyphs.data())) {
      XftDrawGlyphs(draw, &colour, font, x, baseline, glyphs.data(), static_cast<int>(text.size()));
      return;
    }
  }
  std::array<FcChar32, kMost> characters;
  std::size_t count = 0;
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end && count < kMost) {
    int length = 1;
    characters[count++] = fl_utf8decode(at, end, &length);
    at += length > 0 ? length : 1;
  }
  XftDrawString32(draw, &colour, font, x, baseline, characters.data(), static_cast<int>(count));
}

std::string LabelText(std::string_view text, bool accessKeys) {
  std::string label;
  label.reserve(text.size());
  for (char c : text) {
    label += c;
    if (c == '@' || (c == '&' && !accessKeys)) label += c;
  }
  return label;
}

Fl_Color ColourOf(Rgb colour) {
  return fl_rgb_color(static_cast<uchar>((colour.value >> 16) & 0xFF),
                      static_cast<uchar>((colour.value >> 8) & 0xFF),
                      static_cast<uchar>(colour.value & 0xFF));
}

}  // namespace ui::fltk
