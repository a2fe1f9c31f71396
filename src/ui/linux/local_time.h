// The local clock on Linux: the C library's local time, following a change of the time zone
// while the program runs.
#pragma once

#include <cstdint>
#include <string>

#include "ui/window.h"

namespace ui::linux {

// The local date and time now, to the millisecond. A changed zone (the file that TZ names, or
// /etc/localtime) is in force within kZoneCheckSeconds.
LocalMoment LocalNow();

inline constexpr int kZoneCheckSeconds = 10;

// The local date and time `utcSeconds` and `nanoseconds` after the epoch, under the rules in
// force: what LocalNow gives at that moment.
LocalMoment LocalAt(std::int64_t utcSeconds, long nanoseconds);

// Looks at the zone file and reads its rules, as LocalNow does first: called before anything else
// of the program can make the C library read the file.
void StartFollowingZone();
// Looks at the zone file now, however short the time since the last look, as the next LocalNow
// after kZoneCheckSeconds would.
void LookAtZoneNow();

// Whether the C library may read `path` as the zone file: a regular file of at most
// kMaxZoneFileBytes (a real one holds a few KB; the library reads it whole), or nothing there to
// read (no path, a missing entry), which leaves the library to its fallback. Not a pipe, where
// the library's open would wait until someone writes, nor a device, a folder or a huge file.
bool ZoneFileFitToRead(const std::string& path);

inline constexpr std::uint64_t kMaxZoneFileBytes = 1 << 20;

}  // namespace ui::linux
