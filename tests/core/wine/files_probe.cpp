// The settings file's save and start-up check on the Windows file calls, as a user's folder has
// it: a file with the read-only attribute, a file another program holds open without sharing, a
// file with two names, the leftovers of earlier saves, two copies saving side by side and, given
// `symbolic-link FOLDER`, `pipe-under-the-name FOLDER` or `read-only-disk FOLDER`, a symbolic
// link, a named pipe under the file's name or a disk mounted read-only, made on the host. Run
// under Wine by wine_files.py, one case a run (`files_probe.exe CASE [FOLDER]`, the case named as
// it reports, with hyphens for blanks), or every case without a folder when none is named;
// prints "PASS case" or "FAIL case: why" for each, and exits non-zero when one failed.
//
// Started as `files_probe.exe hold PATH HELD RELEASE` it is that other program: it opens PATH
// without sharing, sets the event HELD and keeps the file open until RELEASE is set; started as
// `files_probe.exe apply FOLDER ROLE` it is one of the two copies saving side by side; started
// as `files_probe.exe claim MS` it is a run of the program that is ending in its working folder:
// it holds that folder's run key as a run does, with no window to hand over to, makes the file
// `claimed` there once it holds it, and lets the key go MS milliseconds later.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/language.h"
#include "core/settings.h"
#include "core/startup.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const core::SettingsRecord kOld{40179.0, -1, 1};
const core::SettingsRecord kNew{45650.0, -2, 0};

int gFailures = 0;

void Report(const char* name, const std::string& failure) {
  if (failure.empty()) {
    std::printf("PASS %s\n", name);
  } else {
    std::printf("FAIL %s: %s\n", name, failure.c_str());
    ++gFailures;
  }
  std::fflush(stdout);
}

Bytes BytesOf(const core::SettingsRecord& record) {
  const auto bytes = core::EncodeSettings(record);
  return {bytes.begin(), bytes.end()};
}

bool SameBits(const core::SettingsRecord& a, const core::SettingsRecord& b) {
  return BytesOf(a) == BytesOf(b);
}

std::wstring Wide(const std::string& text) {
  return {text.begin(), text.end()};  // the probe's paths are ASCII
}

// A fresh folder of its own under the temporary folder.
std::string NewFolder(const char* name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::string path;
  for (const wchar_t* c = temp; *c != 0; ++c) path += static_cast<char>(*c);
  path += "morvane-files-" + std::to_string(GetCurrentProcessId()) + "-" + name;
  CreateDirectoryW(Wide(path).c_str(), nullptr);
  return path;
}

bool WriteFile(const std::string& path, const Bytes& bytes) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The file's bytes, read with every sharing allowed; empty when it cannot be read.
Bytes ReadFile(const std::string& path) {
  const HANDLE file =
      CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  Bytes bytes(64);
  DWORD read = 0;
  if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// The names in `folder`, "." and ".." left out.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW data{};
  const HANDLE search = FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::string name;
    for (const wchar_t* c = data.cFileName; *c != 0; ++c) name += static_cast<char>(*c);
    if (name != "." && name != "..") names.push_back(name);
  } while (FindNextFileW(search, &data));
  FindClose(search);
  return names;
}

std::string Describe(const std::optional<core::FileError>& error) {
  if (!error) return "saved";
  const core::LanguageColumn& english = *core::LanguageColumnOf(0);
  return core::SaveFailureText(english, *error);
}

void ReadOnlyAttribute() {
  const std::string folder = NewFolder("read-only");
  const std::string file = folder + "\\Quelbin.dat";
  WriteFile(file, BytesOf(kOld));
  SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY);
  const auto error = core::SaveSettings(folder, kNew);
  std::string failure;
  if (!error || error->reason != core::FileReason::ReadOnly) {
    failure = "the save gave: " + Describe(error);
  } else if (ReadFile(file) != BytesOf(kOld)) {
    failure = "the file changed";
  } else if ((GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_READONLY) == 0) {
    failure = "the read-only attribute is gone";
  } else if (Names(folder).size() != 1) {
    failure = "the save left a file behind";
  }
  SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_NORMAL);
  Report("read-only attribute", failure);
}

