// The reasons a user reads for the system's errors.
#include "core/file_error.h"

#include <cerrno>

namespace core {

// ReadOnly, TooShort, WrongSize, HiddenName and OtherKind never come from here, as no row gives
// them.
FileReason ReasonFor(SystemError error) {
  struct Row {
    int value;
    FileReason reason;
  };
  static constexpr Row kRows[] = {
      {ENOENT, FileReason::Missing},
      {EACCES, FileReason::AccessDenied},
      {EPERM, FileReason::AccessDenied},
      {EBUSY, FileReason::InUse},
      {ETXTBSY, FileReason::InUse},
      {EEXIST, FileReason::Exists},
      {ENOSPC, FileReason::NoSpace},
      {EIO, FileReason::IoError},
      {EISDIR, FileReason::IsAFolder},
      {ENOTDIR, FileReason::NotAFolder},
      {EROFS, FileReason::ReadOnlyDisk},
      {ELOOP, FileReason::LinkLoop},
      {ENAMETOOLONG, FileReason::NameTooLong},
      {ENOMEM, FileReason::NoMemory},
  };
  for (const Row& row : kRows) {
    // The rows hold plain errno values, so each takes the build's form first: on Windows ENOENT
    // (2) is compared as 0x20000002, and a bare Win32 code 2 ends as Other.
    if (error == ErrnoError(row.value)) return row.reason;
  }
#ifdef EDQUOT
  // A used-up quota reads as a full disk.
  if (error == ErrnoError(EDQUOT)) return FileReason::NoSpace;
#endif
  return FileReason::Other;
}

}  // namespace core
