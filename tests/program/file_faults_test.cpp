// File faults on the whole program: every step of start-up and of the options dialog's save
// failing as a user's disk fails (no space, an I/O error, access denied, a short write, the file
// vanishing or turning into a folder under the program's hands, the replace step refused), and
// the save meeting what a user's folder holds (symbolic and hard links, modes and owners, a
// read-only file, stray entries under the names of its new files). Each case checks the same
// three things: the program runs on, the user is told in the language in force, and every entry
// of the folder (bytes, mode, owner, link) holds after the fault what it should.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/language.h"
#include "core/settings.h"
#include "program/state.h"
#include "support/behaviour_fixture.h"
#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;
using core::FileReason;
using core::FileStep;
using core_test::AccessDenied;
using core_test::Call;
using core_test::Entry;
using core_test::Fault;
using core_test::Folder;
using core_test::IoError;
using core_test::kOtherUser;
using core_test::Meddle;
using core_test::NoSpace;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const core::SettingsRecord& record) {
  const auto bytes = core::EncodeSettings(record);
  return {bytes.begin(), bytes.end()};
}

const core::SettingsRecord kStored = Record(2026y / July / 14, -1, 1);
const Bytes kStoredBytes = BytesOf(kStored);
const std::string kLegacy(core::kLegacyNewFileName);

// The name of the save's new file beside Quelbin.dat for the test's UniqueNumber `n`.
std::string NewName(std::uint32_t n, std::string_view base = "Quelbin.dat") {
  return core::NewFileName(base, n);
}

bool IsRoot() {
  return ::geteuid() == 0;
}

class FaultTest : public ProgramTest {
 protected:
  // The modes the tests expect of a file made afresh.
  FaultTest() { ::umask(022); }

  // The program runs on: its sticker stays up and keeps refreshing.
  void ExpectRunning() {
    P().Advance(950ms);
    EXPECT_FALSE(P().Ended());
    EXPECT_TRUE(Win("ClockFrm").shown);
    EXPECT_TRUE(Ctl("ClockFrm", "DayTimer").timerEnabled);
  }
};

// --- start-up ---------------------------------------------------------------------------------

// What the start-up message names after its prompt, in English.
struct Problem {
  FileStep step;
  FileReason reason;
  bool kept;  // the file stays until the user applies, and the message says so
};

std::string ProblemText(const Problem& problem) {
  const core::LanguageColumn& english = *core::LanguageColumnOf(0);
  return std::string(english.fileSteps[static_cast<std::size_t>(problem.step)]) + "Quelbin.dat: " +
         std::string(english.fileReasons[static_cast<std::size_t>(problem.reason)]);
}

struct StartupFault {
  const char* name;
  Folder before;
  std::vector<Fault> faults;
  std::optional<Problem> problem;  // none: no message
  bool firstStart;
  std::optional<Folder> after{};  // the folder after the start, when the meddling changed it
  bool needsCaseSensitive = false;
};

void PrintTo(const StartupFault& c, std::ostream* os) {
  *os << c.name;
}

class StartupFaultTest : public FaultTest, public ::testing::WithParamInterface<StartupFault> {};

TEST_P(StartupFaultTest, RunsOnTellsTheUserAndKeepsEveryFile) {
  const StartupFault& c = GetParam();
  if (c.needsCaseSensitive && !core_test::TempIsCaseSensitive()) {
    GTEST_SKIP() << "file system ignores letter case";
  }
  core_test::Fill(Dir(), c.before);
  core_test::FaultyFiles faults(c.faults);
  Start(At(2025y / March / 3, 10h));
  EXPECT_TRUE(faults.AllStruck());

  const core::LanguageColumn& english = *core::LanguageColumnOf(0);
  if (!c.problem) {
    EXPECT_FALSE(P().MessageBoxOpen());
  } else {
    ASSERT_TRUE(P().MessageBoxOpen());
    EXPECT_EQ(P().MessageBoxes().back().title, english.startupProblemTitle);
    const std::string_view prompt =
        c.problem->kept ? english.startupKeptPrompt : english.startupProblemPrompt;
    EXPECT_EQ(P().MessageBoxes().back().prompt, std::string(prompt) + ProblemText(*c.problem));
    ASSERT_TRUE(P().DismissMessageBox());
  }
  if (c.firstStart) {
    EXPECT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(program::Settings.TargetDate, core::ToDateValue(2025y / March / 3));
  } else {
    EXPECT_FALSE(Modal("OptFrm"));
    EXPECT_EQ(BytesOf(program::Settings), kStoredBytes);
  }
  ExpectRunning();
  EXPECT_EQ(core_test::Snapshot(Dir()), c.after.value_or(c.before));
}

