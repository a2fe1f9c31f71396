// Start-up and the language switch, on the whole program: which windows come into being and in
// what order, what they hold before the sticker is first shown, the first-start dialog, damaged
// settings files, and switching the language while the options dialog is open.
#include "program/main_sub.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "core/language.h"
#include "core/settings.h"
#include "program/state.h"
#include "resources/pictures.h"
#include "support/behaviour_fixture.h"
#include "support/faulty_files.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;
using Strings = std::vector<std::string>;

const Strings kEnglishMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const Strings kGermanMonths = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun",
                               "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};

using StartupTest = ProgramTest;

TEST_F(StartupTest, FirstStartOpensTheDialogModalOnTodayInEnglish) {
  Start(At(2024y / March / 15, 9h, 30min));

  EXPECT_EQ(P().CreationOrder(), (Strings{"OptFrm", "AboutFrm", "ClockFrm"}));
  EXPECT_TRUE(Win("ClockFrm").shown);
  EXPECT_TRUE(Modal("OptFrm"));
  EXPECT_FALSE(Win("AboutFrm").shown);

  // Today, ticked, English, with the English column's texts rather than the design's.
  EXPECT_EQ(Selected("OptFrm", "DayTxt"), "15");
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").listIndex, 2);
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").items, kEnglishMonths);
  EXPECT_EQ(Selected("OptFrm", "YearTxt"), "2024");
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 0).value, 1);
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 1).value, 0);
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").value, 1);
  EXPECT_EQ(Win("OptFrm").caption, " Program Option");
  EXPECT_EQ(Caption("OptFrm", "OnTopChk"), " Sticker Always On Top");
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").left, 240);
  EXPECT_EQ(Caption("OptFrm", "Command1"), "Apply Setting");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 1), " Program Option");

  // The target is today: nothing is left.
  EXPECT_EQ(StickerText(), " 0 Days 0 Hrs 0 Mins 0 Secs");
  // Behind the dialog the sticker takes no input, but its stacking timer runs.
  EXPECT_FALSE(P().Click("ClockFrm", "ActImg", 3));
  P().Advance(10ms);
  ASSERT_EQ(StackingCalls().size(), 1u);
  EXPECT_EQ(StackingCalls()[0].stacking, ui::Stacking::Topmost);
}

TEST_F(StartupTest, ClosingTheFirstStartDialogWritesNothingSoTheNextStartIsFirstAgain) {
  Start(At(2024y / March / 15, 9h));
  ChooseDate(1, 6, 2030);
  ASSERT_TRUE(P().CloseWindow("OptFrm"));

  EXPECT_FALSE(P().Exists("OptFrm"));
  EXPECT_FALSE(SettingsFileExists());
  EXPECT_TRUE(Win("ClockFrm").shown);
  EXPECT_FALSE(P().Ended());
  EXPECT_EQ(program::Settings.TargetDate, core::ToDateValue(2024y / March / 15));

  Start(At(2024y / March / 16, 9h));
  EXPECT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(Selected("OptFrm", "DayTxt"), "16");
}

TEST_F(StartupTest, GermanFileHasEveryGermanTextInPlaceWhenTheStickerIsShown) {
  WriteSettings(Record(2025y / March / 10, -1, 1));
  const std::vector<std::uint8_t> before = SettingsFileBytes();
  Start(At(2025y / March / 7, 14h, 25min, 10s));

  // Main has returned with the sticker shown and no dialog; only timers could change anything
  // from here, and none has fired.
  EXPECT_EQ(P().CreationOrder(), (Strings{"OptFrm", "AboutFrm", "ClockFrm"}));
  EXPECT_TRUE(Win("ClockFrm").shown);
  EXPECT_FALSE(Win("OptFrm").shown);
  EXPECT_FALSE(Win("AboutFrm").shown);
  EXPECT_TRUE(StackingCalls().empty());

  EXPECT_EQ(StickerText(), "2 Tage 9 Std 34 Min 49 Sek ");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 0), " Beenden ");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 1), " Optionen ");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Sticker in rechte Ecke ");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 3), " Info ");

  EXPECT_EQ(Win("OptFrm").caption, " Optionen");
  EXPECT_EQ(Caption("OptFrm", "OnTopChk"), " Immer oben ");
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").left, 600);
  EXPECT_EQ(Caption("OptFrm", "Command1"), "Einstellungen übernehmen");
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").items, kGermanMonths);
  // The nested switch inside the dialog's load found no month; the outer one kept the target's.
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Mär");
  EXPECT_EQ(Selected("OptFrm", "DayTxt"), "10");
  EXPECT_EQ(Selected("OptFrm", "YearTxt"), "2025");
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 1).value, 1);
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 0).value, 0);

  EXPECT_EQ(Caption("AboutFrm", "Label1", 0), "[ Email des Autors ]");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 1), "[ Homepage des Autors ]");

  // Start-up neither rewrites nor deletes a good file.
  EXPECT_EQ(SettingsFileBytes(), before);
}

