// The file calls on Windows: CreateFileW, ReadFile, WriteFile, FlushFileBuffers, MoveFileExW,
// DeleteFileW and the directory search, with UTF-16 paths made from the UTF-8 ones here only.
#include "core/files.h"
#include "core/instance.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <cwchar>

namespace core {
namespace {

// The common errors read as the C library names them, the texts the program has always shown
// for them; any other as the system's own message.
SystemError ErrorOf(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
      return ErrnoError(ENOENT);
    case ERROR_ACCESS_DENIED:
    case ERROR_CURRENT_DIRECTORY:
      return ErrnoError(EACCES);
    // Another program holds the file open without sharing it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
      return ErrnoError(EBUSY);
    case ERROR_WRITE_PROTECT:
      return ErrnoError(EROFS);
    case ERROR_FILENAME_EXCED_RANGE:
      return ErrnoError(ENAMETOOLONG);
    case ERROR_CANT_RESOLVE_FILENAME:
      return ErrnoError(ELOOP);
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ErrnoError(EEXIST);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ErrnoError(ENOSPC);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ErrnoError(ENOMEM);
    case ERROR_DIRECTORY:
      return ErrnoError(ENOTDIR);
    default:
      return SystemError{static_cast<int>(code)};
  }
}

SystemError LastError() {
  return ErrorOf(GetLastError());
}

// UTF-16 for a Win32 call; false for a text that is no UTF-8.
bool Wide(const std::string& text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                       static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0) return false;
  wide.resize(static_cast<std::size_t>(size));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      wide.data(), size);
  return true;
}

std::string Narrow(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string narrow(static_cast<std::size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, -1, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// A file time (100 ns steps since 1601) on the system clock (since 1970).
std::chrono::system_clock::time_point TimeOf(FILETIME time) {
  using Steps = std::chrono::duration<std::int64_t, std::ratio<1, 10'000'000>>;
  constexpr Steps kFrom1601To1970{116'444'736'000'000'000};
  const Steps since1601{
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime)};
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since1601 - kFrom1601To1970));
}

SystemError NoUtf8() {
  return SystemError{ERROR_NO_UNICODE_TRANSLATION};
}

// A handle closed when it goes out of scope; Close() reports the error of an explicit close.
class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() {
    if (Valid()) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  std::optional<SystemError> Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(handle)) return LastError();
    return std::nullopt;
  }

 private:
  HANDLE handle_;
};

