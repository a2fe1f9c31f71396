// File faults on the whole program: every step of start-up and of the options dialog's save
// failing as a user's disk fails (no space, an I/O error, access denied, a short write, the file
// vanishing or turning into a folder under the program's hands, the replace step refused). Each
// case checks the same three things: the program runs on, the user is told, and every file of
// the folder holds after the fault what it held before.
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
using core_test::AccessDenied;
using core_test::Call;
using core_test::Fault;
using core_test::Folder;
using core_test::IoError;
using core_test::LibraryText;
using core_test::Meddle;
using core_test::NoSpace;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const core::SettingsRecord& record) {
  const auto bytes = core::EncodeSettings(record);
  return {bytes.begin(), bytes.end()};
}

const core::SettingsRecord kStored = Record(2026y / July / 14, -1, 1);
const Bytes kStoredBytes = BytesOf(kStored);
const Bytes kFolderBytes{'/'};
const std::string kNew(core::kNewSettingsFileName);

std::string Missing() {
  return std::make_error_code(std::errc::no_such_file_or_directory).message();
}
std::string IsAFolder() {
  return std::make_error_code(std::errc::is_a_directory).message();
}

class FaultTest : public ProgramTest {
 protected:
  // The program runs on: its sticker stays up and keeps refreshing.
  void ExpectRunning() {
    P().Advance(950ms);
    EXPECT_FALSE(P().Ended());
    EXPECT_TRUE(Win("ClockFrm").shown);
    EXPECT_TRUE(Ctl("ClockFrm", "DayTimer").timerEnabled);
  }
};

// --- start-up ---------------------------------------------------------------------------------

struct StartupFault {
  const char* name;
  Folder before;
  std::vector<Fault> faults;
  std::string problem;  // what the message names after its prompt; empty for no message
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
  if (c.problem.empty()) {
    EXPECT_FALSE(P().MessageBoxOpen());
  } else {
    ASSERT_TRUE(P().MessageBoxOpen());
    EXPECT_EQ(P().MessageBoxes().back().title, english.startupProblemTitle);
    EXPECT_EQ(P().MessageBoxes().back().prompt,
              std::string(english.startupProblemPrompt) + c.problem);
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
    ::testing::Values(
        StartupFault{"SearchRefusedTheExactNameIsStillFound",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::List, .error = AccessDenied()}},
                     "",
                     false},
        StartupFault{"SearchRefusedOnlyAnotherCaseThere",
                     {{"QUELBIN.DAT", kStoredBytes}},
                     {{.call = Call::List, .error = AccessDenied()}},
                     "search the folder for Quelbin.dat: " + LibraryText(AccessDenied()),
                     true,
                     std::nullopt,
                     true},
        StartupFault{"ExistenceTestIoError",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Query, .nth = 1, .error = IoError()}},
                     "find Quelbin.dat: " + LibraryText(IoError()),
                     true},
        StartupFault{"LengthAccessDenied",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Query, .nth = 2, .error = AccessDenied()}},
                     "take the length of Quelbin.dat: " + LibraryText(AccessDenied()),
                     true},
        StartupFault{"FileVanishesBeforeItsLengthIsTaken",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Query, .nth = 2, .meddle = Meddle::RemoveEntry}},
                     "take the length of Quelbin.dat: " + Missing(),
                     true,
                     Folder{}},
        StartupFault{"FileTurnsIntoAFolderBeforeItsLengthIsTaken",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Query, .nth = 2, .meddle = Meddle::MakeFolder}},
                     "take the length of Quelbin.dat: " + IsAFolder(),
                     true,
                     Folder{{"Quelbin.dat", kFolderBytes}}},
        StartupFault{"WrongLengthCannotBeDeleted",
                     {{"Quelbin.dat", Bytes(12, 0x40)}},
                     {{.call = Call::Remove, .error = AccessDenied()}},
                     "delete Quelbin.dat: " + LibraryText(AccessDenied()),
                     true},
        StartupFault{"SearchAfterTheDeletionFails",
                     {{"Quelbin.dat", Bytes(14, 0x40)}},
                     {{.call = Call::List, .nth = 2, .error = IoError()}},
                     "search the folder for Quelbin.dat: " + LibraryText(IoError()),
                     true,
                     Folder{}},
        StartupFault{"ReadIoError",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Read, .error = IoError()}},
                     "read Quelbin.dat: " + LibraryText(IoError()),
                     true},
        StartupFault{"ReadAccessDenied",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Read, .error = AccessDenied()}},
                     "read Quelbin.dat: " + LibraryText(AccessDenied()),
                     true},
        StartupFault{"FileVanishesBetweenTheCheckAndTheRead",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Read, .meddle = Meddle::RemoveEntry}},
                     "read Quelbin.dat: " + Missing(),
                     true,
                     Folder{}},
        StartupFault{"FileTurnsIntoAFolderBetweenTheCheckAndTheRead",
                     {{"Quelbin.dat", kStoredBytes}},
                     {{.call = Call::Read, .meddle = Meddle::MakeFolder}},
                     "read Quelbin.dat: " + IsAFolder(),
                     true,
                     Folder{{"Quelbin.dat", kFolderBytes}}},
        StartupFault{
            "FileCutShortBetweenTheCheckAndTheRead",
            {{"Quelbin.dat", kStoredBytes}},
            {{.call = Call::Read, .meddle = Meddle::CutShort}},
            "read Quelbin.dat: the file holds fewer than 13 bytes",
            true,
            Folder{{"Quelbin.dat", Bytes(kStoredBytes.begin(), kStoredBytes.begin() + 5)}}},
        StartupFault{
            "NewFileOfAnInterruptedSaveIsNoSettingsFile", {{kNew, kStoredBytes}}, {}, "", true},
        StartupFault{"InterruptedSaveBesideAGoodFile",
                     {{"Quelbin.dat", kStoredBytes}, {kNew, Bytes(5, 0x11)}},
                     {},
                     "",
                     false}),
    [](const ::testing::TestParamInfo<StartupFault>& info) { return info.param.name; });

