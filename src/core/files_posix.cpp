// The file calls on POSIX systems: open, read, write, fsync, rename, unlink, readlink and the
// directory stream, with errno as the reason.
#include "core/files.h"
#include "core/instance.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

namespace core {
namespace {

SystemError LastError() {
  return SystemError{errno};
}

// A descriptor closed when it goes out of scope; Close() reports the error of an explicit close.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  std::optional<SystemError> Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return LastError();
    return std::nullopt;
  }

 private:
  int fd_;
};

class PosixFiles final : public Files {
 public:
  std::optional<SystemError> List(const std::string& dir,
                                  std::vector<std::string>& names) override {
    names.clear();
    DIR* stream = ::opendir(dir.empty() ? "." : dir.c_str());
    if (stream == nullptr) return LastError();
    std::optional<SystemError> error;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(stream);
      if (entry == nullptr) {
        if (errno != 0) error = LastError();
        break;
      }
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(stream);
    return error;
  }

  std::optional<SystemError> Query(const std::string& path, EntryInfo& info) override {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return LastError();
    info = {};
    if (S_ISREG(status.st_mode)) {
      info.kind = EntryKind::File;
    } else if (S_ISDIR(status.st_mode)) {
      info.kind = EntryKind::Directory;
    }
    info.size = static_cast<std::uint64_t>(status.st_size);
    info.links = static_cast<std::uint64_t>(status.st_nlink);
    info.mode = static_cast<std::uint32_t>(status.st_mode & 07777);
    info.readOnly = (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    info.owner = static_cast<std::uint32_t>(status.st_uid);
    info.group = static_cast<std::uint32_t>(status.st_gid);
    info.mine = status.st_uid == ::geteuid();
    info.modified = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(status.st_mtim.tv_sec) +
            std::chrono::nanoseconds(status.st_mtim.tv_nsec)));
    return std::nullopt;
  }

  std::optional<SystemError> ReadLink(const std::string& path, std::string& target) override {
    target.clear();
    std::string text(256, '\0');
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
      if (n < 0) return LastError();
      if (static_cast<std::size_t>(n) < text.size()) {
        text.resize(static_cast<std::size_t>(n));
        break;
      }
      if (text.size() >= 65536) return ErrnoError(ENAMETOOLONG);
      text.resize(text.size() * 2);
    }
    target = std::move(text);
    return std::nullopt;
  }

  std::optional<SystemError> MayWrite(const std::string& path) override {
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return LastError();
    return std::nullopt;
  }

  std::optional<SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                  std::size_t& count) override {
    count = 0;
    // Non-blocking, so that a pipe put under the name never makes the program wait.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) return LastError();
    while (count < buffer.size()) {
      const ssize_t n = ::read(file.Get(), buffer.data() + count, buffer.size() - count);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) break;
      count += static_cast<std::size_t>(n);
    }
    return file.Close();
  }

  std::optional<SystemError> CreateNew(const std::string& path, std::span<const std::uint8_t> bytes,
                                       const EntryInfo* like) override {
    // Like another file: no wider than owner-only until its own mode is set.
    Descriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, like ? 0600 : 0666));
    if (!file.Valid()) return LastError();
    if (like != nullptr) {
      // Owner and group where the system lets this user give them (root; or a group the user is
      // in), then the mode, which a change of owner may have cut. A file system without owners or
      // modes (a FAT stick) refuses them; the file then has what that file system gives every
      // file, as the old one had.
      if ((like->owner != ::geteuid() || like->group != ::getegid()) &&
          ::fchown(file.Get(), like->owner, like->group) != 0) {
        if (::fchown(file.Get(), static_cast<uid_t>(-1), like->group) != 0) {
          // Not even the group: the file is this user's and this user's group's.
        }
      }
      (void)::fchmod(file.Get(), like->mode);
    }
    if (auto error = WriteAll(file.Get(), bytes)) return error;
    if (::fsync(file.Get()) != 0) return LastError();
    return file.Close();
  }

  std::optional<SystemError> Overwrite(const std::string& path,
                                       std::span<const std::uint8_t> bytes) override {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) return LastError();
    if (auto error = WriteAll(file.Get(), bytes)) return error;
    if (::ftruncate(file.Get(), static_cast<off_t>(bytes.size())) != 0) return LastError();
    if (::fsync(file.Get()) != 0) return LastError();
    return file.Close();
  }

  std::optional<SystemError> Replace(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) return LastError();
    return std::nullopt;
  }

  std::optional<SystemError> Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return LastError();
    return std::nullopt;
  }

  std::optional<SystemError> FlushDirectory(const std::string& dir) override {
    Descriptor folder(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.Valid()) return LastError();
    if (::fsync(folder.Get()) != 0) return LastError();
    return folder.Close();
  }

  std::uint32_t UniqueNumber() override {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return UniqueNumberOf((static_cast<std::uint64_t>(::getpid()) << 32) ^
                          static_cast<std::uint64_t>(now.tv_nsec) ^
                          (static_cast<std::uint64_t>(now.tv_sec) << 20));
  }

  std::chrono::system_clock::time_point Now() override { return std::chrono::system_clock::now(); }

 private:
  // Writes all of `bytes` from the file's start (the descriptor is fresh), whatever the number of
  // calls the system takes.
  static std::optional<SystemError> WriteAll(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return ErrnoError(EIO);
      written += static_cast<std::size_t>(n);
    }
    return std::nullopt;
  }
};

PosixFiles gSystemFiles;

}  // namespace

std::string ReasonOf(SystemError error) {
  return std::strerror(error.code);
}

Files& SystemFiles() {
  return gSystemFiles;
}

std::string WorkingFolderIdentity() {
  char* real = ::realpath(".", nullptr);
  if (real == nullptr) return {};
  std::string identity(real);
  std::free(real);
  return identity;
}

}  // namespace core
