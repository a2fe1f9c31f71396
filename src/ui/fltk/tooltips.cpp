// Windowless tooltips through Fl_Tooltip::enter_area.
#include "ui/fltk/tooltips.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>

#include "ui/fltk/fonts.h"
#include "ui/pixels.h"

namespace ui::fltk {
namespace {

constexpr double kDelaySeconds = 0.5;
// As on Windows, a tip goes after ten times its delay while the mouse rests on its control.
constexpr double kShownSeconds = 10 * kDelaySeconds;
constexpr double kPoints = 9;

}  // namespace

void SetUpTooltips(int dpi) {
  Fl_Tooltip::enable(1);
  Fl_Tooltip::delay(static_cast<float>(kDelaySeconds));
  Fl_Tooltip::font(FontOf("Arial", false));
  Fl_Tooltip::size(FontPixels(kPoints, dpi));
  Fl_Tooltip::color(ColourOf(Rgb{0xFFFFFF}));
  Fl_Tooltip::textcolor(ColourOf(Rgb{0x575757}));
}

Tooltips::~Tooltips() {
  Leave();
}

void Tooltips::Hover(int id, const Box& area, const std::string& text) {
  if (id < 0 || text.empty()) {
    Leave();
    return;
  }
  if (id == id_) return;
  id_ = id;
  // FLTK takes a tip for the one it shows when the pointer is the same, so each control has
  // its own text; the tip window draws '@' as the start of a symbol.
  std::string& tip = texts_[id];
  tip = LabelText(text, true);
  Fl_Tooltip::enter_area(&owner_, area.x, area.y, area.w, area.h, tip.c_str());
  Fl::remove_timeout(&Tooltips::OnShownLongEnough, this);
  Fl::add_timeout(kDelaySeconds + kShownSeconds, &Tooltips::OnShownLongEnough, this);
}

void Tooltips::Forget(int id) {
  if (id == id_) Leave();
}

void Tooltips::Leave() {
  Fl::remove_timeout(&Tooltips::OnShownLongEnough, this);
  if (id_ < 0) return;
  id_ = -1;
  Hide();
}

void Tooltips::Hide() {
  if (Fl_Tooltip::current() == &owner_) Fl_Tooltip::enter_area(&owner_, 0, 0, 0, 0, nullptr);
}

// The tip goes, and comes back only once the mouse has been over another control or away.
void Tooltips::OnShownLongEnough(void* data) {
  static_cast<Tooltips*>(data)->Hide();
}

}  // namespace ui::fltk
