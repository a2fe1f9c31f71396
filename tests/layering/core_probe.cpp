// Builds with the core's include path: the core's own headers are there.
#include "core/remaining_text.h"
#include "core/settings.h"
#include "core/startup.h"

int LayeringProbe() {
  return static_cast<int>(core::kSettingsFileSize);
}
