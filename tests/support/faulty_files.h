// A file system for tests that makes chosen calls of the settings code fail, as no permission
// stops root: every other call goes to the system's own. It installs itself while it lives.
#pragma once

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

enum class Call : std::uint8_t { List, Query, Read, CreateNew, Replace, Remove, FlushDirectory };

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
  // CreateNew failing: how many of the bytes reach the file before the error (a short write).
  std::size_t bytesWritten = 0;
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
  // Every fault met its call at least once: a test that expects a fault knows it struck.
  bool AllStruck() const;
  int CallCount(Call call) const { return counts_[static_cast<std::size_t>(call)]; }

  std::optional<core::SystemError> List(const std::string& dir,
                                        std::vector<std::string>& names) override;
  std::optional<core::SystemError> Query(const std::string& path, core::EntryInfo& info) override;
  std::optional<core::SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                        std::size_t& count) override;
  std::optional<core::SystemError> CreateNew(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override;
  std::optional<core::SystemError> Replace(const std::string& from, const std::string& to) override;
  std::optional<core::SystemError> Remove(const std::string& path) override;
  std::optional<core::SystemError> FlushDirectory(const std::string& dir) override;

 private:
  // Counts the call, meddles as a fault says, and gives that fault; nullptr when none applies.
  const Fault* Strike(Call call, const std::string& path);

  std::vector<Fault> faults_;
  std::vector<bool> struck_;
  int counts_[7] = {};
};

// Every entry of a folder with its bytes, to compare before and after a fault: a folder reads as
// "/", anything else that is no file as "|".
using Folder = std::map<std::string, std::vector<std::uint8_t>>;
Folder Snapshot(const std::filesystem::path& dir);
// Writes the entries of `folder` into `dir`, as Snapshot would read them back.
void Fill(const std::filesystem::path& dir, const Folder& folder);

// The errors the tests inject: what a user meets.
core::SystemError NoSpace();
core::SystemError IoError();
core::SystemError AccessDenied();
// The standard library's text for an error of the C library's: what the reason a user reads must
// say, told apart from the core's own ReasonOf.
std::string LibraryText(core::SystemError error);

}  // namespace core_test
