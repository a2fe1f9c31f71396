// The zone's rules come from a file that may change under a running program: the one TZ names
// (":path", an absolute path, or a name under TZDIR), or /etc/localtime when TZ is unset. The C
// library reads it once; tzset() reads it again only when TZ itself changed or, for
// /etc/localtime, when that file did. So the file is looked at every few seconds, and when it
// changed the rules are read afresh. The library opens the file without a time limit and reads
// it whole: a pipe put in its place would hold the program for ever, a huge file swell it. Such a
// file is not read; the zone in force stays (at start-up, UTC).
#include "ui/linux/local_time.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace ui::linux {
namespace {

// Counts the times the C library may have taken up other rules: a local time worked out under
// older ones is not used again.
unsigned gRulesRead = 0;

// What tells that a file was replaced or rewritten.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long modifiedSeconds = 0;
  long modifiedNanoseconds = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The file the C library reads the zone's rules from; empty for none (UTC, or a rule in TZ).
std::string ZoneFile() {
  const char* tz = std::getenv("TZ");
  if (tz == nullptr) return "/etc/localtime";
  std::string_view name = tz;
  if (!name.empty() && name.front() == ':') name.remove_prefix(1);
  if (name.empty()) return {};
  if (name.front() == '/') return std::string(name);
  const char* dir = std::getenv("TZDIR");
  std::string path = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
  path += '/';
  path += name;
  return path;
}

FileStamp StampOf(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0) return {};
  return {true,
          status.st_dev,
          status.st_ino,
          status.st_size,
          static_cast<long long>(status.st_mtim.tv_sec),
          status.st_mtim.tv_nsec};
}

// The C library reads a zone file named in TZ again only once TZ changed: a rule without a
// file in between makes it so.
void ReadZoneAgain() {
  if (const char* tz = std::getenv("TZ")) {
    const std::string kept = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    setenv("TZ", kept.c_str(), 1);
  }
  tzset();
  ++gRulesRead;
}

// Rules of UTC in force without a file read, TZ itself left as it was for the programs this one
// starts.
void UseUtc() {
  const char* tz = std::getenv("TZ");
  const std::optional<std::string> kept =
      tz != nullptr ? std::optional<std::string>(tz) : std::nullopt;
  setenv("TZ", "UTC0", 1);
  tzset();
  if (kept) {
    setenv("TZ", kept->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  ++gRulesRead;
}

void FollowZone(bool whateverTheTime = false) {
  static bool checked = false;
  static timespec lastCheck{};
  static FileStamp lastStamp;
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  if (checked && !whateverTheTime && now.tv_sec - lastCheck.tv_sec < kZoneCheckSeconds) return;
  // The path as TZ names it, worked out again only when TZ changed: the look every few seconds
  // allocates nothing.
  static std::string tzSeen, file;
  static bool tzSet = false, named = false;
  const char* tz = std::getenv("TZ");
  if (!named || (tz != nullptr) != tzSet || (tz != nullptr && tzSeen != tz)) {
    tzSet = tz != nullptr;
    tzSeen = tz != nullptr ? tz : "";
    file = ZoneFile();
    named = true;
  }
  const FileStamp stamp = StampOf(file);
  const bool fit = ZoneFileFitToRead(file);
  if (!checked) {
    if (fit) {
      tzset();
      ++gRulesRead;
    } else {
      UseUtc();
    }
  } else if (stamp != lastStamp && fit) {
    ReadZoneAgain();
  }
  checked = true;
  lastCheck = now;
  lastStamp = stamp;
}

}  // namespace

bool ZoneFileFitToRead(const std::string& path) {
  if (path.empty()) return true;
  struct stat status {};
  // An entry that cannot be examined cannot be opened either: the library falls back.
  if (stat(path.c_str(), &status) != 0) return true;
  return S_ISREG(status.st_mode) && static_cast<std::uint64_t>(status.st_size) <= kMaxZoneFileBytes;
}

void StartFollowingZone() {
  FollowZone();
}

void LookAtZoneNow() {
  FollowZone(true);
}

// The local time is UTC plus the zone's offset, which changes only at the zone's transitions
// (and, in a zone that counts leap seconds, at those), each at the start of a local minute. The C
// library works the local time out in some hundreds of instructions: it is asked once a local
// minute, when the clock left the minute it was asked in (forward or back) or the rules were read
// again; in between the offset it gave is added.
LocalMoment LocalAt(std::int64_t utcSeconds, long nanoseconds) {
  using namespace std::chrono;
  static bool known = false;
  static unsigned rules = 0;
  static std::int64_t offset = 0;  // local seconds minus UTC seconds
  static std::int64_t minute = 0;  // the local minute it was found in
  const auto minuteOf = [](std::int64_t local) {
    return local >= 0 ? local / 60 : -((59 - local) / 60);
  };
  if (!known || rules != gRulesRead || minuteOf(utcSeconds + offset) != minute) {
    const auto utc = static_cast<time_t>(utcSeconds);
    tm local{};
    localtime_r(&utc, &local);
    const local_days date{year{local.tm_year + 1900} /
                          month{static_cast<unsigned>(local.tm_mon + 1)} /
                          day{static_cast<unsigned>(local.tm_mday)}};
    // A leap second (:60) shows as the second before it; the offset found then is the one after
    // it.
    const local_seconds fields =
        date + hours{local.tm_hour} + minutes{local.tm_min} + seconds{std::min(local.tm_sec, 59)};
    offset = fields.time_since_epoch().count() - utcSeconds;
    minute = minuteOf(fields.time_since_epoch().count());
    rules = gRulesRead;
    known = true;
  }
  return LocalMoment{seconds{utcSeconds + offset}} + milliseconds{nanoseconds / 1'000'000};
}

LocalMoment LocalNow() {
  FollowZone();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return LocalAt(now.tv_sec, now.tv_nsec);
}

}  // namespace ui::linux