TEST_F(StartupTest, FileOfTheWrongLengthIsDeletedAndTheStartIsFirst) {
  for (std::size_t length : {0u, 12u, 14u}) {
    SCOPED_TRACE(length);
    WriteBytes(std::vector<std::uint8_t>(length, 0x01));
    Start();
    EXPECT_FALSE(SettingsFileExists());
    EXPECT_TRUE(Modal("OptFrm"));
    Stop();
  }
}

// A settings file that cannot be used is left alone; the user is told why the dialog asks again.
TEST_F(StartupTest, SettingsFileThatCannotBeUsedIsReportedAndTheStartIsFirst) {
  using core_test::Call;
  struct Case {
    core_test::Fault failing;
    std::size_t length;
    const char* opening;  // a file that is kept is said to be
  };
  // The second query takes the length; the first is the existence test.
  for (Case c : {Case{{.call = Call::Read, .error = core_test::AccessDenied()},
                      13,
                      "The settings file \"Quelbin.dat\" could not be read. It was kept"},
                 Case{{.call = Call::Query, .nth = 2, .error = core_test::AccessDenied()},
                      13,
                      "The settings file \"Quelbin.dat\" could not be read. It was kept"},
                 Case{{.call = Call::Remove, .error = core_test::AccessDenied()},
                      14,
                      "The settings file \"Quelbin.dat\" could not be used"}}) {
    SCOPED_TRACE(static_cast<int>(c.failing.call));
    core_test::FaultyFiles faults({c.failing});
    WriteBytes(std::vector<std::uint8_t>(c.length, 0x01));
    Start();

    ASSERT_TRUE(P().MessageBoxOpen());
    const ui::headless::MessageBoxShown box = P().MessageBoxes().back();
    EXPECT_EQ(box.title, "Settings not read");
    EXPECT_EQ(box.prompt.rfind(c.opening, 0), 0u) << box.prompt;
    EXPECT_NE(box.prompt.find(": Permission denied"), std::string::npos) << box.prompt;
    EXPECT_TRUE(Win("ClockFrm").shown);
    ASSERT_TRUE(P().DismissMessageBox());
    EXPECT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(SettingsFileBytes().size(), c.length);
    EXPECT_TRUE(faults.AllStruck());
    Stop();
  }
}

// A 13-byte file may hold anything; none of it may bring the program down, and the options
// dialog offers no selection it cannot honour.
struct GarbageCase {
  const char* name;
  core::SettingsRecord record;
  bool hasDay;   // the day and month lists have a selection
  bool hasYear;  // the year list has a selection
  int languageButton;
  const char* firstText;  // nullptr: not checked
};

void PrintTo(const GarbageCase& c, std::ostream* os) {
  *os << c.name;
}

class GarbageFileTest : public ProgramTest, public ::testing::WithParamInterface<GarbageCase> {};

