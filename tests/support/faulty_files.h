// A file system for tests that makes chosen calls of the settings code fail, as no permission
// stops root: every other call goes to the system's own. It installs itself while it lives.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/files.h"

namespace core {
// gtest prints a failed comparison's error as its number.
void PrintTo(SystemError error, std::ostream* out);
}  // namespace core

namespace core_test {

enum class Call : std::uint8_t {
  List,
  Query,
  Read,
  ReadLink,
  MayWrite,
  CreateNew,
  Overwrite,
  Replace,
  Remove,
  FlushDirectory,
};
inline constexpr std::size_t kCallCount = 10;

// What another program does to the entry a call names just before the call runs.
enum class Meddle : std::uint8_t {
  None,
  RemoveEntry,  // deletes it
  MakeFolder,   // deletes it and puts a folder of that name in its place
  CutShort,     // cuts the file to 5 bytes
};

struct Fault {
  Call call;
  int nth = 1;  // the nth call of that kind, counted from 1; 0 for every one
  // The error the call fails with; none: the call runs, after the meddling.
  std::optional<core::SystemError> error{};
  // CreateNew or Overwrite: how many of the bytes reach the file (a short write), before the
  // error or, without one, as a file system that loses bytes and says nothing.
  std::optional<std::size_t> bytesWritten{};
  Meddle meddle = Meddle::None;
};

class FaultyFiles final : public core::Files {
 public:
  // Installs itself as core::ActiveFiles() with these faults.
  explicit FaultyFiles(std::vector<Fault> faults = {});
  // Puts the system's own file calls back.
  ~FaultyFiles() override;
  FaultyFiles(const FaultyFiles&) = delete;
  FaultyFiles& operator=(const FaultyFiles&) = delete;

  void SetFaults(std::vector<Fault> faults);
  // The numbers UniqueNumber gives, in turn, before it counts on from the last; by default 1, 2,
  // 3..., so that the new file's names are known.
  void SetNumbers(std::vector<std::uint32_t> numbers);
  // Now() reads the system's clock moved by `offset`: ahead, every file looks that much older.
  void SetClockOffset(std::chrono::system_clock::duration offset) { clockOffset_ = offset; }
  // Every fault met its call at least once: a test that expects a fault knows it struck.
  bool AllStruck() const;
  int CallCount(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

  std::optional<core::SystemError> List(const std::string& dir,
                                        std::vector<std::string>& names) override;
  std::optional<core::SystemError> Query(const std::string& path, core::EntryInfo& info) override;
  std::optional<core::SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                        std::size_t& count) override;
  std::optional<core::SystemError> ReadLink(const std::string& path, std::string& target) override;
  std::optional<core::SystemError> MayWrite(const std::string& path) override;
  std::optional<core::SystemError> CreateNew(const std::string& path,
                                             std::span<const std::uint8_t> bytes,
                                             const core::EntryInfo* like) override;
  std::optional<core::SystemError> Overwrite(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override;
  std::optional<core::SystemError> Replace(const std::string& from, const std::string& to) override;
  std::optional<core::SystemError> Remove(const std::string& path) override;
  std::optional<core::SystemError> FlushDirectory(const std::string& dir) override;
  std::uint32_t UniqueNumber() override;
  std::chrono::system_clock::time_point Now() override;

 private:
  // Counts the call, meddles as a fault says, and gives that fault; nullptr when none applies.
  const Fault* Strike(Call call, const std::string& path);

  std::vector<Fault> faults_;
  std::vector<bool> struck_;
  int counts_[kCallCount] = {};
  std::vector<std::uint32_t> numbers_;
  std::size_t nextNumber_ = 0;
  std::uint32_t lastNumber_ = 0;
  std::chrono::system_clock::duration clockOffset_{};
};

// One entry of a folder as a test compares it before and after: its kind, its bytes, mode, owner
// and group, where a symbolic link leads, and for a second name of a file (a hard link) the first
// name, in byte order, that the file has in the folder.
struct Entry {
  enum class Kind : std::uint8_t { File, Directory, Link, Other };
  // A file of mode 0644 owned by the test's user and group.
  Entry(std::vector<std::uint8_t> bytes = {});  // NOLINT: a file is what an entry mostly is
  static Entry Directory();                     // mode 0755
  static Entry Link(std::string target);
  static Entry Pipe();  // mode 0644
  Entry WithMode(std::uint32_t mode) const;
  Entry OwnedBy(std::uint32_t owner, std::uint32_t group) const;
  Entry SameFileAs(std::string name) const;

  Kind kind = Kind::File;
  std::vector<std::uint8_t> bytes;
  std::uint32_t mode = 0644;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::string link;
  std::string sameFileAs;
  friend bool operator==(const Entry&, const Entry&) = default;
};
void PrintTo(const Entry& entry, std::ostream* out);

// Every entry under a folder, sub-folders' entries as "sub/name", to compare before and after a
// fault.
using Folder = std::map<std::string, Entry>;
Folder Snapshot(const std::filesystem::path& dir);
// Writes the entries of `folder` into `dir`, as Snapshot would read them back (owners other than
// the test's own need root).
void Fill(const std::filesystem::path& dir, const Folder& folder);
// Sets the time of the last write of `path` (not followed, when a link) `ago` before now, as
// for a file left long ago.
void SetWrittenAgo(const std::filesystem::path& path, std::chrono::seconds ago);
// Another user's ids for entries of someone else: nobody's, as root may give them.
inline constexpr std::uint32_t kOtherUser = 65534;

// The errors the tests inject: what a user meets.
core::SystemError NoSpace();
core::SystemError IoError();
core::SystemError AccessDenied();
// The standard library's text for an error of the C library's: what the reason a user reads must
// say, told apart from the core's own ReasonOf.
std::string LibraryText(core::SystemError error);

}  // namespace core_test
