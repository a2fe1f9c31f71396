// The settings record, its 13-byte file "Quelbin.dat", and the errors file operations report
// instead of throwing.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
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

// A failed file operation. The operations return it as std::optional, empty on success, so a
// caller writes `if (auto error = SaveSettings(dir, record)) { ... }`.
struct FileError {
  std::string what;    // what failed: "open Quelbin.dat for writing"
  std::string reason;  // the system's message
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

// Reads the 13 bytes of the settings file in `dir` into `record`, all three fields as they are.
// On failure `record` is unchanged.
std::optional<FileError> LoadSettings(const std::filesystem::path& dir, SettingsRecord& record);

// Start-up's check of a file FindSettingsFile gave: its length in bytes, and its deletion.
std::optional<FileError> SettingsFileSize(const std::filesystem::path& file, std::uintmax_t& size);
std::optional<FileError> DeleteSettingsFile(const std::filesystem::path& file);

// Writes `record` as the settings file in `dir` (the existing variant of the name, else
// "Quelbin.dat"), leaving it exactly 13 bytes long.
std::optional<FileError> SaveSettings(const std::filesystem::path& dir,
                                      const SettingsRecord& record);

}  // namespace core
