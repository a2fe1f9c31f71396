// A small FLTK window of its own: white message area with the stop icon and the prompt above a
// face-coloured strip with the OK button, sized to the text at the screen's DPI.
#include "ui/fltk/message_box.h"

// The project's headers before FLTK's: those bring Xlib, whose macros (None) would break them.
#include "ui/fltk/accessibility.h"
#include "ui/fltk/backend.h"
#include "ui/fltk/fonts.h"
#include "ui/linux/ewmh.h"
#include "ui/pixels.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <string>

#include <FL/x.H>

namespace ui::fltk {
namespace {

// Shows a modal message and returns only once the user has dismissed it. The text is wrapped and
// measured first, in the font it is later drawn in, and every size and position follows from that.
// Closing only hides the window, which ends the nested event loop at the bottom; the window and
// its children are destroyed when the function returns.
constexpr Rgb kStopRed{0xE81123};
constexpr Rgb kWhite{0xFFFFFF};
constexpr Rgb kFace{0xF0F0F0};
constexpr Rgb kText{0x000000};
constexpr double kPoints = 9;

// The stop icon: a red disc with a white cross.
class StopIcon final : public Fl_Box {
 public:
  StopIcon(int x, int y, int size) : Fl_Box(x, y, size, size) {}
  void draw() override {
    fl_color(ColourOf(kStopRed));
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(ColourOf(kWhite));
    // For a 32-pixel icon the inset is 9, so the strokes run from 9 to 22, equally far from both
    // edges.
    const int inset = w() * 3 / 10;
    fl_line_style(FL_SOLID | FL_CAP_ROUND, std::max(2, w() / 10));
    fl_line(x() + inset, y() + inset, x() + w() - 1 - inset, y() + h() - 1 - inset);
    fl_line(x() + w() - 1 - inset, y() + inset, x() + inset, y() + h() - 1 - inset);
    // The line style is shared drawing state: left thick, it would carry over to whatever is drawn
    // next.
    fl_line_style(0);
  }
};

// The prompt, drawn as it stands and broken at blanks to the box's width.
class Prompt final : public Fl_Box {
 public:
  Prompt(int x, int y, int w, int h, std::string text, int dpi)
      : Fl_Box(x, y, w, h), text_(std::move(text)), dpi_(dpi) {}
  void draw() override {
    UseFont(ui::Font{.face = "Arial", .points = kPoints}, false, dpi_);
    fl_color(ColourOf(kText));
    int top = y();
    for (std::string_view line : WrapLines(text_, w())) {
      DrawLine(line, x(), top);
      top += LineHeight();
    }
  }

 private:
  std::string text_;
  int dpi_;
};

void OnOk(Fl_Widget* widget, void*) {
  widget->window()->hide();
}

// Here the widget is the window itself; a top-level window has no window() of its own to ask.
void OnClose(Fl_Widget* window, void*) {
  window->hide();
}

}  // namespace

void ShowStopMessage(std::string_view prompt, std::string_view title, int dpi) {
  const int margin = Scaled(24, dpi);
  const int icon = 32 * PictureScale(dpi);
  const int gap = Scaled(12, dpi);
  const int buttonW = Scaled(75, dpi);
  const int buttonH = Scaled(23, dpi);
  const int strip = buttonH + 2 * Scaled(10, dpi);

  // Must precede the wrapping: WrapLines, TextWidth and LineHeight all measure in the current
  // font.
  UseFont(ui::Font{.face = "Arial", .points = kPoints}, false, dpi);
  const int maxText = Scaled(420, dpi);
  int textW = 0;
  const std::string text(prompt);
  const auto lines = WrapLines(text, maxText);
  for (std::string_view line : lines) textW = std::max(textW, TextWidth(line));
  const int textH = static_cast<int>(lines.size()) * LineHeight();
  // The shorter of icon and text is centred against the taller: text of 42 pixels beside a
  // 32-pixel icon puts the icon 5 lower.
  const int bodyH = std::max(icon, textH);
  const int width = std::max(margin + icon + gap + textW + margin, buttonW + 2 * margin);
  const int height = margin + bodyH + margin + strip;

  const Box centred = CentredIn(PrimaryScreen(), width, height);
  const std::string caption(title);
  Fl_Window box(centred.x, centred.y, width, height);
  box.copy_label(caption.c_str());
  box.color(ColourOf(kWhite));
  box.box(FL_FLAT_BOX);
  // The window's constructor made it the current group, so each widget created before end()
  // becomes its child and is deleted with it. The strip comes before the button, which is drawn
  // over it.
  auto* ground = new Fl_Box(0, height - strip, width, strip);
  ground->box(FL_FLAT_BOX);
  ground->color(ColourOf(kFace));
  new StopIcon(margin, margin + (bodyH - icon) / 2, icon);
  new Prompt(margin + icon + gap, margin + (bodyH - textH) / 2, textW + 1, textH, text, dpi);
  auto* ok = new Fl_Button(width - margin / 2 - buttonW, height - strip + (strip - buttonH) / 2,
                           buttonW, buttonH, "OK");
  ok->labelfont(FontOf("Arial", false));
  ok->labelsize(FontPixels(kPoints, dpi));
  ok->shortcut(FL_Enter);
  ok->callback(&OnOk);
  box.end();
  box.callback(&OnClose);
  box.resizable(nullptr);
  box.size_range(width, height, width, height);
  box.set_modal();
  {
    linux::ewmh::FirstShowing showing(fl_display);
    box.show();
    // fl_xid needs the X window that show() creates.
    linux::ewmh::Prepare(fl_display, fl_xid(&box),
                         linux::ewmh::States{.dialog = true, .modal = true, .skipTaskbar = true});
  }
  ok->take_focus();
  // Declared after the window, so it goes first, while the widgets it was given still exist.
  const AccessibleMessage readable(box, *ok, title, prompt);
  while (box.shown()) Fl::wait();
}

}  // namespace ui::fltk
