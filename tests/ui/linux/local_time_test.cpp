// The Linux program's local clock and its zone file: which files the C library is let read, and
// a zone file that turns into a pipe or a huge file while the program runs, or is one at the
// start, never holds the clock up.
#include "ui/linux/local_time.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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
