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

// A path that names its place without the folder it is read from: one from the root, or on
// Windows one with a drive ("C:\\...").
bool IsAbsolute(std::string_view path) {
#ifdef _WIN32
  if (path.size() >= 2 && path[1] == ':') return true;
#endif
  return !path.empty() && IsSeparator(path.front());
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

FileError Failure(FileStep step, const std::string& file, SystemError error) {
  return FileError{step, file, ReasonFor(error), error};
}

FileError Failure(FileStep step, const std::string& file, FileReason reason) {
  return FileError{step, file, reason, {}};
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
    return Failure(FileStep::Find, NameOf(path), *error);
  }
  exists = info.kind == EntryKind::File && !info.hiddenOrSystem;
  return std::nullopt;
}

std::string FolderOf(const std::string& path) {
  const std::string name = NameOf(path);
  std::string folder = path.substr(0, path.size() - name.size());
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.pop_back();
  return folder;
}

// What a new file's name holds between the name of the file it replaces and its number.
constexpr std::string_view kNewFileMark = ".new-";

// Links deeper than this are a loop, as the system counts them.
constexpr int kMaxLinks = 40;

// The file `path` leads to through any symbolic links, in `target`; `path` itself when it is no
// link. A link may lead to a name that does not exist yet: that name is where the file goes.
std::optional<SystemError> ResolveLinks(Files& files, const std::string& path,
                                        std::string& target) {
  target = path;
  for (int hop = 0; hop < kMaxLinks; ++hop) {
    std::string text;
    const auto error = files.ReadLink(target, text);
    if (error == ErrnoError(EINVAL) || IsMissing(error)) return std::nullopt;
    if (error) return error;
    if (text.empty()) return ErrnoError(ENOENT);
    if (IsAbsolute(text)) {
      target = text;
    } else {
      const std::string folder = FolderOf(target);
      target = folder.empty() ? text : Join(folder, text);
    }
  }
  return ErrnoError(ELOOP);
}

// Removes `path` when it is what an interrupted save of this program leaves: a file of this
// user, no link, no longer than a settings file, last written longer ago than any save takes, so
// that it is no new file another copy of the program (in this folder, on another display or for
// another user of a shared folder) is still writing. Anything else under such a name stays, and
// so does a file written in the clock's future, which the clock was set back from.
void RemoveLeftover(Files& files, const std::string& path) {
  std::string text;
  if (files.ReadLink(path, text) != ErrnoError(EINVAL)) return;
  EntryInfo info;
  if (files.Query(path, info) || info.kind != EntryKind::File || !info.mine ||
      info.size > kSettingsFileSize || files.Now() - info.modified < kLeftoverAge) {
    return;
  }
  (void)files.Remove(path);
}

void RemoveLeftovers(Files& files, const std::string& folder, const std::string& base) {
  std::vector<std::string> names;
  if (files.List(folder, names)) return;
  for (const std::string& entry : names) {
    if (IsNewFileName(base, entry)) RemoveLeftover(files, Join(folder, entry));
  }
}

// A few names are tried: another entry may hold one by chance, or on purpose.
constexpr int kNameAttempts = 8;

// Creates the new file beside `base` in `folder` under a name of its own, in `newFile`. A name
// taken already is left to its owner and the next one tried.
std::optional<SystemError> CreateUnique(Files& files, const std::string& folder,
                                        const std::string& base,
                                        std::span<const std::uint8_t> bytes, const EntryInfo* like,
                                        std::string& newFile) {
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    newFile = Join(folder, NewFileName(base, files.UniqueNumber()));
    const auto error = files.CreateNew(newFile, bytes, like);
    if (error == ErrnoError(EEXIST)) continue;
    if (error) (void)files.Remove(newFile);
    return error;
  }
  return ErrnoError(EEXIST);
}

// A written file is exactly 13 bytes long, or the save fails.
std::optional<FileError> CheckWritten(Files& files, const std::string& path,
                                      const std::string& name) {
  EntryInfo info;
  if (const auto error = files.Query(path, info)) return Failure(FileStep::Write, name, *error);
  if (info.size != kSettingsFileSize) return Failure(FileStep::Write, name, FileReason::WrongSize);
  return std::nullopt;
}

// The 13 bytes written over the file `path` in place in one call, flushed, and measured.
std::optional<FileError> WriteInPlace(Files& files, const std::string& path,
                                      const std::string& name,
                                      std::span<const std::uint8_t> bytes) {
  if (const auto error = files.Overwrite(path, bytes)) {
    return Failure(FileStep::Write, name, *error);
  }
  return CheckWritten(files, path, name);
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
    return Failure(FileStep::Search, std::string(kSettingsFileName), *listed);
  }

  // A file system that tells letter case apart may hold the name in several cases: the exact one
  // first, then the others in byte order, so the choice does not depend on the folder's order.
  // The few names that match are put in that order by insertion: a full sort's code would cost
  // the Windows program over a kilobyte for a list of one name as a rule.
  std::erase_if(names, [](const std::string& name) { return !IsSettingsFileName(name); });
  auto before = [](const std::string& a, const std::string& b) {
    const bool aExact = a == kSettingsFileName;
    const bool bExact = b == kSettingsFileName;
    return aExact != bExact ? aExact : a < b;
  };
  for (auto next = names.begin(); next != names.end(); ++next) {
    for (auto at = next; at != names.begin() && before(*at, *(at - 1)); --at) {
      std::iter_swap(at, at - 1);
    }
  }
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
  if (const auto error = ActiveFiles().Query(file, info)) {
    return Failure(FileStep::TakeLength, NameOf(file), *error);
  }
  if (info.kind == EntryKind::Directory) {
    return Failure(FileStep::TakeLength, NameOf(file), FileReason::IsAFolder);
  }
  if (info.kind == EntryKind::Other) {
    return Failure(FileStep::TakeLength, NameOf(file), FileReason::OtherKind);
  }
  size = info.size;
  return std::nullopt;
}

