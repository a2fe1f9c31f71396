// The fonts a Linux desktop offers, through fontconfig: the family that stands in for a Windows
// face, and fonts found even where fontconfig's configuration finds none.
#pragma once

#include <string>
#include <string_view>

// Xlib's display connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace ui::linux {

// The family fontconfig gives for the design's Windows face `face`: the first installed of the
// face itself, the faces made with its metrics (the design's texts fit their controls in those)
// and the kind of face, else the nearest face fontconfig offers; sans-serif for no face.
std::string FamilyOf(std::string_view face);

// Makes sure that fontconfig offers fonts: when its configuration finds none, the fonts in the
// X server's font path and the system's font folders are added, and stderr says so once. False,
// with the reason on stderr, when there are none at all: the program cannot show its text.
bool MakeFontsAvailable(Display* display);

}  // namespace ui::linux