// The existence test queries the file, the length the second query; after a deletion the folder
// is searched again.
INSTANTIATE_TEST_SUITE_P(
    Steps, StartupFaultTest,
    ::testing::Values(StartupFault{"SearchRefusedTheExactNameIsStillFound",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::List, .error = AccessDenied()}},
                                   std::nullopt,
                                   false},
                      StartupFault{"SearchRefusedOnlyAnotherCaseThere",
                                   {{"QUELBIN.DAT", kStoredBytes}},
                                   {{.call = Call::List, .error = AccessDenied()}},
                                   Problem{FileStep::Search, FileReason::AccessDenied, false},
                                   true,
                                   std::nullopt,
                                   true},
                      StartupFault{"ExistenceTestIoError",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Query, .nth = 1, .error = IoError()}},
                                   Problem{FileStep::Find, FileReason::IoError, true},
                                   true},
                      StartupFault{"LengthAccessDenied",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Query, .nth = 2, .error = AccessDenied()}},
                                   Problem{FileStep::TakeLength, FileReason::AccessDenied, true},
                                   true},
                      StartupFault{"FileVanishesBeforeItsLengthIsTaken",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Query, .nth = 2, .meddle = Meddle::RemoveEntry}},
                                   Problem{FileStep::TakeLength, FileReason::Missing, false},
                                   true,
                                   Folder{}},
                      StartupFault{"FileTurnsIntoAFolderBeforeItsLengthIsTaken",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Query, .nth = 2, .meddle = Meddle::MakeFolder}},
                                   Problem{FileStep::TakeLength, FileReason::IsAFolder, false},
                                   true,
                                   Folder{{"Quelbin.dat", Entry::Directory()}}},
                      StartupFault{"WrongLengthCannotBeDeleted",
                                   {{"Quelbin.dat", Bytes(12, 0x40)}},
                                   {{.call = Call::Remove, .error = AccessDenied()}},
                                   Problem{FileStep::Delete, FileReason::AccessDenied, false},
                                   true},
                      StartupFault{"SearchAfterTheDeletionFails",
                                   {{"Quelbin.dat", Bytes(14, 0x40)}},
                                   {{.call = Call::List, .nth = 2, .error = IoError()}},
                                   Problem{FileStep::Search, FileReason::IoError, false},
                                   true,
                                   Folder{}},
                      StartupFault{"ReadIoError",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Read, .error = IoError()}},
                                   Problem{FileStep::Read, FileReason::IoError, true},
                                   true},
                      StartupFault{"ReadAccessDenied",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Read, .error = AccessDenied()}},
                                   Problem{FileStep::Read, FileReason::AccessDenied, true},
                                   true},
                      StartupFault{"FileVanishesBetweenTheCheckAndTheRead",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Read, .meddle = Meddle::RemoveEntry}},
                                   Problem{FileStep::Read, FileReason::Missing, false},
                                   true,
                                   Folder{}},
                      StartupFault{"FileTurnsIntoAFolderBetweenTheCheckAndTheRead",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Read, .meddle = Meddle::MakeFolder}},
                                   Problem{FileStep::Read, FileReason::IsAFolder, false},
                                   true,
                                   Folder{{"Quelbin.dat", Entry::Directory()}}},
                      StartupFault{"FileCutShortBetweenTheCheckAndTheRead",
                                   {{"Quelbin.dat", kStoredBytes}},
                                   {{.call = Call::Read, .meddle = Meddle::CutShort}},
                                   Problem{FileStep::Read, FileReason::TooShort, false},
                                   true,
                                   Folder{{"Quelbin.dat",
                                           Bytes(kStoredBytes.begin(), kStoredBytes.begin() + 5)}}},
                      StartupFault{"NewFileOfAnInterruptedSaveIsNoSettingsFile",
                                   {{NewName(1), kStoredBytes}, {kLegacy, kStoredBytes}},
                                   {},
                                   std::nullopt,
                                   true},
                      StartupFault{"InterruptedSaveBesideAGoodFile",
                                   {{"Quelbin.dat", kStoredBytes}, {NewName(1), Bytes(5, 0x11)}},
                                   {},
                                   std::nullopt,
                                   false},
                      StartupFault{"LinkToTheSettingsIsRead",
                                   {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                                    {"dotfiles", Entry::Directory()},
                                    {"dotfiles/quelbin", Entry(kStoredBytes).WithMode(0400)}},
                                   {},
                                   std::nullopt,
                                   false},
                      StartupFault{"LinkLoopIsNoFileAndStays",
                                   {{"Quelbin.dat", Entry::Link("Quelbin.dat")}},
                                   {},
                                   Problem{FileStep::Find, FileReason::LinkLoop, false},
                                   true}),
    [](const ::testing::TestParamInfo<StartupFault>& info) { return info.param.name; });

