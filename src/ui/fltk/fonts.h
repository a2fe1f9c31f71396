// Fonts and text: the design's faces registered with FLTK by the family fontconfig resolves them
// to (ui/linux/font_config.h), sizes at which a text fits its room, and text measured and drawn
// as plain characters, with none of FLTK's label markup.
#pragma once

#include <FL/Enumerations.H>

#include <string>
#include <string_view>
#include <vector>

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

// `text` as an FLTK label that shows it as it stands: '@' (symbols) doubled, and '&' (access
// keys) doubled unless `accessKeys` keeps it as the mark of the key.
std::string LabelText(std::string_view text, bool accessKeys);

// An RGB colour as FLTK's.
Fl_Color ColourOf(Rgb colour);

}  // namespace ui::fltk