// --- the options dialog's save ------------------------------------------------------------------

struct SaveFault {
  const char* name;
  bool fileBefore;  // a settings file is there before; otherwise a first start
  std::vector<Fault> faults;
  std::string reason;  // the reason the failure message gives; empty when the save succeeds
  std::optional<Folder> after{};  // when the meddling changed the folder or a new file stayed
};

void PrintTo(const SaveFault& c, std::ostream* os) {
  *os << c.name;
}

class SaveFaultTest : public FaultTest, public ::testing::WithParamInterface<SaveFault> {};

const core::SettingsRecord kApplied = Record(2027y / February / 28, -2, 1);

TEST_P(SaveFaultTest, RunsOnTellsTheUserAndLeavesNoChangedFile) {
  const SaveFault& c = GetParam();
  if (c.fileBefore) core_test::Fill(Dir(), {{"Quelbin.dat", kStoredBytes}});
  Start(At(2025y / March / 3, 10h));
  if (c.fileBefore) PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ChooseDate(28, 2, 2027);
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  const Folder before = core_test::Snapshot(Dir());

  core_test::FaultyFiles faults(c.faults);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_TRUE(faults.AllStruck());

  if (c.reason.empty()) {
    EXPECT_FALSE(P().MessageBoxOpen());
    EXPECT_FALSE(P().Exists("OptFrm"));
    EXPECT_EQ(core_test::Snapshot(Dir()),
              c.after.value_or(Folder{{"Quelbin.dat", BytesOf(kApplied)}}));
  } else {
    // Told in the language chosen in the dialog, the dialog still open for another try.
    const core::LanguageColumn& german = *core::LanguageColumnOf(1);
    ASSERT_TRUE(P().MessageBoxOpen());
    EXPECT_EQ(P().MessageBoxes().back().title, german.saveFailureTitle);
    EXPECT_EQ(P().MessageBoxes().back().prompt, std::string(german.saveFailurePrompt) + c.reason);
    ASSERT_TRUE(P().DismissMessageBox());
    EXPECT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(core_test::Snapshot(Dir()), c.after.value_or(before));
  }
  ExpectRunning();
}