// --- the options dialog's save ------------------------------------------------------------------

const core::SettingsRecord kApplied = Record(2027y / February / 28, -2, 1);
const Bytes kAppliedBytes = BytesOf(kApplied);
const Folder kStoredFile{{"Quelbin.dat", kStoredBytes}};

struct SaveFault {
  const char* name;
  Folder before;  // with no settings file in it, a first start
  std::vector<Fault> faults;
  std::optional<FileReason> reason;  // what the failure message gives; none: the save succeeds
  // The folder after the save when it is not `before` with Quelbin.dat holding the applied
  // bytes (on success) or `before` itself (on failure).
  std::optional<Folder> after{};
  std::vector<std::uint32_t> numbers{};  // UniqueNumber's first numbers
  bool needsRoot = false;                // entries of another user
  // How far the clock is ahead of the entries' last writes, made just before the save: by default
  // every leftover is old enough to go.
  minutes age{60};
};

void PrintTo(const SaveFault& c, std::ostream* os) {
  *os << c.name;
}

class SaveFaultTest : public FaultTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFaultTest, RunsOnTellsTheUserAndLeavesEveryEntryAsItShould) {
  const SaveFault& c = GetParam();
  if (c.needsRoot && !IsRoot()) GTEST_SKIP() << "another user's entries need root";
  core_test::Fill(Dir(), c.before);
  ASSERT_EQ(core_test::Snapshot(Dir()), c.before);
  Start(At(2025y / March / 3, 10h));
  // A link loop is told at start-up already.
  if (P().MessageBoxOpen()) {
    ASSERT_TRUE(P().DismissMessageBox());
  }
  if (!Modal("OptFrm")) PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ChooseDate(28, 2, 2027);
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  ASSERT_EQ(core_test::Snapshot(Dir()), c.before);

  core_test::FaultyFiles faults(c.faults);
  faults.SetNumbers(c.numbers);
  faults.SetClockOffset(c.age);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_TRUE(faults.AllStruck());

  if (!c.reason) {
    EXPECT_FALSE(P().MessageBoxOpen());
    EXPECT_FALSE(P().Exists("OptFrm"));
    Folder saved = c.before;
    saved["Quelbin.dat"].bytes = kAppliedBytes;
    EXPECT_EQ(core_test::Snapshot(Dir()), c.after.value_or(saved));
  } else {
    // Told in the language chosen in the dialog, the dialog still open for another try.
    const core::LanguageColumn& german = *core::LanguageColumnOf(1);
    ASSERT_TRUE(P().MessageBoxOpen());
    EXPECT_EQ(P().MessageBoxes().back().title, german.saveFailureTitle);
    EXPECT_EQ(P().MessageBoxes().back().prompt,
              std::string(german.saveFailurePrompt) +
                  std::string(german.fileReasons[static_cast<std::size_t>(*c.reason)]));
    ASSERT_TRUE(P().DismissMessageBox());
    EXPECT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(core_test::Snapshot(Dir()), c.after.value_or(c.before));
  }
  ExpectRunning();
}

