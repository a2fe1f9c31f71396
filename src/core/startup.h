// Main's first half: checks the settings file, deletes one of the wrong length, and fills
// Settings from the file or with the first-start defaults. No window exists yet.
#pragma once

#include <filesystem>

#include "core/date_value.h"
#include "core/settings.h"

namespace core {

struct StartupResult {
  bool firstStart = false;  // the settings file was absent after the check
  // A file operation that failed on the way (the run then goes on as a first start); ok otherwise.
  FileResult problem;
};

// Runs the check in `dir` with `now`, the one reading of the clock for the first-start target.
StartupResult CheckSettings(const std::filesystem::path& dir, LocalMoment now);

}  // namespace core
