// The settings record, its 13-byte file "Quelbin.dat" in the working directory, and the results
// file operations report instead of throwing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "core/date_value.h"

namespace core {

inline constexpr std::int32_t kHwndTopmost = -1;
inline constexpr std::int32_t kHwndNotopmost = -2;
inline constexpr std::string_view kSettingsFileName = "Quelbin.dat";
inline constexpr std::size_t kSettingsFileSize = 13;

struct SettingsRecord {
  DateValue TargetDate = 0.0;
  std::int32_t InsertAfter = 0;  // -1 topmost, -2 not topmost
  std::uint8_t Language = 0;     // 0 English, 1 German
};

// The one program-wide record: zeroed at start, filled by start-up, assigned by the options
// dialog's apply action.
extern SettingsRecord Settings;

// The outcome of a file operation: ok, or what failed and the system's reason.
struct FileResult {
  bool ok = true;
  std::string what;    // "open Quelbin.dat for writing"
  std::string reason;  // the system's message
  explicit operator bool() const { return ok; }
};

// The file operations of the settings file and of start-up's check.
enum class FileOp : std::uint8_t { Size, Remove, Read, Write };

// Test seam: the tests run as root, which no permission stops, so they make operations fail
// through this. When set, every file operation first asks it; a non-zero error makes that
// operation fail with it, without touching the file. Null in the program.
using FileFaultHook = std::error_code (*)(FileOp op, const std::filesystem::path& file);
extern FileFaultHook FileFaultForTesting;

// The file's bytes: little-endian whatever the host.
std::array<std::uint8_t, kSettingsFileSize> EncodeSettings(const SettingsRecord& record);
SettingsRecord DecodeSettings(std::span<const std::uint8_t, kSettingsFileSize> bytes);

// The settings file in `dir`: "Quelbin.dat" or, on a case-sensitive file system, a variant of
// that name in other letter case ("Quelbin.dat" itself when several exist, else the first in
// byte order of the names). A directory of that name counts as absent; on Windows so does a
// hidden or system file. Empty when there is none.
std::filesystem::path FindSettingsFile(const std::filesystem::path& dir);

// Reads the 13 bytes of the settings file in `dir` into Settings, all three fields as they are.
// On failure Settings is unchanged.
FileResult LoadSettings(const std::filesystem::path& dir = ".");

// Start-up's check of a file FindSettingsFile gave: its length in bytes, and its deletion.
FileResult SettingsFileSize(const std::filesystem::path& file, std::uintmax_t& size);
FileResult DeleteSettingsFile(const std::filesystem::path& file);

// Writes Settings as the settings file in `dir` (the existing variant of the name, else
// "Quelbin.dat"), leaving it exactly 13 bytes long.
FileResult SaveSettings(const std::filesystem::path& dir = ".");

}  // namespace core