// The save searches the folder and examines the file (and, when there is none, the name),
// follows a link, asks whether the file may be written, removes the leftovers of interrupted
// saves, creates, flushes and measures the new file, puts it in place, removes it on failure,
// and flushes the folder; a file of several names it writes in place and measures.
INSTANTIATE_TEST_SUITE_P(
    Faults, SaveFaultTest,
    ::testing::Values(
        SaveFault{"NoSpaceForTheNewFile",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = NoSpace()}},
                  FileReason::NoSpace},
        SaveFault{"DiskFullAfterFiveBytes",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = NoSpace(), .bytesWritten = 5}},
                  FileReason::NoSpace},
        SaveFault{"IoErrorWhileFlushingTheNewFile",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = IoError(), .bytesWritten = 13}},
                  FileReason::IoError},
        SaveFault{"NewFileCutShortWithoutAWord",
                  kStoredFile,
                  {{.call = Call::CreateNew, .bytesWritten = 5}},
                  FileReason::WrongSize},
        // A folder the user may not add a file to: the file the user may write is written in
        // place, flushed and measured.
        SaveFault{"FolderNotWritableTheFileIsWrittenInPlace",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = AccessDenied()}},
                  std::nullopt},
        SaveFault{"FolderNotWritableNoSpaceInPlace",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = AccessDenied()},
                   {.call = Call::Overwrite, .error = NoSpace()}},
                  FileReason::NoSpace},
        SaveFault{"FolderNotWritableInPlaceWriteCutShort",
                  kStoredFile,
                  {{.call = Call::CreateNew, .error = AccessDenied()},
                   {.call = Call::Overwrite, .bytesWritten = 5}},
                  FileReason::WrongSize,
                  Folder{{"Quelbin.dat", Bytes(kAppliedBytes.begin(), kAppliedBytes.begin() + 5)}}},
        SaveFault{"FolderNotWritableOnAFirstStart",
                  {},
                  {{.call = Call::CreateNew, .error = AccessDenied()}},
                  FileReason::AccessDenied},
        SaveFault{"ReplaceAccessDenied",
                  kStoredFile,
                  {{.call = Call::Replace, .error = AccessDenied()}},
                  FileReason::AccessDenied},
        SaveFault{"ReplaceIoError",
                  kStoredFile,
                  {{.call = Call::Replace, .error = IoError()}},
                  FileReason::IoError},
        // On Windows, a file another program holds open without sharing.
        SaveFault{"ReplaceRefusedTheFileIsInUse",
                  kStoredFile,
                  {{.call = Call::Replace, .error = core::ErrnoError(EBUSY)}},
                  FileReason::InUse},
        SaveFault{"ReplaceFailsAndTheNewFileCannotBeRemoved",
                  kStoredFile,
                  {{.call = Call::Replace, .error = IoError()},
                   {.call = Call::Remove, .error = AccessDenied()}},
                  FileReason::IoError,
                  Folder{{"Quelbin.dat", kStoredBytes}, {NewName(1), kAppliedBytes}}},
        SaveFault{"SearchRefusedTheExactNameIsStillFound",
                  kStoredFile,
                  {{.call = Call::List, .error = AccessDenied()}},
                  std::nullopt},
        SaveFault{"FileCannotBeExamined",
                  kStoredFile,
                  {{.call = Call::Query, .nth = 1, .error = IoError()}},
                  FileReason::IoError},
        SaveFault{"FileTurnsIntoAFolderBeforeTheSave",
                  kStoredFile,
                  {{.call = Call::Query, .nth = 1, .meddle = Meddle::MakeFolder}},
                  FileReason::IsAFolder,
                  Folder{{"Quelbin.dat", Entry::Directory()}}},
        SaveFault{"FolderFlushFailsTheFileIsInPlace",
                  kStoredFile,
                  {{.call = Call::FlushDirectory, .error = IoError()}},
                  std::nullopt},
        SaveFault{"FirstStartNoSpace",
                  {},
                  {{.call = Call::CreateNew, .error = NoSpace(), .bytesWritten = 5}},
                  FileReason::NoSpace},
        SaveFault{"FirstStartNameCannotBeExamined",
                  {},
                  {{.call = Call::Query, .nth = 1, .error = AccessDenied()}},
                  FileReason::AccessDenied},
        SaveFault{"FirstStartReplaceAccessDenied",
                  {},
                  {{.call = Call::Replace, .error = AccessDenied()}},
                  FileReason::AccessDenied},
        SaveFault{"FirstStartMakesTheFile", {}, {}, std::nullopt},

        // Links: the link stays, the file it leads to takes the new bytes (keeping its mode), and
        // the new file is made beside that file.
        SaveFault{"SymbolicLinkStaysItsFileIsReplaced",
                  {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                   {"dotfiles", Entry::Directory()},
                   {"dotfiles/quelbin", Entry(kStoredBytes).WithMode(0600)}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                         {"dotfiles", Entry::Directory()},
                         {"dotfiles/quelbin", Entry(kAppliedBytes).WithMode(0600)}}},
        SaveFault{"LinkToALinkInAnotherFolder",
                  {{"Quelbin.dat", Entry::Link("sync/settings")},
                   {"sync", Entry::Directory()},
                   {"sync/settings", Entry::Link("../real/settings")},
                   {"real", Entry::Directory()},
                   {"real/settings", kStoredBytes}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", Entry::Link("sync/settings")},
                         {"sync", Entry::Directory()},
                         {"sync/settings", Entry::Link("../real/settings")},
                         {"real", Entry::Directory()},
                         {"real/settings", kAppliedBytes}}},
        SaveFault{
            "LinkThatLeadsNowhereYetGetsItsFile",
            {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")}, {"dotfiles", Entry::Directory()}},
            {},
            std::nullopt,
            Folder{{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                   {"dotfiles", Entry::Directory()},
                   {"dotfiles/quelbin", kAppliedBytes}}},
        SaveFault{"LinkedFileCannotBeReplaced",
                  {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                   {"dotfiles", Entry::Directory()},
                   {"dotfiles/quelbin", kStoredBytes}},
                  {{.call = Call::Replace, .error = IoError()}},
                  FileReason::IoError},
        SaveFault{"LinkCannotBeRead",
                  {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                   {"dotfiles", Entry::Directory()},
                   {"dotfiles/quelbin", kStoredBytes}},
                  {{.call = Call::ReadLink, .nth = 1, .error = IoError()}},
                  FileReason::IoError},
        SaveFault{"LinkLoop",
                  {{"Quelbin.dat", Entry::Link("loop")}, {"loop", Entry::Link("Quelbin.dat")}},
                  {},
                  FileReason::LinkLoop},

        // A file of several names is written in place: every name reads the new settings.
        SaveFault{
            "HardLinksKeepSharingTheFile",
            {{"Quelbin.dat", Entry(kStoredBytes).WithMode(0640)},
             {"backup.dat", Entry(kStoredBytes).WithMode(0640).SameFileAs("Quelbin.dat")}},
            {},
            std::nullopt,
            Folder{{"Quelbin.dat", Entry(kAppliedBytes).WithMode(0640)},
                   {"backup.dat", Entry(kAppliedBytes).WithMode(0640).SameFileAs("Quelbin.dat")}}},
        SaveFault{"HardLinkedFileNoSpace",
                  {{"Quelbin.dat", kStoredBytes},
                   {"backup.dat", Entry(kStoredBytes).SameFileAs("Quelbin.dat")}},
                  {{.call = Call::Overwrite, .error = NoSpace()}},
                  FileReason::NoSpace},
        // Written in place, a lost write cannot leave the old bytes; the user is told.
        SaveFault{
            "HardLinkedFileCutShortWithoutAWord",
            {{"Quelbin.dat", kStoredBytes},
             {"backup.dat", Entry(kStoredBytes).SameFileAs("Quelbin.dat")}},
            {{.call = Call::Overwrite, .bytesWritten = 5}},
            FileReason::WrongSize,
            Folder{{"Quelbin.dat", Bytes(kAppliedBytes.begin(), kAppliedBytes.begin() + 5)},
                   {"backup.dat", Entry(Bytes(kAppliedBytes.begin(), kAppliedBytes.begin() + 5))
                                      .SameFileAs("Quelbin.dat")}}},

        // Mode, owner and group stay; a read-only file, or one this user may not write, stays
        // as it is.
        SaveFault{"OwnerOnlyModeIsKept",
                  {{"Quelbin.dat", Entry(kStoredBytes).WithMode(0600)}},
                  {},
                  std::nullopt},
        SaveFault{
            "GroupAndItsWritePermissionAreKept",
            {{"Quelbin.dat", Entry(kStoredBytes).WithMode(0660).OwnedBy(::geteuid(), kOtherUser)}},
            {},
            std::nullopt,
            std::nullopt,
            {},
            true},
        SaveFault{"AnotherUsersFileKeepsItsOwner",
                  {{"Quelbin.dat", Entry(kStoredBytes).OwnedBy(kOtherUser, kOtherUser)}},
                  {},
                  std::nullopt,
                  std::nullopt,
                  {},
                  true},
        SaveFault{"ReadOnlyFileIsNotReplaced",
                  {{"Quelbin.dat", Entry(kStoredBytes).WithMode(0444)}},
                  {},
                  FileReason::ReadOnly},
        SaveFault{"ReadOnlyFileBehindALink",
                  {{"Quelbin.dat", Entry::Link("dotfiles/quelbin")},
                   {"dotfiles", Entry::Directory()},
                   {"dotfiles/quelbin", Entry(kStoredBytes).WithMode(0400)}},
                  {},
                  FileReason::ReadOnly},
        SaveFault{"ReadOnlyHardLinkedFile",
                  {{"Quelbin.dat", Entry(kStoredBytes).WithMode(0444)},
                   {"backup.dat", Entry(kStoredBytes).WithMode(0444).SameFileAs("Quelbin.dat")}},
                  {},
                  FileReason::ReadOnly},
        SaveFault{"FileThisUserMayNotWrite",
                  kStoredFile,
                  {{.call = Call::MayWrite, .error = AccessDenied()}},
                  FileReason::AccessDenied},

        // Stray entries under the names of the new files: the program's own leftovers go, and
        // nothing else is touched or stands in the way.
        SaveFault{"LeftoversOfEarlierSavesAreRemoved",
                  {{"Quelbin.dat", kStoredBytes},
                   {kLegacy, Bytes(5, 0x11)},
                   {NewName(0xdeadbeef), kStoredBytes},
                   {NewName(0x00c0ffee), Bytes{}}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}}},
        // A new file still being written by another copy of the program in this folder (or by
        // this user on another display) is no leftover: it stays while it is young, and a clock
        // set back since it was written tells nothing of its age.
        SaveFault{"NewFileOfAnotherCopyStays",
                  {{"Quelbin.dat", kStoredBytes}, {NewName(0xdeadbeef), kStoredBytes}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}, {NewName(0xdeadbeef), kStoredBytes}},
                  {},
                  false,
                  minutes{0}},
        SaveFault{"LeftoverYoungerThanTheBoundStays",
                  {{"Quelbin.dat", kStoredBytes}, {NewName(7), Bytes(5, 0x11)}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}, {NewName(7), Bytes(5, 0x11)}},
                  {},
                  false,
                  core::kLeftoverAge - minutes{1}},
        SaveFault{"LeftoverOlderThanTheBoundGoes",
                  {{"Quelbin.dat", kStoredBytes}, {NewName(7), Bytes(5, 0x11)}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}},
                  {},
                  false,
                  core::kLeftoverAge + minutes{1}},
        SaveFault{"LeftoverWrittenInTheClocksFutureStays",
                  {{"Quelbin.dat", kStoredBytes}, {kLegacy, Bytes(5, 0x11)}},
                  {},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}, {kLegacy, Bytes(5, 0x11)}},
                  {},
                  false,
                  minutes{-60}},
        SaveFault{"StrayEntriesOfOtherKindsStay",
                  {{"Quelbin.dat", kStoredBytes},
                   {kLegacy, Entry::Directory()},
                   {NewName(7), Entry::Directory()},
                   {NewName(8), Bytes(14, 0x22)},
                   {NewName(9), Entry::Link("Quelbin.dat.bak")},
                   {NewName(10), Entry::Pipe()},
                   {"Quelbin.dat.new-zz", Bytes(5, 0x11)},
                   {"Quelbin.dat.bak", Bytes(5, 0x11)}},
                  {},
                  std::nullopt},
        SaveFault{"AnotherUsersFilesUnderTheNamesStay",
                  {{"Quelbin.dat", kStoredBytes},
                   {kLegacy, Entry(Bytes(5, 0x11)).OwnedBy(kOtherUser, kOtherUser)},
                   {NewName(3), Entry(Bytes(5, 0x11)).OwnedBy(kOtherUser, kOtherUser)}},
                  {},
                  std::nullopt,
                  std::nullopt,
                  {},
                  true},
        SaveFault{"NameTakenTheNextIsTried",
                  {{"Quelbin.dat", kStoredBytes},
                   {NewName(1), Entry::Directory()},
                   {NewName(2), Entry(Bytes(20, 0x33))}},
                  {},
                  std::nullopt,
                  std::nullopt,
                  {1, 2, 1, 3}},
        SaveFault{"EveryNameTaken",
                  kStoredFile,
                  {{.call = Call::CreateNew, .nth = 0, .error = core::ErrnoError(EEXIST)}},
                  FileReason::Exists},
        SaveFault{"LeftoverCannotBeRemoved",
                  {{"Quelbin.dat", kStoredBytes}, {kLegacy, Bytes(5, 0x11)}},
                  {{.call = Call::Remove, .nth = 1, .error = AccessDenied()}},
                  std::nullopt,
                  Folder{{"Quelbin.dat", kAppliedBytes}, {kLegacy, Bytes(5, 0x11)}}}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return info.param.name; });