TEST_P(GarbageFileTest, StartsAndTheDialogRefusesWhatItCannotShow) {
  const GarbageCase& c = GetParam();
  WriteSettings(c.record);
  Start(At(2025y / May / 1, 12h));

  ASSERT_TRUE(Win("ClockFrm").shown);
  if (c.firstText != nullptr) {
    EXPECT_EQ(StickerText(), c.firstText);
  }
  P().Advance(10ms);
  // The stored value is applied as it stands; a number other than -1 and -2 changes nothing.
  const std::optional<ui::Stacking> stacking = StackingOf(c.record.InsertAfter);
  ASSERT_EQ(StackingCalls().size(), stacking ? 1u : 0u);
  if (stacking) {
    EXPECT_EQ(StackingCalls()[0].stacking, *stacking);
  }
  P().Advance(3s);

  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(Ctl("OptFrm", "DayTxt").listIndex >= 0, c.hasDay);
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").listIndex >= 0, c.hasDay);
  EXPECT_EQ(Ctl("OptFrm", "YearTxt").listIndex >= 0, c.hasYear);
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", c.languageButton).value, 1);
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").value, c.record.InsertAfter == -1 ? 1 : 0);

  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  ASSERT_TRUE(P().MessageBoxOpen());
  EXPECT_EQ(P().MessageBoxes().back().prompt, "Invalid Date Detected !");
  ASSERT_TRUE(P().DismissMessageBox());
  EXPECT_TRUE(Modal("OptFrm"));

  // Once the user picks a date, apply stores a sound record.
  ChooseDate(24, 12, 2025);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_FALSE(P().Exists("OptFrm"));
  core::SettingsRecord stored = c.record;
  stored.TargetDate = core::ToDateValue(2025y / December / 24);
  stored.InsertAfter = c.record.InsertAfter == -1 ? -1 : -2;
  stored.Language = static_cast<std::uint8_t>(c.languageButton);
  auto bytes = core::EncodeSettings(stored);
  EXPECT_EQ(SettingsFileBytes(), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Files, GarbageFileTest,
    ::testing::Values(
        GarbageCase{"NaN", {kNaN, -1, 0}, false, false, 0, " 0 Days 0 Hrs 0 Mins 0 Secs"},
        GarbageCase{"Infinity", {kInf, -2, 1}, false, false, 1, " 0 Tage 0 Std 0 Min 0 Sek"},
        GarbageCase{"MinusInfinity", {-kInf, 0x7FFFFFFF, 0}, false, false, 0, nullptr},
        GarbageCase{"Huge",
                    {1e300, std::numeric_limits<std::int32_t>::min(), 200},
                    false,
                    false,
                    0,
                    " 0 Days 0 Hrs 0 Mins 0 Secs"},
        GarbageCase{"Tiny", {-1e300, 12345, 255}, false, false, 0, nullptr},
        GarbageCase{"YearBeforeTheList",
                    {core::ToDateValue(1990y / July / 4), -1, 0},
                    true,
                    false,
                    0,
                    " 0 Days 0 Hrs 0 Mins 0 Secs"},
        GarbageCase{"YearAfterTheList",
                    {core::ToDateValue(2060y / July / 4), -1, 1},
                    true,
                    false,
                    1,
                    nullptr}),
    [](const ::testing::TestParamInfo<GarbageCase>& info) { return info.param.name; });

TEST_F(StartupTest, LanguageCodeOfNoLanguageKeepsTheDesignAndEnglishWords) {
  WriteSettings(Record(2025y / May / 3, -1, 200));
  Start(At(2025y / May / 1, 12h));

  // The switch ignores the code, so it never reaches the about box.
  EXPECT_EQ(P().CreationOrder(), (Strings{"OptFrm", "ClockFrm"}));
  EXPECT_EQ(Win("OptFrm").caption, "Program Option");
  EXPECT_EQ(Caption("OptFrm", "Command1"), "&Apply Setting");
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "May");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 1), " Program Option ");
  EXPECT_FALSE(program::LanguageInForce.has_value());
  // With no language in force the sticker speaks English rather than showing bare numbers.
  EXPECT_EQ(StickerText(), "1 Days 11 Hrs 59 Mins 59 Secs ");

  PressStickerButton(3);
  EXPECT_EQ(Caption("AboutFrm", "Label1", 0), "[ Author Email ]");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 1), "[ Author Homepage ]");
}