// Whether `path` opens as something other than a file or folder on a disk: a pipe, a device.
bool IsNoDiskFile(const std::wstring& path) {
  Handle entry(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  return entry.Valid() && GetFileType(entry.Get()) != FILE_TYPE_DISK;
}

// Whether `path` lies on a volume mounted read-only.
bool OnReadOnlyVolume(const std::wstring& path) {
  wchar_t root[MAX_PATH + 1] = {};
  DWORD flags = 0;
  return GetVolumePathNameW(path.c_str(), root, MAX_PATH + 1) &&
         GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
         (flags & FILE_READ_ONLY_VOLUME) != 0;
}

// How long a replace waits for a file open for a moment: 40 tries 5 ms apart.
constexpr int kReplaceAttempts = 40;
constexpr DWORD kReplacePauseMs = 5;

class Win32Files final : public Files {
 public:
  std::optional<SystemError> List(const std::string& dir,
                                  std::vector<std::string>& names) override {
    names.clear();
    std::wstring pattern;
    if (!Wide(dir.empty() ? std::string(".") : dir, pattern)) return NoUtf8();
    if (pattern.back() != L'/' && pattern.back() != L'\\') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW data{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &data);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      // A folder with no entries at all (a drive's root) has nothing to find.
      if (code == ERROR_FILE_NOT_FOUND) return std::nullopt;
      return ErrorOf(code);
    }
    std::optional<SystemError> error;
    do {
      const std::wstring_view name = data.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(search, &data));
    if (GetLastError() != ERROR_NO_MORE_FILES) error = LastError();
    FindClose(search);
    return error;
  }

  std::optional<SystemError> Query(const std::string& path, EntryInfo& info) override {
    std::wstring wide;
    if (!Wide(path, wide)) return NoUtf8();
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data)) {
      const DWORD code = GetLastError();
      // Wine gives no attributes for a named pipe of the host (an invalid parameter); opened for
      // no access, which never waits on it, it tells what it is.
      if (code == ERROR_INVALID_PARAMETER && IsNoDiskFile(wide)) {
        info = {};
        info.kind = EntryKind::Other;
        return std::nullopt;
      }
      return ErrorOf(code);
    }
    info = {};
    const DWORD attributes = data.dwFileAttributes;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      info.kind = EntryKind::Directory;
    } else if (attributes & FILE_ATTRIBUTE_DEVICE) {
      info.kind = EntryKind::Other;
    } else {
      info.kind = EntryKind::File;
    }
    info.hiddenOrSystem = (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
    info.readOnly = info.kind == EntryKind::File && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.size = (std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    info.modified = TimeOf(data.ftLastWriteTime);
    if (info.kind == EntryKind::File) {
      // The count of names needs a handle; one that asks for no access is refused by no sharing.
      // Without it the file counts as having one name.
      Handle file(CreateFileW(wide.c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      BY_HANDLE_FILE_INFORMATION byHandle{};
      if (file.Valid() && GetFileInformationByHandle(file.Get(), &byHandle) &&
          byHandle.nNumberOfLinks > 0) {
        info.links = byHandle.nNumberOfLinks;
      }
    }
    return std::nullopt;
  }

  // A symbolic link (or one that Wine shows from the host) is told by the file it opens: the
  // system's final name for it differs from the name's own full form. That final name stands for
  // the link's text; a link in a folder above gives the same file's real place, as it should.
  std::optional<SystemError> ReadLink(const std::string& path, std::string& target) override {
    target.clear();
    std::wstring wide;
    if (!Wide(path, wide)) return NoUtf8();
    Handle file(CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.Valid()) return LastError();
    wchar_t final[MAX_PATH + 8] = {};
    wchar_t full[MAX_PATH + 8] = {};
    const DWORD finalLength =
        GetFinalPathNameByHandleW(file.Get(), final, MAX_PATH + 8, FILE_NAME_NORMALIZED);
    const DWORD fullLength = GetFullPathNameW(wide.c_str(), MAX_PATH + 8, full, nullptr);
    if (finalLength == 0 || finalLength >= MAX_PATH + 8 || fullLength == 0 ||
        fullLength >= MAX_PATH + 8) {
      return ErrnoError(EINVAL);
    }
    // "\\?\C:\..." as a plain "C:\..."; a share's "\\?\UNC\..." as "\\...", as the names
    // beside it are joined with '/', which the "\\?\" form does not take.
    const wchar_t* name = final;
    if (std::wcsncmp(name, L"\\\\?\\UNC\\", 8) == 0) {
      name += 6;
      final[6] = L'\\';
    } else if (std::wcsncmp(name, L"\\\\?\\", 4) == 0) {
      name += 4;
    }
    if (CompareStringOrdinal(name, -1, full, -1, TRUE) == CSTR_EQUAL) return ErrnoError(EINVAL);
    target = Narrow(name);
    return std::nullopt;
  }

  std::optional<SystemError> MayWrite(const std::string& /*path*/) override {
    // The read-only attribute is what marks a file unwritable here; Query reports it.
    return std::nullopt;
  }

  std::optional<SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                  std::size_t& count) override {
    count = 0;
    std::wstring wide;
    if (!Wide(path, wide)) return NoUtf8();
    // Shared for deletion too, so that a load holds up no replace of another copy's save.
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return LastError();
    while (count < buffer.size()) {
      DWORD read = 0;
      if (!ReadFile(file.Get(), buffer.data() + count, static_cast<DWORD>(buffer.size() - count),
                    &read, nullptr)) {
        return LastError();
      }
      if (read == 0) break;
      count += read;
    }
    return file.Close();
  }

  // The new file takes the folder's permissions, as every file made there does; the old file's
  // attributes that matter (read-only, hidden, system) stop a save before it gets here.
  std::optional<SystemError> CreateNew(const std::string& path, std::span<const std::uint8_t> bytes,
                                       const EntryInfo* /*like*/) override {
    return Write(path, bytes, CREATE_NEW);
  }

  std::optional<SystemError> Overwrite(const std::string& path,
                                       std::span<const std::uint8_t> bytes) override {
    return Write(path, bytes, OPEN_EXISTING);
  }

  std::optional<SystemError> Replace(const std::string& from, const std::string& to) override {
    std::wstring wideFrom, wideTo;
    if (!Wide(from, wideFrom) || !Wide(to, wideTo)) return NoUtf8();
    // A file that is open, even for a moment (another copy of the program loading or examining
    // it, a virus scanner, an indexer), cannot be replaced: tried again for a short while, until
    // it is closed.
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
      if (attempt > 0) Sleep(kReplacePauseMs);
      if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::nullopt;
      }
      code = GetLastError();
      if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) break;
    }
    // A file another program holds open without sharing is refused as access denied; asked for
    // the access a replace needs, it tells the sharing violation.
    if (code == ERROR_ACCESS_DENIED) {
      Handle target(CreateFileW(wideTo.c_str(), DELETE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!target.Valid() && GetLastError() == ERROR_SHARING_VIOLATION) {
        return ErrorOf(ERROR_SHARING_VIOLATION);
      }
    }
    return ErrorOf(code);
  }

  std::optional<SystemError> Remove(const std::string& path) override {
    std::wstring wide;
    if (!Wide(path, wide)) return NoUtf8();
    if (!DeleteFileW(wide.c_str())) return LastError();
    return std::nullopt;
  }

  std::optional<SystemError> FlushDirectory(const std::string& /*dir*/) override {
    return std::nullopt;
  }

  std::uint32_t UniqueNumber() override {
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return UniqueNumberOf((std::uint64_t{GetCurrentProcessId()} << 32) ^
                          static_cast<std::uint64_t>(now.QuadPart));
  }

  // The system's clock read as the files' times are, which keeps the C++ library's clock and
  // the C runtime's time of day out of the program.
  std::chrono::system_clock::time_point Now() override {
    FILETIME now{};
    ::GetSystemTimeAsFileTime(&now);
    return TimeOf(now);
  }

 private:
  // Opens `path` as `disposition` says (a new file, or the existing one), writes `bytes` from its
  // start, cuts it there and flushes it.
  static std::optional<SystemError> Write(const std::string& path,
                                          std::span<const std::uint8_t> bytes, DWORD disposition) {
    std::wstring wide;
    if (!Wide(path, wide)) return NoUtf8();
    Handle file(CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      const DWORD code = GetLastError();
      // A disk mounted read-only refuses a write as access denied; its volume says why.
      if (code == ERROR_ACCESS_DENIED && OnReadOnlyVolume(wide)) return ErrnoError(EROFS);
      return ErrorOf(code);
    }
    std::size_t written = 0;
    while (written < bytes.size()) {
      DWORD n = 0;
      if (!WriteFile(file.Get(), bytes.data() + written, static_cast<DWORD>(bytes.size() - written),
                     &n, nullptr)) {
        return LastError();
      }
      if (n == 0) return ErrorOf(ERROR_WRITE_FAULT);
      written += n;
    }
    if (!SetEndOfFile(file.Get()) || !FlushFileBuffers(file.Get())) return LastError();
    return file.Close();
  }
};

