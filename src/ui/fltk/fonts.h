// Fonts and text: the design's faces registered with FLTK by the family fontconfig resolves them
// to (ui/linux/font_config.h), sizes at which a text fits its room, and text measured and drawn
// as plain characters, with none of FLTK's label markup.
#pragma once

#include <FL/Enumerations.H>

#include <string>
#include <string_view>
#include <vector>

#include "ui/pixels.h"
#include "ui/window.h"

namespace ui::fltk {

// The FLTK font number of `face` in its regular or bold weight; registered on first use.
Fl_Font FontOf(std::string_view face, bool bold);

// Makes `font` at `pixels` the current font for measuring and drawing.
void UseFont(const ui::Font& font, bool bold, int dpi);

// Makes `font` current at the largest size not above the design's at `dpi` at which `text`, and
// `beside` times the size (a check mark as large as the text's size), take at most `room`
// pixels (ui::FittingSize); returns that size in pixels.
int UseFittingFont(const ui::Font& font, bool bold, int dpi, std::string_view text, int room,
                   int beside = 0);

// The width in pixels of `text` in the current font.
int TextWidth(std::string_view text);
// The height of one line of the current font (ascent and descent).
int LineHeight();

// The lines of `text` broken at blanks to fit `width` pixels in the current font; a word wider
// than the line stands alone on its line. Line breaks in the text are kept.
std::vector<std::string_view> WrapLines(std::string_view text, int width);

// Draws one line with its top-left corner at x, y in the current font and colour.
void DrawLine(std::string_view text, int x, int y);

// Xft's drawing state for the text of one window, kept from one paint to the next. FLTK's own
// text drawing makes a RENDER picture of the drawable and frees it again for every string, and
// copies the clip region into a new one, which it sends again: three requests and a few
// allocations at every tick of the sticker for that alone. While a Use lives, DrawLine draws
// through the canvas into the drawable being painted (the back buffer); elsewhere (a message box)
// FLTK draws as before.
class TextCanvas {
 public:
  TextCanvas() = default;
  ~TextCanvas() { Release(); }
  TextCanvas(const TextCanvas&) = delete;
  TextCanvas& operator=(const TextCanvas&) = delete;

  // The picture goes while its drawable still exists: before the window is hidden or destroyed
  // (the X server frees a window's pictures with it, and a later free would be an error).
  void Release();

  class Use {
   public:
    // For a paint of a window of that size: a new size may come with a new back buffer. Where
    // FLTK clips nothing, the text is drawn within `bounds` alone.
    Use(TextCanvas& canvas, int width, int height, const Box& bounds);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    TextCanvas* outer_;
  };

 private:
  friend void DrawLine(std::string_view text, int x, int y);
  void Draw(std::string_view text, int x, int y);

  void* draw_ = nullptr;  // XftDraw, whose header brings Xlib's macros
  unsigned long drawable_ = 0;
  int width_ = 0, height_ = 0;
  Box bounds_;
};

// `text` as an FLTK label that shows it as it stands: '@' (symbols) doubled, and '&' (access
// keys) doubled unless `accessKeys` keeps it as the mark of the key.
std::string LabelText(std::string_view text, bool accessKeys);

// An RGB colour as FLTK's.
Fl_Color ColourOf(Rgb colour);

}  // namespace ui::fltk
