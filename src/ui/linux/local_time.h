// The local clock on Linux: the C library's local time, following a change of the time zone
// while the program runs.
#pragma once

#include "ui/window.h"

namespace ui::linux {

// The local date and time now, to the millisecond. A changed zone (the file that TZ names, or
// /etc/localtime) is in force within kZoneCheckSeconds.
LocalMoment LocalNow();

inline constexpr int kZoneCheckSeconds = 10;

}  // namespace ui::linux
