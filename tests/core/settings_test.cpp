// The settings file: its byte layout, loading and saving, finding it under another letter case,
// and failures reported as errors.
#include "core/settings.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/startup.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using core::SettingsRecord;
using core_test::TempDir;

// Turns the fixed-size array from EncodeSettings into the vector type that the table rows and
// ReadFile use, so gtest can compare the two directly and print both on a mismatch.
Bytes ToBytes(const std::array<std::uint8_t, core::kSettingsFileSize>& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Copies exactly kSettingsFileSize bytes whatever the length of the vector, so a caller must pass
// at least that many; a shorter one would be read past its end.
std::array<std::uint8_t, core::kSettingsFileSize> ToArray(const Bytes& bytes) {
  std::array<std::uint8_t, core::kSettingsFileSize> out{};
  std::memcpy(out.data(), bytes.data(), out.size());
  return out;
}

// Records compared by their bits, so NaN compares equal to itself.
bool SameBits(const SettingsRecord& a, const SettingsRecord& b) {
  // Plain == on the doubles would fail for two equal NaNs and would accept 0.0 for -0.0. Comparing
  // the 64-bit patterns settles both, which the "smallest stacking value" row needs, as its target
  // is -0.0.
  return std::bit_cast<std::uint64_t>(a.TargetDate) == std::bit_cast<std::uint64_t>(b.TargetDate) &&
         a.InsertAfter == b.InsertAfter && a.Language == b.Language;
}

// One record and the 13 bytes it stands for. Both directions are tested from the same row, so the
// two members must describe the same values.
struct LayoutCase {
  const char* name;
  SettingsRecord record;
  Bytes bytes;
};

// Bytes 0-7 hold TargetDate as a little-endian double, bytes 8-11 InsertAfter as a little-endian
// signed 32-bit value, byte 12 Language. In the first row 40179.0 has the bit pattern
// 0x40E39E6000000000, stored as 00 00 00 00 60 9E E3 40, and -1 becomes four 0xFF bytes. Other
// tests pick rows 0 and 1 by index as the old and the new content, so these two must stay first
// and differ from each other.
const LayoutCase kLayoutCases[] = {
    {"2010-01-01, topmost, German",
     {40179.0, -1, 1},
     {0x00, 0x00, 0x00, 0x00, 0x60, 0x9E, 0xE3, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
    {"2024-12-24, not topmost, English",
     {45650.0, -2, 0},
     {0x00, 0x00, 0x00, 0x00, 0x40, 0x4A, 0xE6, 0x40, 0xFE, 0xFF, 0xFF, 0xFF, 0x00}},
    {"12:00 on 2000-01-01, odd stacking and language",
     {36526.5, 0x12345678, 255},
     {0x00, 0x00, 0x00, 0x00, 0xD0, 0xD5, 0xE1, 0x40, 0x78, 0x56, 0x34, 0x12, 0xFF}},
    {"zeros", {0.0, 0, 0}, Bytes(13, 0x00)},
    {"smallest stacking value",
     {-0.0, std::numeric_limits<std::int32_t>::min(), 7},
     {0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0x00, 0x00, 0x80, 0x07}},
};

// Encoding and decoding are each checked against the written-out bytes, not against each other, so
// a mistake made the same way in both still shows.
TEST(SettingsLayout, EncodesAndDecodesLittleEndian) {
  for (const auto& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ToBytes(core::EncodeSettings(c.record)), c.bytes);
    EXPECT_TRUE(SameBits(core::DecodeSettings(ToArray(c.bytes)), c.record));
  }
}

// gtest builds a new fixture object for each TEST_F, so each test has its own dir_ and no settings
// file carries over from one to the next.
class SettingsFile : public testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(SettingsFile, ExampleFilesLoadToTheirFieldsAndSaveToTheirBytes) {
  for (const auto& c : kLayoutCases) {
    SCOPED_TRACE(c.name);
    dir_.WriteFile("Quelbin.dat", c.bytes);
    SettingsRecord loaded;
    // Load and save return an optional error, so false means success. The ASSERT form ends the
    // test here, because a failed load leaves nothing worth comparing.
    ASSERT_FALSE(core::LoadSettings(dir_.Path(), loaded));
    EXPECT_TRUE(SameBits(loaded, c.record));

    // Without this removal the file would already hold the expected bytes, and a save that did
    // nothing would pass.
    fs::remove(dir_.Path() / "Quelbin.dat");
    ASSERT_FALSE(core::SaveSettings(dir_.Path(), c.record));
    EXPECT_EQ(dir_.ReadFile("Quelbin.dat"), c.bytes);
  }
}

TEST_F(SettingsFile, LoadThenSaveReproducesTheFile) {
  // Values that a conversion could easily change on the way through. In 45422.75 the fraction is
  // three quarters of a day, hence 18:00; the NaN row also has the smallest 32-bit stacking value
  // and language 200 (0xC8).
  const Bytes files[] = {
      kLayoutCases[0].bytes,
      // 2024-05-10 18:00: a time of day the program itself never writes
      ToBytes(core::EncodeSettings({45422.75, -1, 0})),
      // a NaN with a payload, and values no dialog writes
      {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0xC8},
      // -infinity
      {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0xFF, 0x05, 0x00, 0x00, 0x00, 0x02},
  };
  for (const Bytes& bytes : files) {
    dir_.WriteFile("Quelbin.dat", bytes);
    SettingsRecord record;
    ASSERT_FALSE(core::LoadSettings(dir_.Path(), record));
    ASSERT_FALSE(core::SaveSettings(dir_.Path(), record));
    EXPECT_EQ(dir_.ReadFile("Quelbin.dat"), bytes);
  }
  // The byte comparison above shows only that saving undoes loading. This pins the loaded value
  // itself, including the fraction that holds the time of day.
  dir_.WriteFile("Quelbin.dat", files[1]);
  SettingsRecord record;
  ASSERT_FALSE(core::LoadSettings(dir_.Path(), record));
  EXPECT_EQ(record.TargetDate, 45422.75);
}

TEST_F(SettingsFile, SaveLeavesExactlyThirteenBytes) {
  const SettingsRecord& record = kLayoutCases[1].record;
  // The lengths lie on both sides of 13: empty, one byte, one short, exact, one too long, and
  // clearly longer. A save that overwrote the start without shortening the file would leave a tail
  // in the last three cases.
  const std::size_t before[] = {0, 1, 12, 13, 14, 20, 4096};
  for (const std::size_t size : before) {
    SCOPED_TRACE(size);
    // Row 1 contains no 0xAA byte, so any old byte that survives the save shows in the comparison.
    dir_.WriteFile("Quelbin.dat", Bytes(size, 0xAA));
    ASSERT_FALSE(core::SaveSettings(dir_.Path(), record));
    EXPECT_EQ(dir_.ReadFile("Quelbin.dat"), kLayoutCases[1].bytes);
  }
  // The remaining starting state is no file at all, where the save has to create it.
  fs::remove(dir_.Path() / "Quelbin.dat");
  ASSERT_FALSE(core::SaveSettings(dir_.Path(), record));
  EXPECT_EQ(dir_.ReadFile("Quelbin.dat"), kLayoutCases[1].bytes);
}

TEST_F(SettingsFile, SaveWritesTheVariantThatExists) {
  // Where letter case is ignored, both spellings name one file, and the check that "Quelbin.dat"
  // does not exist would fail even after a correct save.
  if (!core_test::TempIsCaseSensitive()) GTEST_SKIP() << "file system ignores letter case";
  dir_.WriteFile("QUELBIN.DAT", Bytes(20, 0xAA));
  ASSERT_FALSE(core::SaveSettings(dir_.Path(), kLayoutCases[0].record));
  EXPECT_EQ(dir_.ReadFile("QUELBIN.DAT"), kLayoutCases[0].bytes);
  EXPECT_FALSE(fs::exists(dir_.Path() / "Quelbin.dat"));
}

TEST_F(SettingsFile, SaveOverADirectoryFailsWithAReason) {
  fs::create_directory(dir_.Path() / "Quelbin.dat");
  const auto error = core::SaveSettings(dir_.Path(), kLayoutCases[0].record);
  ASSERT_TRUE(error);
  // The error carries the bare file name, not the path with the temporary folder.
  EXPECT_EQ(error->file, "Quelbin.dat");
  EXPECT_EQ(error->reason, core::FileReason::IsAFolder);
  EXPECT_TRUE(fs::is_directory(dir_.Path() / "Quelbin.dat"));
}

// The folder itself is absent here, not just the file. A save does not create it but reports
// Missing.
TEST_F(SettingsFile, SaveIntoAMissingDirectoryFailsWithAReason) {
  const auto error = core::SaveSettings(dir_.Path() / "missing", kLayoutCases[0].record);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->reason, core::FileReason::Missing);
}

TEST_F(SettingsFile, FailedLoadLeavesSettingsAsTheyWere) {
  const SettingsRecord before{36526.0, -2, 1};
  // The date and stacking value differ from those in the file written below, so a load that filled
  // the record before it failed would be noticed.
  SettingsRecord record = before;
  const auto missing = core::LoadSettings(dir_.Path(), record);
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->reason, core::FileReason::Missing);
  EXPECT_TRUE(SameBits(record, before));

  dir_.WriteFile("Quelbin.dat", kLayoutCases[0].bytes);
  // The file is complete and valid at this point, so only the injected read error can make this
  // load fail.
  core_test::FaultyFiles faults({{.call = core_test::Call::Read, .error = core_test::IoError()}});
  const auto unreadable = core::LoadSettings(dir_.Path(), record);
  ASSERT_TRUE(unreadable);
  EXPECT_EQ(unreadable->step, core::FileStep::Read);
  EXPECT_EQ(unreadable->reason, core::FileReason::IoError);
  EXPECT_TRUE(SameBits(record, before));
}