Win32Files gSystemFiles;

// The system's own message for a Windows error, for the errors that have no C library
// equivalent.
std::string SystemMessage(DWORD code) {
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::string message;
  if (length > 0 && text != nullptr) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
    if (size > 0) {
      message.resize(static_cast<std::size_t>(size));
      WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), message.data(), size, nullptr,
                          nullptr);
    }
  }
  if (text != nullptr) LocalFree(text);
  // The system's texts end in a full stop and a line break; the reason is one line.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  if (message.empty()) message = "Windows error " + std::to_string(code);
  return message;
}

}  // namespace

std::string ReasonOf(SystemError error) {
  constexpr int kErrno = ErrnoError(0).code;
  if ((error.code & kErrno) != 0) return std::strerror(error.code & ~kErrno);
  return SystemMessage(static_cast<DWORD>(error.code));
}

Files& SystemFiles() {
  return gSystemFiles;
}

// Wine reaches one folder by several names (a drive letter, the host's Z:): the system's final
// name of the open folder is the same for all of them.
std::string WorkingFolderIdentity() {
  wchar_t name[MAX_PATH + 8] = {};
  DWORD length = 0;
  Handle folder(CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (folder.Valid()) {
    length = GetFinalPathNameByHandleW(folder.Get(), name, MAX_PATH + 8, FILE_NAME_NORMALIZED);
  }
  if (length == 0 || length >= MAX_PATH + 8) {
    length = GetFullPathNameW(L".", MAX_PATH + 8, name, nullptr);
    if (length == 0 || length >= MAX_PATH + 8) return {};
  }
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name, static_cast<int>(length), name,
                static_cast<int>(length), nullptr, nullptr, 0);
  return Narrow(name);
}

}  // namespace core
