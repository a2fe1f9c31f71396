// Start-up's check of the settings file: what it deletes, what it loads, the first-start
// defaults, and failed file operations that turn the run into a first start.
#include "core/startup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;
using core::SettingsRecord;
using core_test::AccessDenied;
using core_test::Call;
using core_test::TempDir;

// Target 40179.0 (2010-01-01), stacking value -1, language 1.
const Bytes kGerman2010{0x00, 0x00, 0x00, 0x00, 0x60, 0x9E, 0xE3,
                        0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
// Target 45650.0 (2024-12-24), stacking value -2, language 0. It differs from kGerman2010 in all
// three fields, so a test with both files can tell which one was loaded.
const Bytes kEnglish2024{0x00, 0x00, 0x00, 0x00, 0x40, 0x4A, 0xE6,
                         0x40, 0xFE, 0xFF, 0xFF, 0xFF, 0x00};
// A NaN target, a stacking value and a language that no dialog writes.
const Bytes kGarbage{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x7F, 0x39, 0x30, 0x00, 0x00, 0xC8};

// Just before midnight: the first-start target is the date the clock was read on.
const core::LocalMoment kNow{local_days{year{2024} / 5 / 10} + hours{23} + minutes{59} +
                             seconds{59} + milliseconds{999}};
// A whole number, because the time of day is dropped. One millisecond before midnight, kNow would
// become 45423 if the date were rounded instead of cut.
constexpr core::DateValue kToday = 45422.0;  // 2024-05-10

// One item directly inside the test folder. For a directory, bytes stays empty and its contents
// are not looked at.
struct Entry {
  std::string name;
  Bytes bytes;
  bool directory = false;
};

Entry File(std::string name, Bytes bytes) {
  return {std::move(name), std::move(bytes), false};
}
Entry Dir(std::string name) {
  return {std::move(name), {}, true};
}

struct StartupCase {
  const char* name;
  std::vector<Entry> before;
  bool firstStart;
  // Left empty for first starts, where the test compares the record with the defaults instead.
  Bytes loaded;              // the record as bytes, when not a first start
  std::vector<Entry> after;  // everything in the directory after the check
  // Set for rows whose names differ only in letter case; on a file system that ignores case they
  // could not exist side by side.
  bool needsCaseSensitive = false;
};

// Reads the folder through the standard library rather than the code under test, so a mistake
// there cannot hide itself.
std::vector<Entry> Listing(const fs::path& dir) {
  std::vector<Entry> entries;
  for (const auto& entry : fs::directory_iterator(dir)) {
    Entry e{entry.path().filename().string(), {}, entry.is_directory()};
    if (!e.directory) {
      std::ifstream in(entry.path(), std::ios::binary);
      e.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    entries.push_back(std::move(e));
  }
  // directory_iterator gives entries in no fixed order. Names within one folder are unique, so
  // sorting by name gives one definite order.
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// The whole of a first-start record: today's date without a time, topmost, language 0. It applies
// both when no usable file exists and when a file operation fails.
void ExpectFirstStartDefaults(const SettingsRecord& settings) {
  EXPECT_EQ(settings.TargetDate, kToday);
  EXPECT_EQ(settings.InsertAfter, core::kHwndTopmost);
  EXPECT_EQ(settings.Language, 0);
}

void ExpectEntries(const std::vector<Entry>& actual, std::vector<Entry> expected) {
  // Only the expected list is sorted here, so the table rows can be in any order. The actual list
  // must come in sorted by name, as Listing returns it.
  std::sort(expected.begin(), expected.end(),
            [](const Entry& a, const Entry& b) { return a.name < b.name; });
  // Ends this function when the counts differ; otherwise the loop could index past the end of a
  // shorter expected list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].name, expected[i].name);
    EXPECT_EQ(actual[i].directory, expected[i].directory) << actual[i].name;
    EXPECT_EQ(actual[i].bytes, expected[i].bytes) << actual[i].name;
  }
}

TEST(Startup, ChecksTheSettingsFile) {
  const bool caseSensitive = core_test::TempIsCaseSensitive();
  // A file of the wrong length is deleted, one of 13 bytes is loaded and kept whatever its values,
  // and directories and other names are not touched. Variants are tried with the exact name first,
  // then in byte order: in the row with 5, 14 and 13 bytes, "Quelbin.dat" and "QUELBIN.DAT" are
  // deleted in turn and "quelbin.dat" is loaded. The search ends at the first good file, so later
  // variants stay even when unused.
  const StartupCase cases[] = {
      {"no file", {}, true, {}, {}},
      {"0 bytes", {File("Quelbin.dat", {})}, true, {}, {}},
      {"12 bytes", {File("Quelbin.dat", Bytes(12, 0x40))}, true, {}, {}},
      {"14 bytes", {File("Quelbin.dat", Bytes(14, 0x40))}, true, {}, {}},
      {"13 bytes",
       {File("Quelbin.dat", kGerman2010)},
       false,
       kGerman2010,
       {File("Quelbin.dat", kGerman2010)}},
      {"13 bytes of values no dialog writes",
       {File("Quelbin.dat", kGarbage)},
       false,
       kGarbage,
       {File("Quelbin.dat", kGarbage)}},
      {"a directory of that name", {Dir("Quelbin.dat")}, true, {}, {Dir("Quelbin.dat")}},
      {"other names are left alone",
       {File("Quelbin.dat.bak", Bytes(3, 1)), File("Quelbin.da", Bytes(13, 1))},
       true,
       {},
       {File("Quelbin.dat.bak", Bytes(3, 1)), File("Quelbin.da", Bytes(13, 1))}},
      {"upper case, 13 bytes",
       {File("QUELBIN.DAT", kEnglish2024)},
       false,
       kEnglish2024,
       {File("QUELBIN.DAT", kEnglish2024)}},
      {"mixed case, 12 bytes", {File("qUELBIN.dat", Bytes(12, 0))}, true, {}, {}},
      {"several variants: the exact name wins",
       {File("QUELBIN.DAT", kEnglish2024), File("Quelbin.dat", kGerman2010)},
       false,
       kGerman2010,
       {File("QUELBIN.DAT", kEnglish2024), File("Quelbin.dat", kGerman2010)},
       true},
      {"several variants: the first in byte order wins",
       {File("quelbin.DAT", kEnglish2024), File("QUELBIN.dat", kGerman2010)},
       false,
       kGerman2010,
       {File("quelbin.DAT", kEnglish2024), File("QUELBIN.dat", kGerman2010)},
       true},
      {"several variants: wrong lengths are deleted until a good one is found",
       {File("Quelbin.dat", Bytes(5, 0)), File("QUELBIN.DAT", Bytes(14, 0)),
        File("quelbin.dat", kEnglish2024)},
       false,
       kEnglish2024,
       {File("quelbin.dat", kEnglish2024)},
       true},
      {"several variants, all of the wrong length",
       {File("Quelbin.dat", Bytes(5, 0)), File("QUELBIN.DAT", Bytes(14, 0))},
       true,
       {},
       {},
       true},
      {"a directory beside a file variant",
       {Dir("Quelbin.dat"), File("quelbin.dat", kGerman2010)},
       false,
       kGerman2010,
       {Dir("Quelbin.dat"), File("quelbin.dat", kGerman2010)},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsCaseSensitive && !caseSensitive) continue;
    TempDir dir;
    for (const Entry& e : c.before) {
      if (e.directory) {
        fs::create_directory(dir.Path() / e.name);
      } else {
        dir.WriteFile(e.name, e.bytes);
      }
    }

    const core::StartupResult result = core::CheckSettings(dir.Path(), kNow);

    // The message after << is evaluated only when the check fails, which is when problem holds a
    // value, so the dereference is never reached on an empty one.
    EXPECT_FALSE(result.problem) << result.problem->file;
    EXPECT_EQ(result.firstStart, c.firstStart);
    if (c.firstStart) {
      ExpectFirstStartDefaults(result.settings);
    } else {
      // Encoding the record back to bytes lets the NaN row be compared too, which field by field
      // would fail, as NaN is unequal to itself.
      const auto bytes = core::EncodeSettings(result.settings);
      EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), c.loaded);
    }
    // Comparing the full listing also catches files that start-up should not have created or
    // removed.
    ExpectEntries(Listing(dir.Path()), c.after);
  }
}