// Another program holds the file open without sharing: the save says the file is in use and
// changes nothing, start-up keeps the file; once it is closed, the save goes through.
void HeldOpenByAnotherProgram(const wchar_t* self) {
  const std::string folder = NewFolder("held");
  const std::string file = folder + "\\Quelbin.dat";
  WriteFile(file, BytesOf(kOld));
  const std::wstring held = L"morvane-files-held-" + std::to_wstring(GetCurrentProcessId());
  const std::wstring release = L"morvane-files-release-" + std::to_wstring(GetCurrentProcessId());
  const HANDLE heldEvent = CreateEventW(nullptr, TRUE, FALSE, held.c_str());
  const HANDLE releaseEvent = CreateEventW(nullptr, TRUE, FALSE, release.c_str());
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" hold \"" + Wide(file) + L"\" " + held + L" " + release;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::string failure;
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process)) {
    Report("held open without sharing", "the holding program did not start");
    return;
  }
  if (WaitForSingleObject(heldEvent, 30000) != WAIT_OBJECT_0) {
    failure = "the holding program did not open the file";
  } else {
    const auto error = core::SaveSettings(folder, kNew);
    const core::StartupResult startup = core::CheckSettings(folder, core::LocalMoment{});
    if (!error || error->reason != core::FileReason::InUse) {
      failure = "the save gave: " + Describe(error);
    } else if (Names(folder).size() != 1) {
      failure = "the save left a file behind";
    } else if (!startup.problem || startup.problem->reason != core::FileReason::InUse ||
               !startup.fileKept) {
      failure = "start-up did not tell the file in use and kept";
    }
  }
  SetEvent(releaseEvent);
  WaitForSingleObject(process.hProcess, 30000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(heldEvent);
  CloseHandle(releaseEvent);
  if (failure.empty()) {
    if (const auto error = core::SaveSettings(folder, kNew)) {
      failure = "once closed, the save gave: " + Describe(error);
    } else if (ReadFile(file) != BytesOf(kNew)) {
      failure = "once closed, the save wrote other bytes";
    }
  } else if (ReadFile(file) != BytesOf(kOld)) {
    failure += "; the file changed";
  }
  Report("held open without sharing", failure);
}

int Hold(const wchar_t* path, const wchar_t* held, const wchar_t* release) {
  const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  const HANDLE heldEvent = OpenEventW(EVENT_MODIFY_STATE, FALSE, held);
  const HANDLE releaseEvent = OpenEventW(SYNCHRONIZE, FALSE, release);
  if (heldEvent == nullptr || releaseEvent == nullptr) return 1;
  SetEvent(heldEvent);
  WaitForSingleObject(releaseEvent, 60000);
  CloseHandle(file);
  return 0;
}

int Claim(const wchar_t* milliseconds) {
  const std::wstring name = L"Local\\" + Wide(core::InstanceKey(core::WorkingFolderIdentity()));
  const HANDLE claim = CreateMutexW(nullptr, FALSE, name.c_str());
  if (claim == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 1;
  if (!WriteFile("claimed", {})) return 1;
  Sleep(static_cast<DWORD>(std::wcstoul(milliseconds, nullptr, 10)));
  CloseHandle(claim);
  return 0;
}

std::uint32_t LinksOf(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  const bool ok = file != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file, &info);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return ok ? info.nNumberOfLinks : 0;
}

void HardLink() {
  const std::string folder = NewFolder("hard-link");
  const std::string file = folder + "\\Quelbin.dat";
  const std::string backup = folder + "\\backup.dat";
  WriteFile(file, BytesOf(kOld));
  if (!CreateHardLinkW(Wide(backup).c_str(), Wide(file).c_str(), nullptr)) {
    Report("hard link", "no hard link could be made");
    return;
  }
  const auto error = core::SaveSettings(folder, kNew);
  std::string failure;
  if (error) {
    failure = "the save gave: " + Describe(error);
  } else if (ReadFile(file) != BytesOf(kNew) || ReadFile(backup) != BytesOf(kNew)) {
    failure = "the names read different bytes";
  } else if (LinksOf(file) != 2) {
    failure = "the file has " + std::to_string(LinksOf(file)) + " names";
  }
  Report("hard link", failure);
}

// Sets the time of the last write of `path` an hour back, as for a file left long ago.
bool WrittenAnHourAgo(const std::string& path) {
  const HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER time{};
  time.LowPart = now.dwLowDateTime;
  time.HighPart = now.dwHighDateTime;
  time.QuadPart -= 3600ull * 10'000'000ull;
  const FILETIME then{time.LowPart, time.HighPart};
  const bool ok = SetFileTime(file, nullptr, nullptr, &then) != 0;
  CloseHandle(file);
  return ok;
}

