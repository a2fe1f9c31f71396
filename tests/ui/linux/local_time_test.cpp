// The Linux program's local clock and its zone file: which files the C library is let read, and
// a zone file that turns into a pipe or a huge file while the program runs, or is one at the
// start, never holds the clock up.
#include "ui/linux/local_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

const fs::path kZones = "/usr/share/zoneinfo";

TEST(ZoneFile, OnlyASmallRegularFileOrNothingIsRead) {
  core_test::TempDir dir;
  const fs::path d = dir.Path();
  fs::copy_file(kZones / "Etc/GMT-14", d / "zone");
  ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
  fs::create_directory(d / "folder");
  fs::create_symlink(d / "zone", d / "link-to-zone");
  fs::create_symlink(d / "pipe", d / "link-to-pipe");
  // Sparse: they take no room on the disk.
  for (const auto& [name, size] : {std::pair{"at-bound", ui::linux::kMaxZoneFileBytes},
                                   std::pair{"too-large", ui::linux::kMaxZoneFileBytes + 1}}) {
    dir.WriteFile(name, {});
    fs::resize_file(d / name, size);
  }
  const struct {
    const char* name;
    std::string path;
    bool fit;
  } cases[] = {
      {"no file (UTC, a rule)", "", true},
      {"a zone file", d / "zone", true},
      {"a link to a zone file", d / "link-to-zone", true},
      {"missing: the library falls back", d / "missing", true},
      {"at the size bound", d / "at-bound", true},
      {"a byte beyond the bound", d / "too-large", false},
      {"a pipe", d / "pipe", false},
      {"a link to a pipe", d / "link-to-pipe", false},
      {"a folder", d / "folder", false},
      {"a device", "/dev/null", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::linux::ZoneFileFitToRead(c.path), c.fit);
  }
}

// The local clock's lead on UTC, in whole hours.
int HoursAhead() {
  const auto local = ui::linux::LocalNow().time_since_epoch();
  const auto utc = duration_cast<milliseconds>(system_clock::now().time_since_epoch());
  return static_cast<int>(round<hours>(local - utc).count());
}

