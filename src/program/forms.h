// The three windows, as they reach one another: the sticker opens the options dialog and the
// about box, the dialog applies the stacking to the sticker, the about box takes the sticker's
// pictures, and the language switch reaches all three. Each window's code includes this header
// rather than another window's, so this cycle, which the program needs, stands in one place.
#pragma once

#include "about/about_frm.h"
#include "options/opt_frm.h"
#include "sticker/clock_frm.h"