TEST_F(SettingsFile, LoadOfAFileThatShrankFails) {
  // Start-up measures the file before it loads it; a file cut short in between is a failure.
  dir_.WriteFile("Quelbin.dat", Bytes(5, 0x11));
  // None of these fields matches what bytes of 0x11 decode to. Five bytes do not even cover the
  // eight of the date, so a partly filled record would show as a changed TargetDate.
  const SettingsRecord before{40179.0, -1, 1};
  SettingsRecord record = before;
  const auto error = core::LoadSettings(dir_.Path(), record);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->reason, core::FileReason::TooShort);
  EXPECT_TRUE(SameBits(record, before));
}

TEST_F(SettingsFile, AWriteThatFailsPartWayLeavesTheOldFileWhole) {
  // The disk fills up after 5 of the 13 new bytes: in place, that would leave a target date
  // made of old and new bytes.
  const Bytes old = kLayoutCases[0].bytes;
  dir_.WriteFile("Quelbin.dat", old);
  // Taken before the fault is set up, and of the whole folder, so that the comparison after the
  // save finds a leftover new file as well as a changed old one.
  const auto before = core_test::Snapshot(dir_.Path());
  core_test::FaultyFiles faults(
      {{.call = core_test::Call::CreateNew, .error = core_test::NoSpace(), .bytesWritten = 5}});

  const auto error = core::SaveSettings(dir_.Path(), kLayoutCases[1].record);

  ASSERT_TRUE(error);
  EXPECT_EQ(error->step, core::FileStep::Write);
  // The failing call creates a new file, yet the error must name the settings file, which is the
  // name the user knows.
  EXPECT_EQ(error->file, "Quelbin.dat");
  EXPECT_EQ(error->reason, core::FileReason::NoSpace);
  // Shows that the injected fault was really met, so that the error above comes from it.
  EXPECT_TRUE(faults.AllStruck());
  EXPECT_EQ(core_test::Snapshot(dir_.Path()), before);
  SettingsRecord loaded;
  ASSERT_FALSE(core::LoadSettings(dir_.Path(), loaded));
  EXPECT_TRUE(SameBits(loaded, kLayoutCases[0].record));
}

