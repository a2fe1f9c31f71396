// Whether a screen reader may be listening: the accessibility bus of the display, found without
// starting a bus or loading the accessibility libraries.
#pragma once

// Xlib's display connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace ui::linux {

// True when an accessibility bus is running for this display: the address in the environment
// (AT_SPI_BUS_ADDRESS) or on the X root window (AT_SPI_BUS, which the bus launcher of an X11
// session puts there), or, in a Wayland session (the program on XWayland), the bus's name
// org.a11y.Bus on the session bus. NO_AT_BRIDGE set to a non-empty value keeps the program off
// the bus, as it does the desktop's other toolkits. Outside Wayland it reads one property of the
// root window and nothing else.
bool AccessibilityBusRunning(Display* display);

}  // namespace ui::linux