// Leftovers of saves an hour ago go; a new file just written, as by another copy's save under
// way, and a folder under such a name stay.
void Leftovers() {
  const std::string folder = NewFolder("leftovers");
  WriteFile(folder + "\\Quelbin.dat", BytesOf(kOld));
  const std::string legacy = folder + "\\" + std::string(core::kLegacyNewFileName);
  const std::string old = folder + "\\" + core::NewFileName("Quelbin.dat", 0xdeadbeef);
  const std::string fresh = core::NewFileName("Quelbin.dat", 0x0badf00d);
  WriteFile(legacy, Bytes(5, 1));
  WriteFile(old, Bytes(5, 1));
  WriteFile(folder + "\\" + fresh, Bytes(5, 1));
  const std::string stray = core::NewFileName("Quelbin.dat", 0x00000007);
  CreateDirectoryW(Wide(folder + "\\" + stray).c_str(), nullptr);
  if (!WrittenAnHourAgo(legacy) || !WrittenAnHourAgo(old)) {
    Report("leftovers", "the leftovers' times could not be set");
    return;
  }
  const auto error = core::SaveSettings(folder, kNew);
  std::vector<std::string> names = Names(folder);
  std::string failure;
  if (error) {
    failure = "the save gave: " + Describe(error);
  } else if (names.size() != 3 || ReadFile(folder + "\\" + fresh) != Bytes(5, 1)) {
    failure = std::to_string(names.size()) + " entries stay";
  } else if (ReadFile(folder + "\\Quelbin.dat") != BytesOf(kNew)) {
    failure = "the file holds other bytes";
  }
  Report("leftovers", failure);
}

constexpr int kSidebySideSaves = 400;

// As `apply FOLDER ROLE`: one copy of the program applying over and over in FOLDER; its exit code
// is the count of failed saves, the first one's reason on the error output.
int Apply(const std::string& folder, int role) {
  int failures = 0;
  for (int i = 0; i < kSidebySideSaves; ++i) {
    if (const auto error = core::SaveSettings(folder, (i + role) % 2 == 0 ? kOld : kNew)) {
      if (failures++ == 0) {
        std::fprintf(stderr, "step %d, system error %d: %s\n", static_cast<int>(error->step),
                     error->system.code, Describe(error).c_str());
      }
    }
  }
  return failures;
}

// Two copies applying side by side in one folder: neither is told of a failure, and the file
// holds one of the two records.
void TwoCopiesSideBySide(const wchar_t* self) {
  const std::string folder = NewFolder("side-by-side");
  WriteFile(folder + "\\Quelbin.dat", BytesOf(kOld));
  PROCESS_INFORMATION copies[2]{};
  std::string failure;
  for (int role = 0; role < 2; ++role) {
    std::wstring command =
        L"\"" + std::wstring(self) + L"\" apply \"" + Wide(folder) + L"\" " + std::to_wstring(role);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &copies[role])) {
      failure = "a copy did not start";
    }
  }
  for (PROCESS_INFORMATION& copy : copies) {
    if (copy.hProcess == nullptr) continue;
    DWORD code = 0;
    if (WaitForSingleObject(copy.hProcess, 120000) != WAIT_OBJECT_0) {
      failure = "a copy did not finish within 120 s";
      TerminateProcess(copy.hProcess, 255);
    } else if (GetExitCodeProcess(copy.hProcess, &code) && code != 0 && failure.empty()) {
      failure = std::to_string(code) + " of " + std::to_string(kSidebySideSaves) +
                " saves of a copy failed (its error output tells why)";
    }
    CloseHandle(copy.hThread);
    CloseHandle(copy.hProcess);
  }
  const Bytes bytes = ReadFile(folder + "\\Quelbin.dat");
  if (failure.empty() && bytes != BytesOf(kOld) && bytes != BytesOf(kNew)) {
    failure = "the file holds neither record";
  }
  Report("two copies side by side", failure);
}

// A folder the runner made on the host: Quelbin.dat is a symbolic link to dotfiles\\quelbin,
// which Wine shows as a plain file. The save writes the file the link leads to, beside it; the
// runner checks afterwards that the link is still one.
void SymbolicLink(const std::string& folder) {
  const auto error = core::SaveSettings(folder, kNew);
  std::string failure;
  if (error) {
    failure = "the save gave: " + Describe(error);
  } else if (ReadFile(folder + "\\dotfiles\\quelbin") != BytesOf(kNew)) {
    failure = "the file the link leads to holds other bytes";
  } else if (Names(folder).size() != 2 || Names(folder + "\\dotfiles").size() != 1) {
    failure = "the save left a file behind";
  }
  Report("symbolic link", failure);
}