// The save searches the folder, queries the file (and, when there is none, the name), removes a
// new file left by an interrupted save, creates and flushes the new file, puts it in place,
// removes it on failure, and flushes the folder.
INSTANTIATE_TEST_SUITE_P(
    Steps, SaveFaultTest,
    ::testing::Values(SaveFault{"NoSpaceForTheNewFile",
                                true,
                                {{.call = Call::CreateNew, .error = NoSpace()}},
                                LibraryText(NoSpace())},
                      SaveFault{"DiskFullAfterFiveBytes",
                                true,
                                {{.call = Call::CreateNew, .error = NoSpace(), .bytesWritten = 5}},
                                LibraryText(NoSpace())},
                      SaveFault{"IoErrorWhileFlushingTheNewFile",
                                true,
                                {{.call = Call::CreateNew, .error = IoError(), .bytesWritten = 13}},
                                LibraryText(IoError())},
                      SaveFault{"NewFileAccessDenied",
                                true,
                                {{.call = Call::CreateNew, .error = AccessDenied()}},
                                LibraryText(AccessDenied())},
                      SaveFault{"ReplaceAccessDenied",
                                true,
                                {{.call = Call::Replace, .error = AccessDenied()}},
                                LibraryText(AccessDenied())},
                      SaveFault{"ReplaceIoError",
                                true,
                                {{.call = Call::Replace, .error = IoError()}},
                                LibraryText(IoError())},
                      SaveFault{"ReplaceFailsAndTheNewFileCannotBeRemoved",
                                true,
                                {{.call = Call::Replace, .error = IoError()},
                                 {.call = Call::Remove, .nth = 2, .error = AccessDenied()}},
                                LibraryText(IoError()),
                                Folder{{"Quelbin.dat", kStoredBytes}, {kNew, BytesOf(kApplied)}}},
                      SaveFault{"SearchRefusedTheExactNameIsStillFound",
                                true,
                                {{.call = Call::List, .error = AccessDenied()}},
                                ""},
                      SaveFault{"FileCannotBeExamined",
                                true,
                                {{.call = Call::Query, .nth = 1, .error = IoError()}},
                                LibraryText(IoError())},
                      SaveFault{"FileTurnsIntoAFolderBeforeTheSave",
                                true,
                                {{.call = Call::Query, .nth = 1, .meddle = Meddle::MakeFolder}},
                                IsAFolder(),
                                Folder{{"Quelbin.dat", kFolderBytes}}},
                      SaveFault{"LeftoverNewFileCannotBeRemoved",
                                true,
                                {{.call = Call::Remove, .nth = 1, .error = AccessDenied()}},
                                ""},
                      SaveFault{"FolderFlushFailsTheFileIsInPlace",
                                true,
                                {{.call = Call::FlushDirectory, .error = IoError()}},
                                ""},
                      SaveFault{"FirstStartNoSpace",
                                false,
                                {{.call = Call::CreateNew, .error = NoSpace(), .bytesWritten = 5}},
                                LibraryText(NoSpace())},
                      SaveFault{"FirstStartNameCannotBeExamined",
                                false,
                                {{.call = Call::Query, .nth = 1, .error = AccessDenied()}},
                                LibraryText(AccessDenied())},
                      SaveFault{"FirstStartReplaceAccessDenied",
                                false,
                                {{.call = Call::Replace, .error = AccessDenied()}},
                                LibraryText(AccessDenied())}),
    [](const ::testing::TestParamInfo<SaveFault>& info) { return info.param.name; });

// A save that failed and left its new file behind: the next start loads the old file, and the
// next save that succeeds takes the leftover away.
TEST_F(FaultTest, NewFileLeftByAFailedSaveIsClearedByTheNextSave) {
  core_test::Fill(Dir(), {{"Quelbin.dat", kStoredBytes}});
  Start(At(2025y / March / 3, 10h));
  PressStickerButton(1);
  ChooseDate(28, 2, 2027);
  {
    core_test::FaultyFiles faults({{.call = Call::Replace, .error = IoError()},
                                   {.call = Call::Remove, .nth = 2, .error = AccessDenied()}});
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
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_FALSE(P().Exists("OptFrm"));
  EXPECT_EQ(core_test::Snapshot(Dir()),
            (Folder{{"Quelbin.dat", BytesOf(Record(2027y / March / 1, -1, 1))}}));
}

}  // namespace
}  // namespace behaviour_test
