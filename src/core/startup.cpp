// Main's first half: a settings file of the wrong length is deleted, a 13-byte one is loaded,
// and anything else, a failed file operation included, makes a first start with the defaults.
// A file that could not be examined or read is never deleted or changed here.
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
    // A file that cannot be read stays where it is: the run goes on as a first start, and the
    // file is there again at the next start unless the user applies new settings.
    result.problem = LoadSettings(dir, result.settings);
    if (!result.problem) return result;
  }
  // Gone, turned into a folder or cut short under the program's hands, a loop of links, or of
  // the wrong length and not deletable, it is no file the user keeps; anything else that failed
  // left one intact.
  if (result.problem) {
    const FileStep step = result.problem->step;
    const FileReason reason = result.problem->reason;
    result.fileKept =
        (step == FileStep::Find || step == FileStep::TakeLength || step == FileStep::Read) &&
        reason != FileReason::Missing && reason != FileReason::IsAFolder &&
        reason != FileReason::TooShort && reason != FileReason::LinkLoop;
  }
  result.firstStart = true;
  result.settings.TargetDate = ToDateValue(CalendarDateOf(now));
  result.settings.InsertAfter = kHwndTopmost;
  result.settings.Language = 0;
  return result;
}

}  // namespace core
