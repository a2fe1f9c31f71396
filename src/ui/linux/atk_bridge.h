// Screen readers on Linux: the program's windows as ATK objects, which the ATK bridge exports to
// the AT-SPI accessibility bus that Orca and the other assistive programs read. This part knows
// no toolkit: it listens to the model's stream of what a reader is told and answers every query
// live from the model's accessible tree; the toolkit tells it only where things are on the
// screen, which window is active, and carries out actions from its loop.
#pragma once

#include "ui/accessible_tree.h"
#include "ui/linux/accessible_host.h"
#include "ui/linux/atk_library.h"

namespace ui::linux::atk {

using linux::Alert;
using linux::Host;
using linux::ScreenBox;

// Loads the libraries, exports the application "Morvane Sticker" and listens to the model's
// stream. Returns the libraries, for the toolkit to serve GLib's main context; nullptr when they
// are missing, and nothing is exported.
const Library* Join(Host& host);
// A message box appeared, went; while it shows it is one of the application's windows.
void AlertShown(Alert& alert);
void AlertClosed(Alert& alert);

}  // namespace ui::linux::atk
