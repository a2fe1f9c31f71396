// The faulting file system of the tests.
#include "support/faulty_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace core {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// SystemError.
void PrintTo(SystemError error, std::ostream* out) {
  *out << "SystemError{" << error.code << "}";
}

}  // namespace core

namespace core_test {

namespace fs = std::filesystem;

// The faults are in place before the object is registered, so the first call that core sends here
// already meets them. The object must outlive the code that uses it.
FaultyFiles::FaultyFiles(std::vector<Fault> faults) {
  SetFaults(std::move(faults));
  core::SetFilesForTesting(this);
}

// Unregisters the object, so that core keeps no pointer to it once it is gone.
FaultyFiles::~FaultyFiles() {
  core::SetFilesForTesting(nullptr);
}

// Starts a new plan: struck_ runs parallel to faults_, and the call counts restart, so a fault's
// nth counts from here. Pointers that Strike returned earlier no longer hold.
void FaultyFiles::SetFaults(std::vector<Fault> faults) {
  faults_ = std::move(faults);
  struck_.assign(faults_.size(), false);
  for (int& count : counts_) count = 0;
}

void FaultyFiles::SetNumbers(std::vector<std::uint32_t> numbers) {
  numbers_ = std::move(numbers);
  nextNumber_ = 0;
}

// Hands out the given numbers in order, repeats included, then counts on from the last one: after
// 7, 7, 9 come 10 and 11. A test can thus force a collision of numbers and still let a later
// attempt find a new one.
std::uint32_t FaultyFiles::UniqueNumber() {
  if (nextNumber_ < numbers_.size()) {
    lastNumber_ = numbers_[nextNumber_++];
  } else {
    ++lastNumber_;
  }
  return lastNumber_;
}

// The real clock moved by clockOffset_, so time still passes during a test.
std::chrono::system_clock::time_point FaultyFiles::Now() {
  return core::SystemFiles().Now() + clockOffset_;
}

// Tells whether each planned fault came into play, so that a test can't pass because its fault was
// never reached. True when no faults are planned.
bool FaultyFiles::AllStruck() const {
  for (bool struck : struck_) {
    if (!struck) return false;
  }
  return true;
}

// Counts the call, finds the first fault that fits it, does that fault's meddling at path and
// returns the fault, or null when none fits. The meddling happens before the caller goes on to the
// real file system, so a fault without an error lets the real call run against the changed entry.
const Fault* FaultyFiles::Strike(Call call, const std::string& path) {
  // Each kind of call has its own count, raised whether or not a fault fits.
  const int n = ++counts_[static_cast<std::size_t>(call)];
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const Fault& fault = faults_[i];
    // An nth of 0 fits each call of its kind; an nth of 2 lets the first pass, strikes the second
    // and lets the third pass. As the first fit wins, a fault listed after an nth of 0 for the
    // same kind is never struck.
    if (fault.call != call || (fault.nth != 0 && fault.nth != n)) continue;
    struck_[i] = true;
    // Selects the overloads that report errors instead of throwing, so meddling with a path that
    // doesn't exist does not end the test.
    std::error_code ignored;
    switch (fault.meddle) {
      case Meddle::None:
        break;
      case Meddle::RemoveEntry:
        fs::remove(path, ignored);
        break;
      case Meddle::MakeFolder:
        // The entry has to go first, because a folder can't be created where a file stands.
        fs::remove(path, ignored);
        fs::create_directory(path, ignored);
        break;
      case Meddle::CutShort:
        // Leaves the first five bytes; a shorter file would be extended with zeros to five.
        fs::resize_file(path, 5, ignored);
        break;
    }
    return &fault;
  }
  return nullptr;
}

std::optional<core::SystemError> FaultyFiles::List(const std::string& dir,
                                                   std::vector<std::string>& names) {
  const Fault* fault = Strike(Call::List, dir);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().List(dir, names);
}

std::optional<core::SystemError> FaultyFiles::Query(const std::string& path,
                                                    core::EntryInfo& info) {
  const Fault* fault = Strike(Call::Query, path);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().Query(path, info);
}

std::optional<core::SystemError> FaultyFiles::Read(const std::string& path,
                                                   std::span<std::uint8_t> buffer,
                                                   std::size_t& count) {
  const Fault* fault = Strike(Call::Read, path);
  if (fault != nullptr && fault->error) {
    // Matches the reported failure: no bytes count as read, whatever the caller had in count.
    count = 0;
    return fault->error;
  }
  return core::SystemFiles().Read(path, buffer, count);
}

std::optional<core::SystemError> FaultyFiles::ReadLink(const std::string& path,
                                                       std::string& target) {
  const Fault* fault = Strike(Call::ReadLink, path);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().ReadLink(path, target);
}