TEST_F(SettingsFile, TheNewFileOfAnInterruptedSaveNeverCountsAndTheNextSaveClearsIt) {
  const std::string kNew = core::NewFileName("Quelbin.dat", 0x0123abcd);
  // Alone, even with 13 bytes, it is no settings file.
  dir_.WriteFile(kNew, kLayoutCases[0].bytes);
  std::string found;
  ASSERT_FALSE(core::FindSettingsFile(dir_.Path(), found));
  EXPECT_TRUE(found.empty()) << found;

  // Cut short by a crash beside a good file: the good file is what loads, and a save once the
  // leftover is old takes it away.
  dir_.WriteFile(kNew, Bytes(5, 0x77));
  core_test::SetWrittenAgo(dir_.Path() / kNew, std::chrono::hours(1));
  dir_.WriteFile("Quelbin.dat", kLayoutCases[1].bytes);
  SettingsRecord loaded;
  ASSERT_FALSE(core::LoadSettings(dir_.Path(), loaded));
  EXPECT_TRUE(SameBits(loaded, kLayoutCases[1].record));

  ASSERT_FALSE(core::SaveSettings(dir_.Path(), kLayoutCases[0].record));
  EXPECT_EQ(core_test::Snapshot(dir_.Path()),
            (core_test::Folder{{"Quelbin.dat", kLayoutCases[0].bytes}}));
}

