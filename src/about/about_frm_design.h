// The about box's design values: the window and its controls as they are when it is created.
#pragma once

#include "ui/ui.h"

namespace about {

extern const ui::WindowDesign kAboutFrmDesign;

}  // namespace about
