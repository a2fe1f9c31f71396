// Main's first half: checks the settings file, deletes one of the wrong length, and gives the
// settings from the file or the first-start defaults. No window exists yet.
#pragma once

#include <optional>
#include <string>

#include "core/date_value.h"
#include "core/settings.h"

namespace core {

struct StartupResult {
  SettingsRecord settings;  // as the file holds them, or the first-start defaults
  bool firstStart = false;  // the settings file was absent after the check
  // A file operation that failed on the way (the run then goes on as a first start); empty
  // otherwise.
  std::optional<FileError> problem;
  // The problem left an intact settings file that could not be read (an I/O error, no
  // permission): it stays as it is until the user applies settings, which replace it.
  bool fileKept = false;
};

// Runs the check in the folder `dir` (a UTF-8 path) with `now`, the one reading of the clock for
// the first-start target.
StartupResult CheckSettings(const std::string& dir, LocalMoment now);

}  // namespace core