TEST_F(SettingsFile, SaveRefusesAPipeAndLeavesItAlone) {
  // On POSIX, opening a pipe for writing blocks until a reader appears. A save that simply opened
  // the name could hang, so the kind of file has to be found out first.
  ASSERT_EQ(::mkfifo((dir_.Path() / "Quelbin.dat").c_str(), 0600), 0);
  const auto error = core::SaveSettings(dir_.Path(), kLayoutCases[0].record);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->reason, core::FileReason::OtherKind);
  EXPECT_TRUE(fs::is_fifo(dir_.Path() / "Quelbin.dat"));
  EXPECT_EQ(core_test::Snapshot(dir_.Path()).size(), 1u);
}

// The system's own file calls, not the seam, on what a user's folder holds, run as an ordinary
// user where the test runs as root (which no permission stops): the permissions are checked as
// they would be for that user.
struct UserCase {
  const char* name;
  core_test::Folder before;
  // What the save says; none: it saves.
  std::optional<core::FileReason> reason;
  core_test::Folder after;
  // Entries of a user other than the one that saves, or made in a folder without write
  // permission.
  bool needsRoot = false;
  std::string in{};  // the folder saved in, below the user's folder
};

constexpr std::uint32_t kUser = core_test::kOtherUser;  // the user the save runs as, under root