std::string ReasonText(core::FileReason reason) {
  return std::string(core::LanguageColumnOf(0)->fileReasons[static_cast<std::size_t>(reason)]);
}

// A folder the runner made on the host whose Quelbin.dat is a named pipe: as in the Linux program,
// start-up finds no settings file, the save says that a device or pipe has the name, and neither
// waits on it.
void PipeUnderTheName(const std::string& folder) {
  const auto error = core::SaveSettings(folder, kNew);
  const core::StartupResult startup = core::CheckSettings(folder, core::LocalMoment{});
  std::string failure;
  if (!error || error->reason != core::FileReason::OtherKind) {
    failure = "the save gave: " + Describe(error);
  } else if (startup.problem || !startup.firstStart) {
    failure = "start-up gave: " +
              (startup.problem ? ReasonText(startup.problem->reason) : std::string("a file"));
  } else if (Names(folder).size() != 1) {
    failure = "the save left a file behind";
  }
  Report("pipe under the name", failure);
}

// A folder on a disk mounted read-only, with a settings file of every write permission: the save
// says that the disk is read-only, changes nothing, and start-up loads the file. Wine tells a
// read-only mount from a refused permission in no way (the same status, no read-only flag on the
// volume): there the save says that permission was denied.
void ReadOnlyDisk(const std::string& folder) {
  const auto error = core::SaveSettings(folder, kNew);
  const core::StartupResult startup = core::CheckSettings(folder, core::LocalMoment{});
  DWORD flags = 0;
  wchar_t root[MAX_PATH] = {};
  const bool readOnlyVolume =
      GetVolumePathNameW(Wide(folder).c_str(), root, MAX_PATH) &&
      GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
      (flags & FILE_READ_ONLY_VOLUME) != 0;
  const core::FileReason expected =
      readOnlyVolume ? core::FileReason::ReadOnlyDisk : core::FileReason::AccessDenied;
  std::string failure;
  if (!error || error->reason != expected) {
    failure = "the save gave: " + Describe(error) + " (system error " +
              std::to_string(error ? error->system.code : 0) + ")";
  } else if (startup.problem || startup.firstStart || !SameBits(startup.settings, kOld)) {
    failure = "start-up did not load the file";
  } else if (Names(folder).size() != 1) {
    failure = "the save left a file behind";
  }
  Report("read-only disk", failure);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"hold") return Hold(argv[2], argv[3], argv[4]);
  if (argc == 3 && std::wstring(argv[1]) == L"claim") return Claim(argv[2]);
  if (argc == 4 && std::wstring(argv[1]) == L"apply") {
    std::string folder;
    for (const wchar_t* c = argv[2]; *c != 0; ++c) folder += static_cast<char>(*c);
    return Apply(folder, argv[3][0] == L'1' ? 1 : 0);
  }
  // One case, named as it reports (with hyphens for blanks), the cases of a folder the runner
  // made on the host with the folder; with no case named, every case that needs no such folder.
  const std::wstring name = argc >= 2 ? argv[1] : L"";
  std::string folder;
  if (argc == 3) {
    for (const wchar_t* c = argv[2]; *c != 0; ++c) folder += static_cast<char>(*c);
  }
  const bool all = argc == 1;
  bool known = all;
  const auto wanted = [&](const wchar_t* id, int arguments) {
    const bool yes = name == id && argc == arguments;
    known = known || yes;
    return all ? arguments == 2 : yes;
  };
  if (wanted(L"read-only-attribute", 2)) ReadOnlyAttribute();
  if (wanted(L"held-open-without-sharing", 2)) HeldOpenByAnotherProgram(argv[0]);
  if (wanted(L"hard-link", 2)) HardLink();
  if (wanted(L"leftovers", 2)) Leftovers();
  if (wanted(L"two-copies-side-by-side", 2)) TwoCopiesSideBySide(argv[0]);
  if (wanted(L"symbolic-link", 3)) SymbolicLink(folder);
  if (wanted(L"pipe-under-the-name", 3)) PipeUnderTheName(folder);
  if (wanted(L"read-only-disk", 3)) ReadOnlyDisk(folder);
  if (!known) {
    std::fputs(
        "usage: files_probe [CASE [FOLDER]] | hold PATH HELD RELEASE | apply FOLDER ROLE | "
        "claim MS\n",
        stderr);
    return 2;
  }
  std::printf("%d failed\n", gFailures);
  return gFailures == 0 ? 0 : 1;
}