// A save that failed and left its new file behind: the next start loads the old file, and a save
// that succeeds, once the leftover is old, takes it away.
TEST_F(FaultTest, NewFileLeftByAFailedSaveIsClearedByTheNextSave) {
  core_test::Fill(Dir(), {{"Quelbin.dat", kStoredBytes}});
  Start(At(2025y / March / 3, 10h));
  PressStickerButton(1);
  ChooseDate(28, 2, 2027);
  {
    core_test::FaultyFiles faults({{.call = Call::Replace, .error = IoError()},
                                   {.call = Call::Remove, .nth = 1, .error = AccessDenied()}});
    ASSERT_TRUE(P().PressKey(ui::Key::Return));
    ASSERT_TRUE(P().DismissMessageBox());
  }
  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  Stop();
  ASSERT_EQ(core_test::Snapshot(Dir()).size(), 2u);

  Start(At(2025y / March / 4, 10h));
  EXPECT_FALSE(Modal("OptFrm"));
  EXPECT_EQ(BytesOf(program::Settings), kStoredBytes);
  PressStickerButton(1);
  ChooseDate(1, 3, 2027);
  core_test::FaultyFiles aDayLater;
  aDayLater.SetClockOffset(24h);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_FALSE(P().Exists("OptFrm"));
  EXPECT_EQ(core_test::Snapshot(Dir()),
            (Folder{{"Quelbin.dat", BytesOf(Record(2027y / March / 1, -1, 1))}}));
}