// Runs `run` in a child process, which the alarm ends should it hang, and gives its exit code
// (-1 when a signal ended it).
template <typename Run>
int InChild(Run run) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::alarm(20);
    ::_exit(run());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -2;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The local time at `utc` as the C library works it out afresh, to the second (a leap second,
// :60, shows as the second before it, as the clock gives it).
ui::LocalMoment LibraryLocal(std::int64_t utc) {
  const auto t = static_cast<time_t>(utc);
  tm local{};
  ::localtime_r(&t, &local);
  const local_days date{year{local.tm_year + 1900} /
                        month{static_cast<unsigned>(local.tm_mon + 1)} /
                        day{static_cast<unsigned>(local.tm_mday)}};
  return ui::LocalMoment{date} + hours{local.tm_hour} + minutes{local.tm_min} +
         seconds{std::min(local.tm_sec, 59)};
}

// The instants in [from, to) at which the zone's offset changes, to the second.
std::vector<std::int64_t> Transitions(std::int64_t from, std::int64_t to) {
  const auto offsetAt = [](std::int64_t utc) {
    const auto t = static_cast<time_t>(utc);
    tm local{};
    ::localtime_r(&t, &local);
    return local.tm_gmtoff;
  };
  std::vector<std::int64_t> found;
  for (std::int64_t hour = from; hour + 3600 <= to; hour += 3600) {
    if (offsetAt(hour) == offsetAt(hour + 3600)) continue;
    std::int64_t before = hour, after = hour + 3600;  // offsets differ at the two ends
    while (after - before > 1) {
      const std::int64_t middle = before + (after - before) / 2;
      (offsetAt(middle) == offsetAt(before) ? before : after) = middle;
    }
    found.push_back(after);
  }
  return found;
}

// The clock keeps the zone's offset between its looks at the C library: at every second around
// each change of the offset, and after jumps of the clock back and forth across it, it tells
// the local time the library tells. Zones with daylight saving time, with half-hour and
// quarter-hour offsets, and one that counts leap seconds.
TEST(LocalClock, TellsTheLibrarysTimeAtEverySecondAroundEachChange) {
  // The zones' changes from 1 January 2016 to 1 January 2028, UTC; Kathmandu's last (+5:30 to
  // +5:45) was in 1986.
  constexpr std::int64_t k2016 = 1451606400, k2028 = 1830297600;
  const struct {
    const char* zone;
    std::int64_t from, to;
    bool leapSeconds;
  } zones[] = {{"Europe/Berlin", k2016, k2028, false},
               {"Australia/Lord_Howe", k2016, k2028, false},
               {"Asia/Kathmandu", 473385600, 536457600, false},
               {"right/UTC", 0, 0, true}};
  for (const auto& z : zones) {
    SCOPED_TRACE(z.zone);
    if (!fs::exists(kZones / z.zone)) GTEST_SKIP() << "no zone file " << z.zone;
    const int code = InChild([&] {
      ::setenv("TZ", z.zone, 1);
      ui::linux::StartFollowingZone();
      std::vector<std::int64_t> changes;
      if (z.leapSeconds) {
        // The leap second at the end of 2016 (23:59:60 UTC), in the zone's count of seconds.
        for (std::int64_t t = 1483228800; t < 1483228900 && changes.empty(); ++t) {
          const auto at = static_cast<time_t>(t);
          tm local{};
          ::localtime_r(&at, &local);
          if (local.tm_sec == 60) changes.push_back(t);
        }
      } else {
        changes = Transitions(z.from, z.to);
      }
      if (changes.empty()) return 2;
      std::vector<std::int64_t> moments;
      for (const std::int64_t change : changes) {
        for (std::int64_t t = change - 90; t <= change + 90; ++t) moments.push_back(t);
        for (const std::int64_t jump : {3600, -3600, 1, -1, 30, -61, 59, -7200, 0})
          moments.push_back(change + jump);
      }
      for (const std::int64_t t : moments) {
        if (ui::linux::LocalAt(t, 500'000'000) != LibraryLocal(t) + milliseconds{500}) {
          std::fprintf(stderr, "%s: at %lld the clock tells another time\n", z.zone,
                       static_cast<long long>(t));
          return 10;
        }
      }
      return 0;
    });
    EXPECT_EQ(code, 0) << "2: no change of the offset found; 10: a wrong local time";
  }
}

// TZ names a zone file that becomes a pipe, then a huge file, then another zone: the clock keeps
// the zone it has, without waiting, until a zone file is there again.
TEST(ZoneFile, PipeOrHugeFileInItsPlaceKeepsTheZoneAndNeverWaits) {
  core_test::TempDir dir;
  const fs::path zone = dir.Path() / "zone";
  fs::copy_file(kZones / "Etc/GMT-14", zone);
  const int code = InChild([&] {
    ::setenv("TZ", zone.c_str(), 1);
    ui::linux::StartFollowingZone();
    if (HoursAhead() != 14) return 10;
    fs::remove(zone);
    if (::mkfifo(zone.c_str(), 0600) != 0) return 2;
    ui::linux::LookAtZoneNow();
    if (HoursAhead() != 14) return 11;
    fs::remove(zone);
    fs::copy_file(kZones / "Etc/GMT+12", zone);
    ui::linux::LookAtZoneNow();
    if (HoursAhead() != -12) return 12;
    fs::remove(zone);
    {
      std::FILE* huge = std::fopen(zone.c_str(), "w");
      if (huge == nullptr) return 3;
      std::fclose(huge);
    }
    fs::resize_file(zone, ui::linux::kMaxZoneFileBytes * 64);
    ui::linux::LookAtZoneNow();
    if (HoursAhead() != -12) return 13;
    return 0;
  });
  EXPECT_EQ(code, 0) << "-1: it hung; 10-13: the zone in force at each step was wrong";
}

// A pipe as the zone file from the start: the clock runs on UTC, without waiting.
TEST(ZoneFile, PipeAtTheStartGivesUtcWithoutWaiting) {
  core_test::TempDir dir;
  const fs::path zone = dir.Path() / "zone";
  ASSERT_EQ(::mkfifo(zone.c_str(), 0600), 0);
  const int code = InChild([&] {
    ::setenv("TZ", zone.c_str(), 1);
    ui::linux::StartFollowingZone();
    if (HoursAhead() != 0) return 10;
    // TZ stays as it was for the programs this one starts.
    const char* tz = std::getenv("TZ");
    return tz != nullptr && zone == tz ? 0 : 11;
  });
  EXPECT_EQ(code, 0) << "-1: it hung";
}

}  // namespace