// Switching while the dialog is open, then closing it without applying.
TEST_F(StartupTest, SwitchInTheOpenDialogActsAtOnceAndOutlivesTheDialog) {
  WriteSettings(Record(2025y / April / 20, -1, 0));
  const std::vector<std::uint8_t> before = SettingsFileBytes();
  Start(At(2025y / April / 1, 8h));
  P().Advance(10ms);
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  ASSERT_TRUE(P().Choose("OptFrm", "MonTxt", 2));

  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  EXPECT_EQ(Win("OptFrm").caption, " Optionen");
  EXPECT_EQ(Caption("OptFrm", "OnTopChk"), " Immer oben ");
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").left, 600);
  EXPECT_EQ(Caption("OptFrm", "Command1"), "Einstellungen übernehmen");
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").items, kGermanMonths);
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Mär");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 0), " Beenden ");
  EXPECT_EQ(Tooltip("ClockFrm", "ActImg", 2), " Sticker in rechte Ecke ");
  EXPECT_EQ(program::Settings.Language, 0);
  // The sticker's words follow at its next refresh.
  EXPECT_NE(StickerText().find("Days"), std::string::npos);
  P().Advance(950ms);
  EXPECT_NE(StickerText().find("Tage"), std::string::npos);

  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 0));
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Mar");
  EXPECT_EQ(Win("OptFrm").caption, " Program Option");
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));

  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  EXPECT_EQ(SettingsFileBytes(), before);
  EXPECT_EQ(program::Settings.Language, 0);
  EXPECT_EQ(program::LanguageInForce, 1);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
  P().Advance(950ms);
  EXPECT_NE(StickerText().find("Tage"), std::string::npos);

  // The reopened dialog follows the stored language: its English design texts.
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 0).value, 1);
  EXPECT_EQ(Win("OptFrm").caption, "Program Option");
  EXPECT_EQ(Caption("OptFrm", "OnTopChk"), " Sticker Always On Top ");
  EXPECT_EQ(Ctl("OptFrm", "OnTopChk").left, 240);
  EXPECT_EQ(Caption("OptFrm", "Command1"), "&Apply Setting");
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").items, kEnglishMonths);
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Apr");
  ASSERT_TRUE(P().CloseWindow("OptFrm"));

  // The about box takes the language in force.
  PressStickerButton(3);
  EXPECT_EQ(Caption("AboutFrm", "Label1", 0), "[ Email des Autors ]");
  EXPECT_EQ(Caption("AboutFrm", "Label1", 1), "[ Homepage des Autors ]");
}

TEST_F(StartupTest, SwitchWithNoMonthSelectedSelectsNone) {
  WriteSettings({kNaN, -1, 0});
  Start();
  PressStickerButton(1);
  ASSERT_EQ(Ctl("OptFrm", "MonTxt").listIndex, -1);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").items, kGermanMonths);
  EXPECT_EQ(Ctl("OptFrm", "MonTxt").listIndex, -1);
}

// The date lists have no caption: a screen reader reads them by names in the language in force,
// which every switch renames and which a reopened dialog keeps, whatever texts it shows.
struct ListNameCase {
  const char* name;
  std::uint8_t stored;  // the file's language code
  Strings atStart;      // day, month and year list
};

void PrintTo(const ListNameCase& c, std::ostream* os) {
  *os << c.name;
}

class ListNameTest : public ProgramTest, public ::testing::WithParamInterface<ListNameCase> {
 protected:
  Strings ListNames() const {
    return {Ctl("OptFrm", "DayTxt").accessibleName, Ctl("OptFrm", "MonTxt").accessibleName,
            Ctl("OptFrm", "YearTxt").accessibleName};
  }
};

const Strings kEnglishListNames = {"Day", "Month", "Year"};
const Strings kGermanListNames = {"Tag", "Monat", "Jahr"};

TEST_P(ListNameTest, ListsAreNamedInTheLanguageInForce) {
  const ListNameCase& c = GetParam();
  WriteSettings(Record(2025y / April / 20, -1, c.stored));
  Start(At(2025y / April / 1, 8h));
  EXPECT_EQ(ListNames(), c.atStart);  // the dialog exists, hidden, from start-up on

  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(ListNames(), c.atStart);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  EXPECT_EQ(ListNames(), kGermanListNames);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 0));
  EXPECT_EQ(ListNames(), kEnglishListNames);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ASSERT_TRUE(P().CloseWindow("OptFrm"));

  // Created afresh without a switch when English is stored: its design texts, German names.
  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(ListNames(), kGermanListNames);
  EXPECT_EQ(Ctl("OptFrm", "DayTxt").items.size(), 31u);  // a name is no item
}

INSTANTIATE_TEST_SUITE_P(
    Languages, ListNameTest,
    ::testing::Values(ListNameCase{"English", 0, kEnglishListNames},
                      ListNameCase{"German", 1, kGermanListNames},
                      // No language in force: the English words, as the sticker's.
                      ListNameCase{"NoLanguage", 200, kEnglishListNames}),
    [](const ::testing::TestParamInfo<ListNameCase>& info) { return info.param.name; });

}  // namespace
}  // namespace behaviour_test