// A file that cannot be read at start-up is not replaced unawares: the message says it stays,
// and it does, through the first-start dialog closed without applying and the next start; only
// applying replaces it.
TEST_F(FaultTest, UnreadableFileStaysUntilTheUserApplies) {
  core_test::Fill(Dir(), kStoredFile);
  const core::LanguageColumn& english = *core::LanguageColumnOf(0);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run == 0 ? "closed without applying" : "applied");
    {
      core_test::FaultyFiles faults({{.call = Call::Read, .error = IoError()}});
      Start(At(2025y / March / 3, 10h));
    }
    ASSERT_TRUE(P().MessageBoxOpen());
    EXPECT_EQ(P().MessageBoxes().back().prompt,
              std::string(english.startupKeptPrompt) +
                  ProblemText({FileStep::Read, FileReason::IoError, true}));
    ASSERT_TRUE(P().DismissMessageBox());
    ASSERT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(core_test::Snapshot(Dir()), kStoredFile);
    if (run == 0) {
      ASSERT_TRUE(P().CloseWindow("OptFrm"));
      ExpectRunning();
      EXPECT_EQ(core_test::Snapshot(Dir()), kStoredFile);
      Stop();
      continue;
    }
    ChooseDate(28, 2, 2027);
    ASSERT_TRUE(P().PressKey(ui::Key::Return));
    EXPECT_FALSE(P().Exists("OptFrm"));
    EXPECT_EQ(core_test::Snapshot(Dir()),
              (Folder{{"Quelbin.dat", BytesOf(Record(2027y / February / 28, -1, 0))}}));
  }
}

