// The file calls on POSIX systems: open, read, write, fsync, rename, unlink and the directory
// stream, with errno as the reason.
#include "core/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

  std::optional<SystemError> CreateNew(const std::string& path,
                                       std::span<const std::uint8_t> bytes) override {
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.Valid()) return LastError();
    std::size_t written = 0;
    while (written < bytes.size()) {
      const ssize_t n = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return ErrnoError(EIO);
      written += static_cast<std::size_t>(n);
    }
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
};

PosixFiles gSystemFiles;

}  // namespace

std::string ReasonOf(SystemError error) {
  return std::strerror(error.code);
}

Files& SystemFiles() {
  return gSystemFiles;
}

}  // namespace core