// Runs `run` as the ordinary user (or, not under root, as the test's own) in a child process and
// gives its exit code.
template <typename Run>
int AsUser(Run run) {
  // The switch of user happens in a child because setting all three ids cannot be undone, and the
  // parent still needs root for later cases and clean-up. The child leaves through _exit, so it
  // neither runs the parent's exit handlers nor flushes buffers copied from it.
  const pid_t child = ::fork();
  if (child == 0) {
    // The order matters: supplementary groups first, then group ids, then user ids. Once the user
    // ids are dropped, the process may no longer change its groups. Code 99 marks a failed switch.
    if (::geteuid() == 0 &&
        (::setgroups(0, nullptr) != 0 || ::setresgid(kUser, kUser, kUser) != 0 ||
         ::setresuid(kUser, kUser, kUser) != 0)) {
      ::_exit(99);
    }
    ::_exit(run());
  }
  int status = 0;
  // A failed fork, a failed wait and a child killed by a signal all give -1, which no exit status
  // (0 to 255) can equal.
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// A result as an exit code: 0 for success, else 1 + the reason.
int CodeOf(const std::optional<core::FileError>& error) {
  // The 1 keeps a reason whose number is 0 apart from success. The sum must fit in the eight bits
  // that an exit status carries.
  return error ? 1 + static_cast<int>(error->reason) : 0;
}

TEST(SettingsOnRealFiles, LinksNamesModesAndReadOnlyFilesAsAUserHasThem) {
  using core_test::Entry;
  const bool root = ::geteuid() == 0;
  const std::uint32_t user = root ? kUser : ::geteuid();
  const std::uint32_t group = root ? kUser : ::getegid();
  const Bytes old = kLayoutCases[0].bytes;
  const Bytes saved = kLayoutCases[1].bytes;
  const auto Mine = [&](const Bytes& bytes) { return Entry(bytes).OwnedBy(user, group); };
  const Entry folder = Entry::Directory().OwnedBy(user, group);
  const UserCase cases[] = {
      {"owner-only mode",
       {{"Quelbin.dat", Mine(old).WithMode(0600)}},
       std::nullopt,
       {{"Quelbin.dat", Mine(saved).WithMode(0600)}}},
      {"symbolic link into another folder",
       {{"Quelbin.dat", Entry::Link("dotfiles/quelbin").OwnedBy(user, group)},
        {"dotfiles", folder},
        {"dotfiles/quelbin", Mine(old).WithMode(0640)}},
       std::nullopt,
       {{"Quelbin.dat", Entry::Link("dotfiles/quelbin").OwnedBy(user, group)},
        {"dotfiles", folder},
        {"dotfiles/quelbin", Mine(saved).WithMode(0640)}}},
      {"hard link",
       {{"Quelbin.dat", Mine(old)}, {"backup.dat", Mine(old).SameFileAs("Quelbin.dat")}},
       std::nullopt,
       {{"Quelbin.dat", Mine(saved)}, {"backup.dat", Mine(saved).SameFileAs("Quelbin.dat")}}},
      {"read-only",
       {{"Quelbin.dat", Mine(old).WithMode(0444)}},
       core::FileReason::ReadOnly,
       {{"Quelbin.dat", Mine(old).WithMode(0444)}}},
      // The folder is the user's, so a replace would go through and take the file from its owner.
      {"another user's file",
       {{"Quelbin.dat", Entry(old).OwnedBy(0, 0)}},
       core::FileReason::AccessDenied,
       {{"Quelbin.dat", Entry(old).OwnedBy(0, 0)}},
       true},
      {"another user's leftovers",
       {{"Quelbin.dat", Mine(old)},
        {std::string(core::kLegacyNewFileName), Entry(Bytes(5, 1)).OwnedBy(0, 0)},
        {core::NewFileName("Quelbin.dat", 0x12345678), Mine(Bytes(5, 1))}},
       std::nullopt,
       {{"Quelbin.dat", Mine(saved)},
        {std::string(core::kLegacyNewFileName), Entry(Bytes(5, 1)).OwnedBy(0, 0)}},
       true},
      // No new file can be made beside it: the file is written in place.
      {"writable file in a folder without write permission",
       {{"locked", folder.WithMode(0555)}, {"locked/Quelbin.dat", Mine(old).WithMode(0640)}},
       std::nullopt,
       {{"locked", folder.WithMode(0555)}, {"locked/Quelbin.dat", Mine(saved).WithMode(0640)}},
       true,
       "locked"},
      {"read-only file in a folder without write permission",
       {{"locked", folder.WithMode(0555)}, {"locked/Quelbin.dat", Mine(old).WithMode(0444)}},
       core::FileReason::ReadOnly,
       {{"locked", folder.WithMode(0555)}, {"locked/Quelbin.dat", Mine(old).WithMode(0444)}},
       true,
       "locked"},
      {"first start in a folder without write permission",
       {{"locked", folder.WithMode(0555)}},
       core::FileReason::AccessDenied,
       {{"locked", folder.WithMode(0555)}},
       false,
       "locked"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    TempDir dir;
    const fs::path work = dir.Path() / "work";
    fs::create_directory(work);
    ASSERT_EQ(::chown(work.c_str(), user, group), 0);
    core_test::Fill(work, c.before);
    ASSERT_EQ(core_test::Snapshot(work), c.before);
    // Everything was written long ago, the leftovers too.
    for (const auto& entry : fs::recursive_directory_iterator(work)) {
      core_test::SetWrittenAgo(entry.path(), std::chrono::hours(1));
    }

    const int code =
        AsUser([&] { return CodeOf(core::SaveSettings(work / c.in, kLayoutCases[1].record)); });

    EXPECT_EQ(code, c.reason ? 1 + static_cast<int>(*c.reason) : 0);
    EXPECT_EQ(core_test::Snapshot(work), c.after);
  }
}

TEST(SettingsOnRealFiles, FileTheUserCannotReadIsKeptAtStartUp) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs a file of another user";
  TempDir dir;
  const fs::path work = dir.Path() / "work";
  fs::create_directory(work);
  ASSERT_EQ(::chown(work.c_str(), kUser, kUser), 0);
  const core_test::Folder before{
      {"Quelbin.dat", core_test::Entry(kLayoutCases[0].bytes).WithMode(0600)}};
  core_test::Fill(work, before);

  // gtest failures in the child would not reach the parent, so each outcome gets its own code: 100
  // when the result is not a first start with a kept file and a problem, 101 when the problem
  // arose at another step than reading, otherwise the reason through CodeOf.
  const int code = AsUser([&] {
    const core::StartupResult result = core::CheckSettings(work, core::LocalMoment{});
    if (!result.firstStart || !result.fileKept || !result.problem) return 100;
    return result.problem->step == core::FileStep::Read ? CodeOf(result.problem) : 101;
  });

  EXPECT_EQ(code, 1 + static_cast<int>(core::FileReason::AccessDenied));
  EXPECT_EQ(core_test::Snapshot(work), before);
}

// Two copies of the program in one folder, each applying over and over while a third starts
// and loads, on the system's own file calls: no save fails and every load reads one of the two
// records whole. Each process stops after its count of saves or a few seconds, whichever comes
// first.
TEST_F(SettingsFile, TwoCopiesApplyingSideBySideNeverFail) {
  const SettingsRecord records[] = {kLayoutCases[0].record, kLayoutCases[1].record};
  ASSERT_FALSE(core::SaveSettings(dir_.Path(), records[0]));
  constexpr int kSaves = 1500;
  constexpr auto kBound = std::chrono::seconds(4);
  // Each child's exit code is the count of its failures, at most 100.
  const auto run = [&](int role) {
    const auto end = std::chrono::steady_clock::now() + kBound;
    int failures = 0;
    for (int i = 0; i < kSaves && failures < 100 && std::chrono::steady_clock::now() < end; ++i) {
      if (role < 2) {
        if (core::SaveSettings(dir_.Path(), records[(i + role) % 2])) ++failures;
        continue;
      }
      SettingsRecord loaded;
      if (core::LoadSettings(dir_.Path(), loaded) ||
          !(SameBits(loaded, records[0]) || SameBits(loaded, records[1]))) {
        ++failures;
      }
    }
    return failures;
  };
  std::vector<pid_t> children;
  for (int role = 0; role < 3; ++role) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(run(role));
    children.push_back(child);
  }
  for (int role = 0; role < 3; ++role) {
    int status = 0;
    ASSERT_EQ(::waitpid(children[role], &status, 0), children[role]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << (role < 2 ? "failed saves of copy " : "failed loads ") << role;
  }
  EXPECT_EQ(core_test::Snapshot(dir_.Path()).size(), 1u);
}

struct FindCase {
  const char* name;
  std::vector<const char*> files;
  std::vector<const char*> directories;
  const char* found;  // "" for none
};

TEST_F(SettingsFile, FindsTheFileUnderAnyLetterCase) {
  const bool caseSensitive = core_test::TempIsCaseSensitive();
  // In byte order upper-case letters come before lower-case ones. Of "quelbin.dat", "QuElBiN.dAt"
  // and "QUELBIN.dat" the last wins: its Q sorts before q, and its U before u. The exact spelling
  // goes before this order, and directories do not count.
  const FindCase cases[] = {
      {"none", {}, {}, ""},
      {"exact", {"Quelbin.dat"}, {}, "Quelbin.dat"},
      {"other names only", {"Quelbin.da", "Quelbin.dat.bak", "xQuelbin.dat"}, {}, ""},
      {"directory only", {}, {"Quelbin.dat"}, ""},
      {"upper case", {"QUELBIN.DAT"}, {}, "QUELBIN.DAT"},
      {"exact preferred", {"QUELBIN.DAT", "Quelbin.dat", "quelbin.dat"}, {}, "Quelbin.dat"},
      {"first in byte order", {"quelbin.dat", "QuElBiN.dAt", "QUELBIN.dat"}, {}, "QUELBIN.dat"},
      {"directory skipped", {"quelbin.DAT"}, {"Quelbin.dat", "QUELBIN.DAT"}, "quelbin.DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Names that differ only in case would fall together into one entry here, so just the rows
    // with at most one entry are run.
    if (!caseSensitive && c.files.size() + c.directories.size() > 1) continue;
    TempDir dir;
    for (const char* file : c.files) dir.WriteFile(file, Bytes(13, 0));
    for (const char* directory : c.directories) fs::create_directory(dir.Path() / directory);
    std::string found;
    ASSERT_FALSE(core::FindSettingsFile(dir.Path(), found));
    if (*c.found == '\0') {
      EXPECT_TRUE(found.empty()) << found;
    } else {
      // Only the last path component is compared, so the check does not depend on whether a folder
      // stands before the name.
      EXPECT_EQ(fs::path(found).filename(), fs::path(c.found));
    }
  }
}

}  // namespace
