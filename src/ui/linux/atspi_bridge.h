// Screen readers on Linux: the program's windows on the AT-SPI accessibility bus, which Orca and
// the other assistive programs read, spoken to over D-Bus directly. This part knows no toolkit:
// it listens to the model's stream of what a reader is told, sends only the events some reader
// asked for, and answers every query live from the model's accessible tree; the toolkit tells it
// where things are on the screen and which window is active, carries out actions from its loop
// and watches the bus's connection there.
#pragma once

#include <string>

#include "ui/linux/accessible_host.h"

namespace ui::linux::atspi {

// Loads the D-Bus library, connects to the accessibility bus at `address` (which has answered)
// and, once the bus has greeted the program, registers the application "Morvane Sticker" with
// the bus's registry. Nothing waits on the bus: the host watches its connection. False when the
// library is missing or the connection cannot be made; nothing is exported then.
bool Join(Host& host, const std::string& address);
// A message box appeared, went; while it shows it is one of the application's windows.
void AlertShown(Alert& alert);
void AlertClosed(Alert& alert);

}  // namespace ui::linux::atspi
