// Must not build with the core's include path: the window services are not there.
#include "ui/window.h"

int LayeringProbe() {
  return ui::kShiftMask;
}