// The system's own file calls, with the process ending at the nth point of the save: before a
// call, or halfway through the new file's bytes.
class CutOffFiles final : public core::Files {
 public:
  explicit CutOffFiles(int cut) : cut_(cut) { core::SetFilesForTesting(this); }
  ~CutOffFiles() override { core::SetFilesForTesting(nullptr); }
  CutOffFiles(const CutOffFiles&) = delete;
  CutOffFiles& operator=(const CutOffFiles&) = delete;

  std::optional<core::SystemError> List(const std::string& dir,
                                        std::vector<std::string>& names) override {
    Point();
    return System().List(dir, names);
  }
  std::optional<core::SystemError> Query(const std::string& path, core::EntryInfo& info) override {
    Point();
    return System().Query(path, info);
  }
  std::optional<core::SystemError> Read(const std::string& path, std::span<std::uint8_t> buffer,
                                        std::size_t& count) override {
    Point();
    return System().Read(path, buffer, count);
  }
  std::optional<core::SystemError> ReadLink(const std::string& path, std::string& target) override {
    Point();
    return System().ReadLink(path, target);
  }
  std::optional<core::SystemError> MayWrite(const std::string& path) override {
    Point();
    return System().MayWrite(path);
  }
  std::optional<core::SystemError> CreateNew(const std::string& path,
                                             std::span<const std::uint8_t> bytes,
                                             const core::EntryInfo* like) override {
    Point();
    if (++points_ == cut_) {
      (void)System().CreateNew(path, bytes.first(5), like);
      ::_exit(1);
    }
    return System().CreateNew(path, bytes, like);
  }
  std::optional<core::SystemError> Overwrite(const std::string& path,
                                             std::span<const std::uint8_t> bytes) override {
    Point();
    return System().Overwrite(path, bytes);
  }
  std::optional<core::SystemError> Replace(const std::string& from,
                                           const std::string& to) override {
    Point();
    return System().Replace(from, to);
  }
  std::optional<core::SystemError> Remove(const std::string& path) override {
    Point();
    return System().Remove(path);
  }
  std::optional<core::SystemError> FlushDirectory(const std::string& dir) override {
    Point();
    return System().FlushDirectory(dir);
  }
  std::uint32_t UniqueNumber() override { return System().UniqueNumber(); }
  std::chrono::system_clock::time_point Now() override { return System().Now(); }

