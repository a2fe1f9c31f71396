// The settings record and its 13-byte file: the byte layout, finding the file under any letter
// case of its name, and reading and writing it with every failure reported, never thrown.
#include "core/settings.h"

#include <bit>
#include <cerrno>
#include <fstream>
#include <optional>
#include <utility>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace core {

FileFaultHook FileFaultForTesting = nullptr;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kInsertAfterOffset = 8;
constexpr std::size_t kLanguageOffset = 12;

// The name compared without regard to letter case. Only ASCII letters fold, as the name is
// ASCII; works on the native character type of either platform.
template <typename Char>
bool IsSettingsFileName(std::basic_string_view<Char> name) {
  if (name.size() != kSettingsFileName.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    Char c = name[i];
    if (c >= Char('A') && c <= Char('Z')) c = static_cast<Char>(c - Char('A') + Char('a'));
    Char wanted = static_cast<Char>(kSettingsFileName[i]);
    if (wanted >= Char('A') && wanted <= Char('Z')) {
      wanted = static_cast<Char>(wanted - Char('A') + Char('a'));
    }
    if (c != wanted) return false;
  }
  return true;
}

// True for a file that the existence test finds: not a directory (nor any other non-file), and
// on Windows not marked hidden or system.
bool CountsAsSettingsFile(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(file, ec))) return false;
#ifdef _WIN32
  const DWORD attributes = GetFileAttributesW(file.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY)) {
    return false;
  }
#endif
  return true;
}

// The name for messages: a letter-case variant of the ASCII name, so it converts losslessly.
std::string DisplayName(const fs::path& file) {
  const auto native = file.filename().native();
  return std::string(native.begin(), native.end());
}

FileError Failure(std::string what, const std::error_code& ec) {
  return FileError{std::move(what), ec.message()};
}

// The reason after a failed stream operation: errno as the C library left it.
std::error_code LastStreamError(int savedErrno) {
  if (savedErrno != 0) return {savedErrno, std::generic_category()};
  return std::make_error_code(std::errc::io_error);
}

// The error the test seam makes this operation fail with; none in the program.
std::error_code InjectedFault(FileOp op, const fs::path& file) {
  return FileFaultForTesting != nullptr ? FileFaultForTesting(op, file) : std::error_code{};
}

}  // namespace

std::array<std::uint8_t, kSettingsFileSize> EncodeSettings(const SettingsRecord& record) {
  std::array<std::uint8_t, kSettingsFileSize> bytes{};
  const auto date = std::bit_cast<std::uint64_t>(record.TargetDate);
  for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(date >> (8 * i));
  const auto insertAfter = static_cast<std::uint32_t>(record.InsertAfter);
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[kInsertAfterOffset + i] = static_cast<std::uint8_t>(insertAfter >> (8 * i));
  }
  bytes[kLanguageOffset] = record.Language;
  return bytes;
}

SettingsRecord DecodeSettings(std::span<const std::uint8_t, kSettingsFileSize> bytes) {
  std::uint64_t date = 0;
  for (std::size_t i = 0; i < 8; ++i) date |= std::uint64_t{bytes[i]} << (8 * i);
  std::uint32_t insertAfter = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    insertAfter |= std::uint32_t{bytes[kInsertAfterOffset + i]} << (8 * i);
  }
  SettingsRecord record;
  record.TargetDate = std::bit_cast<double>(date);
  record.InsertAfter = std::bit_cast<std::int32_t>(insertAfter);
  record.Language = bytes[kLanguageOffset];
  return record;
}

fs::path FindSettingsFile(const fs::path& dir) {
  const fs::path preferred = dir / kSettingsFileName;
  if (CountsAsSettingsFile(preferred)) return preferred;

  // A file system that tells letter case apart may hold the name in another case; of several,
  // the first in byte order, so the choice does not depend on the order of the directory.
  std::optional<fs::path::string_type> best;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const fs::path& entry = it->path();
    const auto name = entry.filename().native();
    if (!IsSettingsFileName(std::basic_string_view<fs::path::value_type>(name))) continue;
    if (best && name >= *best) continue;
    if (CountsAsSettingsFile(entry)) best = name;
  }
  if (!best) return {};
  return dir / *best;
}

