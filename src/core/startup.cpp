// Main's first half: a settings file of the wrong length is deleted, a 13-byte one is loaded,
// and anything else, a failed file operation included, makes a first start with the defaults.
#include "core/startup.h"

#include <cstdint>
#include <utility>

namespace core {

namespace {

// Several letter-case variants of the name can exist side by side; each round deletes one of
// the wrong length, so the rounds end. The bound only guards against a file system that keeps
// bringing files back.
constexpr int kMaxRounds = 64;

// True when the check leaves a 13-byte settings file; `problem` tells why not when a file
// operation failed on the way.
bool CheckFile(const std::string& dir, std::optional<FileError>& problem) {
  for (int round = 0; round < kMaxRounds; ++round) {
    std::string file;
    if (auto error = FindSettingsFile(dir, file)) {
      problem = std::move(error);
      return false;
    }
    if (file.empty()) return false;
    std::uintmax_t size = 0;
    if (auto error = SettingsFileSize(file, size)) {
      problem = std::move(error);
      return false;
    }
    if (size == kSettingsFileSize) return true;
    if (auto error = DeleteSettingsFile(file)) {
      problem = std::move(error);
      return false;
    }
  }
  return false;
}

}  // namespace

StartupResult CheckSettings(const std::string& dir, LocalMoment now) {
  StartupResult result;
  if (CheckFile(dir, result.problem)) {
    // A file that cannot be read stays where it is: the run goes on as a first start and the
    // file is there again at the next start.
    result.problem = LoadSettings(dir, result.settings);
    if (!result.problem) return result;
  }
  result.firstStart = true;
  result.settings.TargetDate = ToDateValue(CalendarDateOf(now));
  result.settings.InsertAfter = kHwndTopmost;
  result.settings.Language = 0;
  return result;
}

}  // namespace core
