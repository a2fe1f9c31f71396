// Screen readers on Linux: the program's windows as ATK objects, which the ATK bridge exports to
// the AT-SPI accessibility bus that Orca and the other assistive programs read.
#pragma once

namespace ui::fltk {

class Backend;

// When an accessibility bus is running, loads the bridge and exports the application "Morvane
// Sticker" with its shown windows, each with what a screen reader reads of it: its buttons,
// links, texts, options, check box and lists, their names in the language in force, their
// states, values and actions. The objects follow the model after every batch of events, with the
// events a screen reader listens for (names, texts, states, focus, windows shown and closed),
// each only when what it reports changed. Without a bus nothing is loaded and nothing runs.
void JoinAccessibilityBus(Backend& backend);

}  // namespace ui::fltk
