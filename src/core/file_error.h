// What a failed operation on the settings file reports: the step that failed, the file's name and
// the reason, each a key into the language table, so the user reads it in the language in force.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/files.h"

namespace core {

// The step of start-up's check, the load or the save that failed.
enum class FileStep : std::uint8_t {
  Search,      // searching the folder for the name in any letter case
  Find,        // examining an entry of that name
  TakeLength,  // start-up's length test
  Delete,      // start-up's deletion of a file of the wrong length
  Read,
  Create,   // a new settings file where there was none
  Write,    // writing the new bytes
  Replace,  // putting them in the settings file's place
};
inline constexpr std::size_t kFileStepCount = 8;
static_assert(static_cast<std::size_t>(FileStep::Replace) + 1 == kFileStepCount);

// Why, in the user's words. Other stands for an error the table has no words for: the system's
// own message is shown.
enum class FileReason : std::uint8_t {
  Missing,
  AccessDenied,
  ReadOnly,  // the file is marked read-only (a mode without write permission, the attribute)
  InUse,     // another program holds the file open without sharing it
  Exists,
  NoSpace,
  IoError,
  IsAFolder,
  NotAFolder,
  ReadOnlyDisk,
  LinkLoop,
  NameTooLong,
  NoMemory,
  TooShort,    // the file holds fewer than 13 bytes when it is read
  WrongSize,   // a written file is not 13 bytes long
  HiddenName,  // a hidden or system file has the name (Windows)
  OtherKind,   // a device, a pipe or a socket has the name
  Other,
};
inline constexpr std::size_t kFileReasonCount = 18;
static_assert(static_cast<std::size_t>(FileReason::Other) + 1 == kFileReasonCount);

// A failed file operation. The operations return it as std::optional, empty on success, so a
// caller writes `if (auto error = SaveSettings(dir, record)) { ... }`.
struct FileError {
  FileStep step = FileStep::Read;
  std::string file;  // the name as the folder holds it: "Quelbin.dat"
  FileReason reason = FileReason::Other;
  SystemError system{};  // the system's error behind the reason, when there is one
};

// The reason the system's `error` gives a user.
FileReason ReasonFor(SystemError error);

}  // namespace core