std::optional<core::SystemError> FaultyFiles::MayWrite(const std::string& path) {
  const Fault* fault = Strike(Call::MayWrite, path);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().MayWrite(path);
}

// A write that a fault cuts short writes the bytes that made it, before the disk filled up or
// the device failed, or as a file system that loses bytes and says nothing; `write` is the
// system's call for some bytes.
template <typename Write>
std::optional<core::SystemError> WriteWith(const Fault* fault, std::span<const std::uint8_t> bytes,
                                           Write write) {
  // Four outcomes: no fault, or one with neither byte count nor error, writes everything; a count
  // alone writes that many bytes and returns the system's own result; a count with an error writes
  // them and reports the error; an error alone writes nothing. The count must not exceed the size
  // of bytes, as first requires.
  if (fault == nullptr) return write(bytes);
  if (fault->bytesWritten) {
    const auto written = write(bytes.first(*fault->bytesWritten));
    if (!fault->error) return written;
  } else if (!fault->error) {
    return write(bytes);
  }
  return fault->error;
}

std::optional<core::SystemError> FaultyFiles::CreateNew(const std::string& path,
                                                        std::span<const std::uint8_t> bytes,
                                                        const core::EntryInfo* like) {
  return WriteWith(Strike(Call::CreateNew, path), bytes, [&](std::span<const std::uint8_t> some) {
    return core::SystemFiles().CreateNew(path, some, like);
  });
}

std::optional<core::SystemError> FaultyFiles::Overwrite(const std::string& path,
                                                        std::span<const std::uint8_t> bytes) {
  return WriteWith(Strike(Call::Overwrite, path), bytes, [&](std::span<const std::uint8_t> some) {
    return core::SystemFiles().Overwrite(path, some);
  });
}

std::optional<core::SystemError> FaultyFiles::Replace(const std::string& from,
                                                      const std::string& to) {
  // The fault is given the destination, so its meddling changes the entry about to be replaced,
  // not the new file.
  const Fault* fault = Strike(Call::Replace, to);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().Replace(from, to);
}

std::optional<core::SystemError> FaultyFiles::Remove(const std::string& path) {
  const Fault* fault = Strike(Call::Remove, path);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().Remove(path);
}

std::optional<core::SystemError> FaultyFiles::FlushDirectory(const std::string& dir) {
  const Fault* fault = Strike(Call::FlushDirectory, dir);
  if (fault != nullptr && fault->error) return fault->error;
  return core::SystemFiles().FlushDirectory(dir);
}

// Entries belong by default to the user and group running the tests, which is also what Fill can
// set without special rights.
Entry::Entry(std::vector<std::uint8_t> bytes)
    : bytes(std::move(bytes)), owner(::geteuid()), group(::getegid()) {}

Entry Entry::Directory() {
  Entry entry;
  entry.kind = Kind::Directory;
  entry.mode = 0755;
  return entry;
}

Entry Entry::Link(std::string target) {
  Entry entry;
  entry.kind = Kind::Link;
  // Linux reports this mode for symbolic links, so a built entry can equal one that Snapshot
  // reads.
  entry.mode = 0777;
  entry.link = std::move(target);
  return entry;
}

Entry Entry::Pipe() {
  Entry entry;
  entry.kind = Kind::Other;
  return entry;
}

Entry Entry::WithMode(std::uint32_t newMode) const {
  Entry entry = *this;
  entry.mode = newMode;
  return entry;
}

Entry Entry::OwnedBy(std::uint32_t newOwner, std::uint32_t newGroup) const {
  Entry entry = *this;
  entry.owner = newOwner;
  entry.group = newGroup;
  return entry;
}

Entry Entry::SameFileAs(std::string name) const {
  Entry entry = *this;
  entry.sameFileAs = std::move(name);
  return entry;
}

void PrintTo(const Entry& entry, std::ostream* out) {
  // Indexed by the value of Entry::Kind, so the names must keep the order of its enumerators.
  static constexpr const char* kKinds[] = {"file", "folder", "link", "other"};
  *out << kKinds[static_cast<int>(entry.kind)] << " mode " << std::oct << entry.mode << std::dec
       << " owner " << entry.owner << ":" << entry.group;
  if (entry.kind == Entry::Kind::Link) *out << " -> " << entry.link;
  if (!entry.sameFileAs.empty()) *out << " same file as " << entry.sameFileAs;
  if (entry.kind == Entry::Kind::File) {
    *out << " bytes";
    // The conversion to int makes a byte print as a number and not as a character, and the width
    // has to be set anew for each one: 10 and 255 give "0a ff".
    for (const std::uint8_t byte : entry.bytes) {
      *out << " " << std::hex << std::setw(2) << std::setfill('0') << int{byte} << std::dec;
    }
  }
}