std::optional<FileError> SettingsFileSize(const fs::path& file, std::uintmax_t& size) {
  std::error_code ec = InjectedFault(FileOp::Size, file);
  if (!ec) size = fs::file_size(file, ec);
  if (ec) return Failure("take the length of " + DisplayName(file), ec);
  return std::nullopt;
}

std::optional<FileError> DeleteSettingsFile(const fs::path& file) {
  std::error_code ec = InjectedFault(FileOp::Remove, file);
  if (!ec) fs::remove(file, ec);
  if (ec) return Failure("delete " + DisplayName(file), ec);
  return std::nullopt;
}

std::optional<FileError> LoadSettings(const fs::path& dir, SettingsRecord& record) {
  const fs::path file = FindSettingsFile(dir);
  if (file.empty()) {
    return Failure("find " + std::string(kSettingsFileName),
                   std::make_error_code(std::errc::no_such_file_or_directory));
  }
  const std::string name = DisplayName(file);
  if (const auto fault = InjectedFault(FileOp::Read, file)) return Failure("read " + name, fault);

  errno = 0;
  std::ifstream in(file, std::ios::in | std::ios::binary);
  if (!in.is_open()) return Failure("open " + name + " for reading", LastStreamError(errno));
  std::array<char, kSettingsFileSize> raw{};
  errno = 0;
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  if (in.gcount() != static_cast<std::streamsize>(raw.size())) {
    const int savedErrno = errno;
    return FileError{"read " + name, savedErrno != 0
                                         ? LastStreamError(savedErrno).message()
                                         : std::string("the file holds fewer than 13 bytes")};
  }
  std::array<std::uint8_t, kSettingsFileSize> bytes{};
  for (std::size_t i = 0; i < raw.size(); ++i) bytes[i] = static_cast<std::uint8_t>(raw[i]);
  record = DecodeSettings(bytes);
  return std::nullopt;
}

std::optional<FileError> SaveSettings(const fs::path& dir, const SettingsRecord& record) {
  fs::path file = FindSettingsFile(dir);
  const bool exists = !file.empty();
  if (!exists) {
    file = dir / kSettingsFileName;
    // Something that is no settings file may stand under the name. A directory makes the
    // creation below fail with the system's own reason. A device or pipe is refused here, as
    // opening one could block or write somewhere else entirely; so is a file that start-up
    // would not see (hidden or system on Windows), as what is written there would be ignored.
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (fs::is_regular_file(status)) {
      return FileError{"create " + DisplayName(file), "a hidden or system file has that name"};
    }
    if (fs::exists(status) && !fs::is_directory(status)) {
      return FileError{"create " + DisplayName(file), "another kind of file has that name"};
    }
  }
  const std::string name = DisplayName(file);
  if (const auto fault = InjectedFault(FileOp::Write, file)) {
    return Failure("write " + name, fault);
  }

  const auto bytes = EncodeSettings(record);
  std::array<char, kSettingsFileSize> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<char>(bytes[i]);

  // An existing file is overwritten in place and then cut to 13 bytes: rewriting bytes that are
  // already allocated works even on a full disk, where emptying the file first could leave it
  // empty, and the next start would then delete it.
  errno = 0;
  std::ofstream out;
  if (exists) {
    out.open(file, std::ios::in | std::ios::out | std::ios::binary);
  } else {
    out.open(file, std::ios::out | std::ios::trunc | std::ios::binary);
  }
  if (!out.is_open()) {
    return Failure((exists ? "open " : "create ") + name + " for writing", LastStreamError(errno));
  }
  errno = 0;
  out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
  out.flush();
  if (!out) return Failure("write " + name, LastStreamError(errno));
  errno = 0;
  out.close();
  if (!out) return Failure("write " + name, LastStreamError(errno));

  if (exists) {
    std::error_code ec;
    fs::resize_file(file, kSettingsFileSize, ec);
    if (ec) return Failure("cut " + name + " to 13 bytes", ec);
  }
  return std::nullopt;
}

}  // namespace core
