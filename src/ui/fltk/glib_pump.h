// GLib's main context, which the accessibility bridge's D-Bus connection runs on, served from
// FLTK's event loop.
#pragma once

#include "ui/linux/atk_library.h"

namespace ui::fltk {

// Serves GLib's default main context from FLTK's loop: its descriptors are watched with
// Fl::add_fd, its timeouts with Fl::add_timeout, and it is iterated after every batch of FLTK's
// events.
void ServeMainContext(const linux::atk::Library& library);

}  // namespace ui::fltk