// Records everything below dir, keyed by its path relative to dir, in the form that Fill can build
// again. Comparing the snapshots from before and after an operation shows what it changed.
Folder Snapshot(const fs::path& dir) {
  Folder entries;
  std::map<std::pair<dev_t, ino_t>, std::string> firstNames;
  std::vector<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) paths.push_back(entry.path());
  // Directory iteration has no fixed order. Sorting makes the same name of a hard-linked file
  // count as the first each time, so that sameFileAs is repeatable.
  std::ranges::sort(paths);
  for (const fs::path& path : paths) {
    const std::string name = path.lexically_relative(dir).generic_string();
    // lstat examines a link itself, so a dangling link is recorded like any other.
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("cannot examine " + name);
    Entry entry;
    entry.mode = status.st_mode & 07777;
    entry.owner = status.st_uid;
    entry.group = status.st_gid;
    if (S_ISLNK(status.st_mode)) {
      entry.kind = Entry::Kind::Link;
      entry.link = fs::read_symlink(path).string();
    } else if (S_ISDIR(status.st_mode)) {
      entry.kind = Entry::Kind::Directory;
    } else if (!S_ISREG(status.st_mode)) {
      entry.kind = Entry::Kind::Other;
    } else {
      std::ifstream in(path, std::ios::binary);
      entry.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      // Device and inode together identify a file. The first name seen is stored, and try_emplace
      // leaves it in place for later names, which then refer to it.
      const auto [first, isNew] = firstNames.try_emplace({status.st_dev, status.st_ino}, name);
      if (!isNew) entry.sameFileAs = first->second;
    }
    entries[name] = std::move(entry);
  }
  return entries;
}

// Builds the folder's entries in dir, which must exist. Parents are not created on the way, so a
// folder has to come before its contents in the iteration.
void Fill(const fs::path& dir, const Folder& folder) {
  // Second names last, when the file they name is there.
  for (const bool secondNames : {false, true}) {
    for (const auto& [name, entry] : folder) {
      // The first pass skips entries that have a sameFileAs, the second those that have none. A
      // second name needs no owner or mode of its own, since it shares the file's.
      if (entry.sameFileAs.empty() == secondNames) continue;
      const fs::path path = dir / name;
      if (secondNames) {
        fs::create_hard_link(dir / entry.sameFileAs, path);
        continue;
      }
      switch (entry.kind) {
        case Entry::Kind::Directory:
          fs::create_directory(path);
          break;
        case Entry::Kind::Link:
          fs::create_symlink(entry.link, path);
          if (::lchown(path.c_str(), entry.owner, entry.group) != 0) {
            throw std::runtime_error("cannot give " + name + " its owner");
          }
          // Goes on to the next entry, because the chown and chmod below follow links and would
          // change the target.
          continue;
        case Entry::Kind::Other:
          if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make " + name);
          break;
        case Entry::Kind::File: {
          std::ofstream out(path, std::ios::binary | std::ios::trunc);
          out.write(reinterpret_cast<const char*>(entry.bytes.data()),
                    static_cast<std::streamsize>(entry.bytes.size()));
          if (!out) throw std::runtime_error("cannot write " + name);
          break;
        }
      }
      // The owner is set before the mode, since a change of owner can clear the set-user-ID and
      // set-group-ID bits. The explicit chmod also undoes what the umask took away at creation.
      if (::chown(path.c_str(), entry.owner, entry.group) != 0 ||
          ::chmod(path.c_str(), entry.mode) != 0) {
        throw std::runtime_error("cannot give " + name + " its owner and mode");
      }
    }
  }
}

// Sets both the access and the modification time to that long before now; 60s makes the entry look
// a minute old.
void SetWrittenAgo(const fs::path& path, std::chrono::seconds ago) {
  timespec times[2]{};
  ::clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= static_cast<time_t>(ago.count());
  times[1] = times[0];
  // With this flag a link's own times change, not its target's.
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    throw std::runtime_error("cannot set the time of " + path.string());
  }
}

core::SystemError NoSpace() {
  return core::ErrnoError(ENOSPC);
}

core::SystemError IoError() {
  return core::ErrnoError(EIO);
}

core::SystemError AccessDenied() {
  return core::ErrnoError(EACCES);
}

// The standard library's text for the code, taken as an errno value, so tests need not spell out
// wording that differs between systems.
std::string LibraryText(core::SystemError error) {
  return std::generic_category().message(error.code);
}

}  // namespace core_test
