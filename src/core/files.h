// The few file-system calls the settings file needs, behind one interface: the system's own
// (POSIX or Win32, chosen by the build), or in tests one that makes chosen calls fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <system_error>
#include <vector>

namespace core {

enum class EntryKind : std::uint8_t {
  File,       // a regular file
  Directory,  // a folder
  Other,      // a device, a pipe, a socket
};

struct EntryInfo {
  EntryKind kind = EntryKind::Other;
  bool hiddenOrSystem = false;  // marked hidden or system (Windows only)
  std::uint64_t size = 0;       // in bytes, for a file
};

// Paths are UTF-8 texts, relative to the working directory or absolute, with '/' as separator
// (Windows takes '\\' as well). Every call returns the system's error, empty on success; the
// error's message() is the system's own reason, which a user may read.
class Files {
 public:
  virtual ~Files() = default;

  // The names of the entries of the folder `dir`, "." and ".." left out, in the folder's order.
  virtual std::error_code List(const std::string& dir, std::vector<std::string>& names) = 0;
  // What `path` is, symbolic links followed. A missing entry is
  // std::errc::no_such_file_or_directory.
  virtual std::error_code Query(const std::string& path, EntryInfo& info) = 0;
  // Opens `path` for reading, reads from its start into `buffer` until the buffer is full or the
  // file ends, and closes it; `count` tells how many bytes were read. Never blocks on a pipe.
  virtual std::error_code Read(const std::string& path, std::span<std::uint8_t> buffer,
                               std::size_t& count) = 0;
  // Creates the file `path`, which must not exist yet, writes `bytes` to it and flushes it to the
  // disk before it returns. A failure may leave the file created and partly written: the caller
  // removes it.
  virtual std::error_code CreateNew(const std::string& path,
                                    std::span<const std::uint8_t> bytes) = 0;
  // Puts the file `from` in the place of `to`, both in one folder, in one step: at every moment
  // `to` names either its old file (or nothing) or the whole of `from`. On failure both stay as
  // they were.
  virtual std::error_code Replace(const std::string& from, const std::string& to) = 0;
  // Removes the file `path` (not a folder).
  virtual std::error_code Remove(const std::string& path) = 0;
  // Flushes the entries of the folder `dir` to the disk, so that a Replace done in it survives a
  // power cut. Windows needs none: its Replace writes through.
  virtual std::error_code FlushDirectory(const std::string& dir) = 0;
};

// The system's own file calls.
Files& SystemFiles();

// The file system the settings file is read and written through: SystemFiles() unless a test
// installed another.
Files& ActiveFiles();

// Installs `files` for the settings file's operations; nullptr puts the system's own back. For
// tests, which run as root, where no permission makes a call fail.
void SetFilesForTesting(Files* files);

}  // namespace core