 private:
  static core::Files& System() { return core::SystemFiles(); }
  void Point() {
    if (++points_ == cut_) ::_exit(1);
  }

  int cut_;
  int points_ = 0;
};

// A save cut off at any step, as by a kill or a power cut, leaves the settings file with its old
// 13 bytes or its new ones, never a mix and never none; a start after it loads one of them, and
// a save an hour later clears what the cut-off one left.
TEST_F(FaultTest, SaveCutOffAtAnyStepLeavesTheOldOrTheNewFile) {
  for (const bool hardLinked : {false, true}) {
    for (int step = 1;; ++step) {
      SCOPED_TRACE(std::string(hardLinked ? "hard-linked, " : "") + "cut off at call " +
                   std::to_string(step));
      core_test::TempDir dir;
      Folder before{{"Quelbin.dat", kStoredBytes}};
      if (hardLinked) before["backup.dat"] = Entry(kStoredBytes).SameFileAs("Quelbin.dat");
      core_test::Fill(dir.Path(), before);
      // The process ends in the middle of the call: a child does the save and exits there.
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        CutOffFiles files(step);
        (void)core::SaveSettings(dir.Path(), kApplied);
        ::_exit(0);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFEXITED(status));
      const Folder after = core_test::Snapshot(dir.Path());
      const Bytes& bytes = after.at("Quelbin.dat").bytes;
      EXPECT_TRUE(bytes == kStoredBytes || bytes == kAppliedBytes)
          << ::testing::PrintToString(after.at("Quelbin.dat"));
      if (hardLinked) {
        EXPECT_EQ(after.at("backup.dat").sameFileAs, "Quelbin.dat");
      }
      {
        core_test::FaultyFiles anHourLater;
        anHourLater.SetClockOffset(1h);
        ASSERT_FALSE(core::SaveSettings(dir.Path(), kStored));
      }
      EXPECT_EQ(core_test::Snapshot(dir.Path()), before);
      if (WEXITSTATUS(status) == 0) break;  // the save ran to its end before the cut
    }
  }
}

}  // namespace
}  // namespace behaviour_test
