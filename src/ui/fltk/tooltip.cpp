// Windowless tooltips through Fl_Tooltip::enter_area.
#include "ui/fltk/tooltip.h"

#include <FL/Fl.H>
#include <FL/Fl_Tooltip.H>

#include "ui/fltk/dpi.h"
#include "ui/fltk/text.h"

namespace ui::fltk {
namespace {

constexpr double kDelaySeconds = 0.5;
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

void Tooltips::Hover(int id, const Box& area, const std::string& text) {
  if (id < 0 || text.empty()) {
    Leave();
    return;
  }
  // Mouse moves within one control end here and do not restart the delay; a changed text is not
  // taken up until Forget or Leave resets the id.
  if (id == id_) return;
  id_ = id;
  // The tip window draws '@' as the start of a symbol.
  text_ = LabelText(text, true);
  Fl_Tooltip::enter_area(&owner_, area.x, area.y, area.w, area.h, text_.c_str());
}

// Resets the id only for the control being hovered, so its next Hover enters the area afresh.
void Tooltips::Forget(int id) {
  if (id == id_) Leave();
}

void Tooltips::Leave() {
  if (id_ < 0) return;
  id_ = -1;
  // A real widget may have entered its own tip since; its tip stays, as the area is cleared only
  // while owner_ is current.
  if (Fl_Tooltip::current() == &owner_) Fl_Tooltip::enter_area(&owner_, 0, 0, 0, 0, nullptr);
}

}  // namespace ui::fltk
