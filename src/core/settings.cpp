// The settings record and its 13-byte file: the byte layout, finding the file under any letter
// case of its name, and reading and writing it through the file seam with every failure
// reported, never thrown.
#include "core/settings.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <utility>
#include <vector>

#include "core/files.h"

namespace core {

namespace {

constexpr std::size_t kInsertAfterOffset = 8;
constexpr std::size_t kLanguageOffset = 12;

char FoldCase(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The name compared without regard to letter case. Only ASCII letters fold, as the name is ASCII.
bool IsSettingsFileName(std::string_view name) {
  return std::ranges::equal(name, kSettingsFileName,
                            [](char a, char b) { return FoldCase(a) == FoldCase(b); });
}

bool IsSeparator(char c) {
#ifdef _WIN32
  if (c == '\\') return true;
#endif
  return c == '/';
}

std::string Join(const std::string& dir, std::string_view name) {
  std::string path = dir;
  if (!path.empty() && !IsSeparator(path.back())) path += '/';
  path += name;
  return path;
}

// The name for messages: the last part of the path.
std::string NameOf(const std::string& path) {
  std::size_t start = path.size();
  while (start > 0 && !IsSeparator(path[start - 1])) --start;
  return path.substr(start);
}

FileError Failure(std::string what, SystemError error) {
  return FileError{std::move(what), ReasonOf(error)};
}

bool IsMissing(const std::optional<SystemError>& error) {
  return error == ErrnoError(ENOENT);
}

// Sets `exists` to whether `path` is a file that the existence test finds: a regular file, and
// on Windows one not marked hidden or system. A missing entry is no file; one that cannot be
// examined fails.
std::optional<FileError> CheckFileExists(Files& files, const std::string& path, bool& exists) {
  exists = false;
  EntryInfo info;
  if (const auto error = files.Query(path, info)) {
    if (IsMissing(error)) return std::nullopt;
    return Failure("find " + NameOf(path), *error);
  }
  exists = info.kind == EntryKind::File && !info.hiddenOrSystem;
  return std::nullopt;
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

std::optional<FileError> FindSettingsFile(const std::string& dir, std::string& file) {
  file.clear();
  Files& files = ActiveFiles();
  std::vector<std::string> names;
  if (const auto listed = files.List(dir, names)) {
    // A folder that may be entered but not read can still be asked for the exact name.
    const std::string exact = Join(dir, kSettingsFileName);
    bool exists = false;
    if (auto error = CheckFileExists(files, exact, exists)) return error;
    if (exists) {
      file = exact;
      return std::nullopt;
    }
    return Failure("search the folder for " + std::string(kSettingsFileName), *listed);
  }

  // A file system that tells letter case apart may hold the name in several cases: the exact one
  // first, then the others in byte order, so the choice does not depend on the folder's order.
  std::erase_if(names, [](const std::string& name) { return !IsSettingsFileName(name); });
  std::ranges::sort(names, [](const std::string& a, const std::string& b) {
    const bool aExact = a == kSettingsFileName;
    const bool bExact = b == kSettingsFileName;
    return aExact != bExact ? aExact : a < b;
  });
  for (const std::string& name : names) {
    const std::string path = Join(dir, name);
    bool exists = false;
    if (auto error = CheckFileExists(files, path, exists)) return error;
    if (exists) {
      file = path;
      return std::nullopt;
    }
  }
  return std::nullopt;
}

std::optional<FileError> SettingsFileSize(const std::string& file, std::uintmax_t& size) {
  EntryInfo info;
  std::optional<SystemError> error = ActiveFiles().Query(file, info);
  if (!error && info.kind == EntryKind::Directory) error = ErrnoError(EISDIR);
  if (!error && info.kind == EntryKind::Other) error = ErrnoError(ENOTSUP);
  if (error) return Failure("take the length of " + NameOf(file), *error);
  size = info.size;
  return std::nullopt;
}

std::optional<FileError> DeleteSettingsFile(const std::string& file) {
  // A file that has gone already is what the deletion wanted.
  const auto error = ActiveFiles().Remove(file);
  if (error && !IsMissing(error)) return Failure("delete " + NameOf(file), *error);
  return std::nullopt;
}

std::optional<FileError> LoadSettings(const std::string& dir, SettingsRecord& record) {
  std::string file;
  if (auto error = FindSettingsFile(dir, file)) return error;
  if (file.empty()) {
    return Failure("find " + std::string(kSettingsFileName), ErrnoError(ENOENT));
  }
  const std::string name = NameOf(file);
  std::array<std::uint8_t, kSettingsFileSize> bytes{};
  std::size_t count = 0;
  if (const auto error = ActiveFiles().Read(file, bytes, count)) {
    return Failure("read " + name, *error);
  }
  // Start-up measures the file before it loads it; one cut short in between is a failure.
  if (count != bytes.size()) return FileError{"read " + name, "the file holds fewer than 13 bytes"};
  record = DecodeSettings(bytes);
  return std::nullopt;
}

std::optional<FileError> SaveSettings(const std::string& dir, const SettingsRecord& record) {
  Files& files = ActiveFiles();
  std::string file;
  if (auto error = FindSettingsFile(dir, file)) return error;
  if (file.empty()) {
    file = Join(dir, kSettingsFileName);
    // Something that is no settings file may stand under the name. A folder makes the replace
    // below fail with the system's own reason. A device or pipe is refused here, as the file put
    // in its place would be somewhere else entirely; so is a file that start-up would not see
    // (hidden or system on Windows), as what is written there would be ignored.
    EntryInfo info;
    if (const auto error = files.Query(file, info)) {
      if (!IsMissing(error)) return Failure("create " + NameOf(file), *error);
    } else if (info.kind == EntryKind::File) {
      return FileError{"create " + NameOf(file), "a hidden or system file has that name"};
    } else if (info.kind == EntryKind::Other) {
      return FileError{"create " + NameOf(file), "another kind of file has that name"};
    }
  }
  const std::string name = NameOf(file);
  const std::string newFile = Join(dir, kNewSettingsFileName);

  // The settings file is never written in place: a write that failed part-way would leave old
  // and new bytes mixed. The new bytes go to a file of their own, on the disk before that file
  // takes the settings file's place in one step. One left by an interrupted save goes first; if
  // it cannot, the creation says why.
  (void)files.Remove(newFile);
  const auto bytes = EncodeSettings(record);
  if (const auto error = files.CreateNew(newFile, bytes)) {
    (void)files.Remove(newFile);
    return Failure("write " + name, *error);
  }
  if (const auto error = files.Replace(newFile, file)) {
    (void)files.Remove(newFile);
    return Failure("replace " + name, *error);
  }
  // The settings file holds the new record from here on. Should the folder's entries not reach
  // the disk, a power cut could bring back the old file, whole: the save stands either way.
  (void)files.FlushDirectory(dir);
  return std::nullopt;
}

}  // namespace core