std::optional<FileError> DeleteSettingsFile(const std::string& file) {
  // A file that has gone already is what the deletion wanted.
  const auto error = ActiveFiles().Remove(file);
  if (error && !IsMissing(error)) return Failure(FileStep::Delete, NameOf(file), *error);
  return std::nullopt;
}

std::optional<FileError> LoadSettings(const std::string& dir, SettingsRecord& record) {
  std::string file;
  if (auto error = FindSettingsFile(dir, file)) return error;
  if (file.empty()) {
    return Failure(FileStep::Find, std::string(kSettingsFileName), ErrnoError(ENOENT));
  }
  const std::string name = NameOf(file);
  std::array<std::uint8_t, kSettingsFileSize> bytes{};
  std::size_t count = 0;
  if (const auto error = ActiveFiles().Read(file, bytes, count)) {
    return Failure(FileStep::Read, name, *error);
  }
  // Start-up measures the file before it loads it; one cut short in between is a failure.
  if (count != bytes.size()) return Failure(FileStep::Read, name, FileReason::TooShort);
  record = DecodeSettings(bytes);
  return std::nullopt;
}

std::string NewFileName(std::string_view base, std::uint32_t number) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string name(base);
  name += kNewFileMark;
  for (int shift = 28; shift >= 0; shift -= 4) name += kDigits[(number >> shift) & 0xF];
  return name;
}

bool IsNewFileName(std::string_view base, std::string_view name) {
  if (name.size() != base.size() + kNewFileMark.size() + 8 || !name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (!name.starts_with(kNewFileMark)) return false;
  name.remove_prefix(kNewFileMark.size());
  return std::ranges::all_of(
      name, [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<FileError> SaveSettings(const std::string& dir, const SettingsRecord& record) {
  Files& files = ActiveFiles();
  std::string file;
  if (auto error = FindSettingsFile(dir, file)) return error;
  if (file.empty()) {
    file = Join(dir, kSettingsFileName);
    // Something that is no settings file may stand under the name. A folder keeps its place. A
    // device or pipe is refused, as the file put in its place would be somewhere else entirely;
    // so is a file that start-up would not see (hidden or system on Windows), as what is written
    // there would be ignored. A link that leads nowhere yet is followed below.
    EntryInfo info;
    if (const auto error = files.Query(file, info)) {
      if (!IsMissing(error)) return Failure(FileStep::Create, NameOf(file), *error);
    } else if (info.kind == EntryKind::Directory) {
      return Failure(FileStep::Replace, NameOf(file), FileReason::IsAFolder);
    } else if (info.kind == EntryKind::File) {
      return Failure(FileStep::Create, NameOf(file), FileReason::HiddenName);
    } else {
      return Failure(FileStep::Create, NameOf(file), FileReason::OtherKind);
    }
  }
  const std::string name = NameOf(file);

  // A symbolic link stays a link: the file it leads to is the one replaced.
  std::string target;
  if (auto error = ResolveLinks(files, file, target)) {
    return Failure(FileStep::Write, name, *error);
  }
  EntryInfo old;
  bool exists = true;
  if (const auto error = files.Query(target, old)) {
    if (!IsMissing(error)) return Failure(FileStep::Write, name, *error);
    exists = false;
  } else if (old.kind != EntryKind::File) {
    return Failure(
        FileStep::Replace, name,
        old.kind == EntryKind::Directory ? FileReason::IsAFolder : FileReason::OtherKind);
  }
  const auto bytes = EncodeSettings(record);
  if (exists) {
    // A replace would put a writable file where the user or an administrator keeps a read-only
    // one, or one this user may not write; a write into the file would have been refused too.
    if (old.readOnly) return Failure(FileStep::Write, name, FileReason::ReadOnly);
    if (const auto error = files.MayWrite(target)) return Failure(FileStep::Write, name, *error);
    // The file's other names would keep the old settings after a replace.
    if (old.links > 1) return WriteInPlace(files, target, name, bytes);
  }

  // The settings file is otherwise never written in place: a write that failed part-way would
  // leave old and new bytes mixed. The new bytes go to a file of their own beside the one they
  // replace, on the disk before that file takes its place in one step.
  const std::string folder = FolderOf(target);
  const std::string base = NameOf(target);
  RemoveLeftovers(files, folder, base);
  if (base == kSettingsFileName) RemoveLeftover(files, Join(folder, kLegacyNewFileName));
  std::string newFile;
  if (auto error = CreateUnique(files, folder, base, bytes, exists ? &old : nullptr, newFile)) {
    // A folder this user may not add to, holding a file the user may write: the file is written
    // in place, as the user's permissions allow.
    if (exists && *error == ErrnoError(EACCES)) return WriteInPlace(files, target, name, bytes);
    return Failure(FileStep::Write, name, *error);
  }
  if (auto error = CheckWritten(files, newFile, name)) {
    (void)files.Remove(newFile);
    return error;
  }
  if (const auto error = files.Replace(newFile, target)) {
    (void)files.Remove(newFile);
    return Failure(FileStep::Replace, name, *error);
  }
  // The settings file holds the new record from here on. Should the folder's entries not reach
  // the disk, a power cut could bring back the old file, whole: the save stands either way.
  (void)files.FlushDirectory(folder);
  return std::nullopt;
}

}  // namespace core