TEST(Startup, GarbageValuesAreKeptAsTheyAre) {
  TempDir dir;
  dir.WriteFile("Quelbin.dat", kGarbage);
  const core::StartupResult result = core::CheckSettings(dir.Path(), kNow);
  ASSERT_FALSE(result.firstStart);
  EXPECT_TRUE(std::isnan(result.settings.TargetDate));
  // The bytes 39 30 00 00 read as 0x3039, which is 12345; likewise 0xC8 below is 200. Values out
  // of the ordinary are passed on, not replaced by defaults.
  EXPECT_EQ(result.settings.InsertAfter, 12345);
  EXPECT_EQ(result.settings.Language, 200);
}

struct FaultCase {
  const char* name;
  core_test::Fault fault;
  Bytes file;
  core::FileStep step;
  bool kept;  // start-up tells that the file stays until the user applies
};

TEST(Startup, AFailedFileOperationMeansAFirstStartAndKeepsTheFile) {
  // The three faults hit different steps: taking the length, reading, and deleting. The 12-byte
  // file expects kept to be false although it is still on disk: start-up meant to delete it and
  // failed, so fileKept does not simply mean that the file exists.
  const FaultCase cases[] = {
      {"13-byte file that cannot be read",
       {.call = Call::Read, .error = AccessDenied()},
       kGerman2010,
       core::FileStep::Read,
       true},
      {"12-byte file that cannot be deleted",
       {.call = Call::Remove, .error = AccessDenied()},
       Bytes(12, 7),
       core::FileStep::Delete,
       false},
      // The first query is the existence test, the second takes the length.
      {"file whose length cannot be taken",
       {.call = Call::Query, .nth = 2, .error = AccessDenied()},
       kGerman2010,
       core::FileStep::TakeLength,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    core_test::FaultyFiles faults({c.fault});
    TempDir dir;
    dir.WriteFile("Quelbin.dat", c.file);

    const core::StartupResult result = core::CheckSettings(dir.Path(), kNow);

    EXPECT_TRUE(result.firstStart);
    ExpectFirstStartDefaults(result.settings);
    ASSERT_TRUE(result.problem);
    EXPECT_EQ(result.problem->step, c.step);
    // The problem names the file as it was found in the folder, without its path.
    EXPECT_EQ(result.problem->file, "Quelbin.dat");
    EXPECT_EQ(result.problem->reason, core::FileReason::AccessDenied);
    EXPECT_EQ(result.fileKept, c.kept);
    // Holds in all three rows, including the failed delete: a failed operation must not alter the
    // content.
    EXPECT_EQ(dir.ReadFile("Quelbin.dat"), c.file);
    // A fault that was never met would mean the row tested something else, for instance if the
    // number of queries before taking the length changed.
    EXPECT_TRUE(faults.AllStruck());
  }
}

TEST(Startup, FirstStartTakesTheDateTheClockWasReadOn) {
  struct ClockCase {
    core::LocalMoment now;
    core::DateValue today;
  };
  // The times run from midnight to the last minute of a day. Noon on 2000-01-01 is 36526.5 as a
  // date value, and the expected target is 36526.0.
  const ClockCase cases[] = {
      {core::LocalMoment{local_days{year{2024} / 5 / 10}}, 45422.0},
      {kNow, 45422.0},
      {core::LocalMoment{local_days{year{2000} / 1 / 1} + hours{12}}, 36526.0},
      {core::LocalMoment{local_days{year{2050} / 12 / 31} + hours{23} + minutes{59}}, 55153.0},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const core::StartupResult result = core::CheckSettings(dir.Path(), c.now);
    ASSERT_TRUE(result.firstStart);
    EXPECT_EQ(result.settings.TargetDate, c.today);
    // A first start only fills in the record in memory. It does not write a settings file, so the
    // folder stays empty.
    EXPECT_TRUE(fs::is_empty(dir.Path()));
  }
}

}  // namespace
