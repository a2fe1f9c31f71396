// The few file-system calls the settings file needs, behind one interface: the system's own
// (POSIX or Win32, chosen by the build), or in tests one that makes chosen calls fail.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace core {

// A failed system call's error code, of the kind the build's system speaks: errno on POSIX; on
// Windows a Win32 error code, where the C library's errno values (the texts the program shows
// for the common errors) carry bit 29, which Windows leaves to applications and never sets in a
// code of its own. Kept to a number so that the core needs no error classes of the library.
struct SystemError {
  int code = 0;
  friend constexpr bool operator==(SystemError, SystemError) = default;
};

// The C library's error `value` (ENOENT, EISDIR...) as the build's kind of code: the reasons the
// settings code gives itself and the ones it tests for.
constexpr SystemError ErrnoError(int value) {
#ifdef _WIN32
  return SystemError{value | 0x20000000};
#else
  return SystemError{value};
#endif
}

// The system's own reason for `error`, one line that a user may read: for an errno value the C
// library's text (strerror); on Windows the system's message for any other code, in UTF-8, or
// "Windows error N" when the system has none.
std::string ReasonOf(SystemError error);

enum class EntryKind : std::uint8_t {
  File,       // a regular file
  Directory,  // a folder
  Other,      // a device, a pipe, a socket
};

struct EntryInfo {
  EntryKind kind = EntryKind::Other;
  bool hiddenOrSystem = false;  // marked hidden or system (Windows only)
  // Made read-only by its user or an administrator: a mode without any write permission on
  // POSIX (which root's writes would ignore), the read-only attribute on Windows.
  bool readOnly = false;
  bool mine = true;         // owned by the process's user (always on Windows)
  std::uint64_t size = 0;   // in bytes, for a file
  std::uint64_t links = 1;  // how many names (hard links) the file has
  std::uint32_t mode = 0;   // the permission bits, 07777 (POSIX; 0 on Windows)
  std::uint32_t owner = 0;  // user and group ids (POSIX)
  std::uint32_t group = 0;
  // When its bytes were last written, by the system's clock (the file system's, for a share).
  std::chrono::system_clock::time_point modified{};
};

// Paths are UTF-8 texts, relative to the working directory or absolute, with '/' as separator
// (Windows takes '\\' as well). Every call returns the system's error, empty on success;
// ReasonOf gives its reason for a user.
class Files {
 public:
  virtual ~Files() = default;

  // The names of the entries of the folder `dir`, "." and ".." left out, in the folder's order.
  virtual std::optional<SystemError> List(const std::string& dir,
                                          std::vector<std::string>& names) = 0;
  // What `path` is, symbolic links followed. A missing entry is ErrnoError(ENOENT).
  virtual std::optional<SystemError> Query(const std::string& path, EntryInfo& info) = 0;
  // Opens `path` for reading, reads from its start into `buffer` until the buffer is full or the
  // file ends, and closes it; `count` tells how many bytes were read. Never blocks on a pipe.
  virtual std::optional<SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                          std::size_t& count) = 0;
  // The text of the symbolic link `path` (not followed further). A missing entry is
  // ErrnoError(ENOENT), an entry that is no link ErrnoError(EINVAL); Windows reports every
  // entry as no link.
  virtual std::optional<SystemError> ReadLink(const std::string& path, std::string& target) = 0;
  // Whether this process may open the existing `path` for writing, by its permissions (which
  // grant root everything but a read-only file system); empty when it may.
  virtual std::optional<SystemError> MayWrite(const std::string& path) = 0;
  // Creates the file `path`, which must not exist yet (else ErrnoError(EEXIST), the file left
  // alone), writes `bytes` to it and flushes it to the disk before it returns. With `like`, the
  // file gets its mode and, where the system allows, its owner and group before any byte is
  // written. Any other failure may leave the file created and partly written: the caller
  // removes it.
  virtual std::optional<SystemError> CreateNew(const std::string& path,
                                               std::span<const std::uint8_t> bytes,
                                               const EntryInfo* like) = 0;
  // Writes `bytes` over the start of the existing file `path` in place, cuts the file to their
  // length and flushes it to the disk.
  virtual std::optional<SystemError> Overwrite(const std::string& path,
                                               std::span<const std::uint8_t> bytes) = 0;
  // Puts the file `from` in the place of `to`, both in one folder, in one step: at every moment
  // `to` names either its old file (or nothing) or the whole of `from`. On failure both stay as
  // they were.
  virtual std::optional<SystemError> Replace(const std::string& from, const std::string& to) = 0;
  // Removes the file `path` (not a folder).
  virtual std::optional<SystemError> Remove(const std::string& path) = 0;
  // Flushes the entries of the folder `dir` to the disk, so that a Replace done in it survives a
  // power cut. Windows needs none: its Replace writes through.
  virtual std::optional<SystemError> FlushDirectory(const std::string& dir) = 0;
  // A number for a name no other save is likely to take at the same moment; names made from it
  // are still created exclusively.
  virtual std::uint32_t UniqueNumber() = 0;
  // The system's clock, which the times of the files' last writes are told against.
  virtual std::chrono::system_clock::time_point Now() = 0;
};

// The system's own file calls.
Files& SystemFiles();

// The systems' UniqueNumber: 32 well-mixed bits (splitmix64's finaliser) of `processAndMoment`
// and of a count of the calls, so that two calls in one process at one moment differ too.
std::uint32_t UniqueNumberOf(std::uint64_t processAndMoment);

// The file system the settings file is read and written through: SystemFiles() unless a test
// installed another.
Files& ActiveFiles();

// Installs `files` for the settings file's operations; nullptr puts the system's own back. For
// tests, which run as root, where no permission makes a call fail.
void SetFilesForTesting(Files* files);

}  // namespace core
