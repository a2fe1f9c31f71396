// The faulting file system of the tests.
#include "support/faulty_files.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace core {

void PrintTo(SystemError error, std::ostream* out) {
  *out << "SystemError{" << error.code << "}";
}

}  // namespace core

namespace core_test {

namespace fs = std::filesystem;

FaultyFiles::FaultyFiles(std::vector<Fault> faults) {
  SetFaults(std::move(faults));
  core::SetFilesForTesting(this);
}

FaultyFiles::~FaultyFiles() {
  core::SetFilesForTesting(nullptr);
}

void FaultyFiles::SetFaults(std::vector<Fault> faults) {
  faults_ = std::move(faults);
  struck_.assign(faults_.size(), false);
  for (int& count : counts_) count = 0;
}

bool FaultyFiles::AllStruck() const {
  for (bool struck : struck_) {
    if (!struck) return false;
  }
  return true;
}

const Fault* FaultyFiles::Strike(Call call, const std::string& path) {
  const int n = ++counts_[static_cast<std::size_t>(call)];
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    const Fault& fault = faults_[i];
    if (fault.call != call || (fault.nth != 0 && fault.nth != n)) continue;
    struck_[i] = true;
    std::error_code ignored;
    switch (fault.meddle) {
      case Meddle::None:
        break;
      case Meddle::RemoveEntry:
        fs::remove(path, ignored);
        break;
      case Meddle::MakeFolder:
        fs::remove(path, ignored);
        fs::create_directory(path, ignored);
        break;
      case Meddle::CutShort:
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
    count = 0;
    return fault->error;
  }
  return core::SystemFiles().Read(path, buffer, count);
}

std::optional<core::SystemError> FaultyFiles::CreateNew(const std::string& path,
                                                        std::span<const std::uint8_t> bytes) {
  const Fault* fault = Strike(Call::CreateNew, path);
  if (fault != nullptr && fault->error) {
    // The bytes that made it before the disk filled up or the device failed.
    if (fault->bytesWritten > 0) {
      (void)core::SystemFiles().CreateNew(path, bytes.first(fault->bytesWritten));
    }
    return fault->error;
  }
  return core::SystemFiles().CreateNew(path, bytes);
}

std::optional<core::SystemError> FaultyFiles::Replace(const std::string& from,
                                                      const std::string& to) {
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

Folder Snapshot(const fs::path& dir) {
  Folder entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file()) {
      entries[name] = {static_cast<std::uint8_t>(entry.is_directory() ? '/' : '|')};
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    entries[name].assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return entries;
}

void Fill(const fs::path& dir, const Folder& folder) {
  for (const auto& [name, bytes] : folder) {
    if (bytes == std::vector<std::uint8_t>{'/'}) {
      fs::create_directory(dir / name);
      continue;
    }
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + name);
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

std::string LibraryText(core::SystemError error) {
  return std::generic_category().message(error.code);
}

}  // namespace core_test
