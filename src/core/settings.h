// The settings record, its 13-byte file "Quelbin.dat", and the operations that read and write it,
// which report their failures instead of throwing.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/date_value.h"
#include "core/file_error.h"

namespace core {

inline constexpr std::int32_t kHwndTopmost = -1;
inline constexpr std::int32_t kHwndNotopmost = -2;
inline constexpr std::string_view kSettingsFileName = "Quelbin.dat";
inline constexpr std::size_t kSettingsFileSize = 13;
// Longer than any save takes, a stalled disk's flush included.
inline constexpr std::chrono::minutes kLeftoverAge{10};

struct SettingsRecord {
  DateValue TargetDate = 0.0;
  std::int32_t InsertAfter = 0;  // -1 topmost, -2 not topmost
  std::uint8_t Language = 0;     // 0 English, 1 German
};

// The file's bytes: little-endian whatever the host.
std::array<std::uint8_t, kSettingsFileSize> EncodeSettings(const SettingsRecord& record);
SettingsRecord DecodeSettings(std::span<const std::uint8_t, kSettingsFileSize> bytes);

// Folders and files are UTF-8 paths. Every operation goes through core::ActiveFiles().

// The settings file in `dir`, put in `file` ("dir/name"; empty when there is none): "Quelbin.dat"
// or, on a case-sensitive file system, a variant of that name in other letter case
// ("Quelbin.dat" itself when several exist, else the first in byte order of the names). The name
// is spelled as the folder holds it. A folder of that name counts as absent; on Windows so does a
// hidden or system file. Fails when an entry of that name cannot be examined, or when the folder
// cannot be searched and holds no file under the exact name.
std::optional<FileError> FindSettingsFile(const std::string& dir, std::string& file);

// Reads the 13 bytes of the settings file in `dir` into `record`, all three fields as they are.
// On failure `record` is unchanged.
std::optional<FileError> LoadSettings(const std::string& dir, SettingsRecord& record);

// Start-up's check of a file FindSettingsFile gave: its length in bytes, and its deletion.
std::optional<FileError> SettingsFileSize(const std::string& file, std::uintmax_t& size);
std::optional<FileError> DeleteSettingsFile(const std::string& file);

// The file a save writes before it puts it in the settings file's place, beside the file it
// replaces (`base`, the name that file has): "Quelbin.dat.new-" and eight hexadecimal digits of
// `number`. Never taken for the settings file itself. One left behind by an interrupted save is
// removed by a later save in that folder, once it was last written kLeftoverAge ago: younger, it
// may be another copy's save under way.
std::string NewFileName(std::string_view base, std::uint32_t number);
// Whether `name` is a name NewFileName gives for `base`.
bool IsNewFileName(std::string_view base, std::string_view name);
// The one fixed name earlier versions wrote their new file under, in the working folder; one
// they left is removed by the next save too.
inline constexpr std::string_view kLegacyNewFileName = "Quelbin.dat.new";

// Writes `record` as the settings file in `dir` (the existing variant of the name, else
// "Quelbin.dat"), exactly 13 bytes long, so the settings file holds the old record or the new one
// at every moment, and a failed save leaves it exactly as it was:
// - the bytes go to a new file of a name no other entry has, which takes the mode, owner and
//   group of the file it replaces and then replaces it in one step;
// - a symbolic link stays: the file it leads to is the one replaced, by a new file beside it;
// - a file with more names than one (hard links) is written in place, so that every name keeps
//   reading the same settings; so is a file the user may write in a folder the user may not add
//   a file to;
// - a read-only file, or one this user may not write, is refused, not replaced;
// - a name taken by a hidden or system file or by a device or pipe is refused.
std::optional<FileError> SaveSettings(const std::string& dir, const SettingsRecord& record);

}  // namespace core
