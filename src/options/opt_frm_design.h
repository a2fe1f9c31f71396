// The options dialog's design values: the window and its controls as they are when it is created.
#pragma once

#include "ui/ui.h"

namespace options {

extern const ui::WindowDesign kOptFrmDesign;

}  // namespace options
