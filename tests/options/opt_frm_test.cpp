// The options dialog on the whole program: its load step, the apply action by button and by
// Enter, the refusal of impossible dates, and a settings file that cannot be written.
#include "options/opt_frm.h"

#include <filesystem>

#include "core/language.h"
#include "core/settings.h"
#include "program/state.h"
#include "support/behaviour_fixture.h"

namespace behaviour_test {
namespace {

using namespace std::chrono;

// Copies the encoded record into a vector so that it compares directly with what
// SettingsFileBytes() returns.
std::vector<std::uint8_t> Bytes(const core::SettingsRecord& record) {
  auto bytes = core::EncodeSettings(record);
  return {bytes.begin(), bytes.end()};
}

using OptionsTest = ProgramTest;

// Only -1 counts as on top: -2, 0 and 7 all leave the box clear, so the load step must compare
// with -1 and not merely test for a non-zero or negative value.
TEST_F(OptionsTest, LoadShowsTheStoredSettings) {
  struct Case {
    std::int32_t insertAfter;
    int ticked;
  };
  // Each case is a complete run of the program, so Stop() has to end one before the next file is
  // written and started.
  for (Case c : {Case{-1, 1}, Case{-2, 0}, Case{0, 0}, Case{7, 0}}) {
    SCOPED_TRACE(c.insertAfter);
    WriteSettings(Record(2031y / August / 9, c.insertAfter, 0));
    Start();
    PressStickerButton(1);
    ASSERT_TRUE(Modal("OptFrm"));
    EXPECT_EQ(Ctl("OptFrm", "OnTopChk").value, c.ticked);
    // The list items have two digits, so day 9 must be matched as "09"; selecting by the text "9"
    // would find nothing.
    EXPECT_EQ(Selected("OptFrm", "DayTxt"), "09");
    EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Aug");
    EXPECT_EQ(Selected("OptFrm", "YearTxt"), "2031");
    const std::vector<std::string> years = Ctl("OptFrm", "YearTxt").items;
    // 2000 to 2050 inclusive makes 51 items, and a year's index is the year minus 2000, as index 9
    // for 2009 shows.
    ASSERT_EQ(years.size(), 51u);
    EXPECT_EQ(years.front(), "2000");
    EXPECT_EQ(years[9], "2009");
    EXPECT_EQ(years.back(), "2050");
    EXPECT_EQ(Ctl("OptFrm", "DayTxt").items.size(), 31u);
    Stop();
  }
}

// On a 15360 by 11520 screen the centred position is left (15360 - 2400) / 2 = 6480 and top (11520
// - 1620) / 2 = 4950. The tolerance of 15 leaves room for rounding to whole pixels.
TEST_F(OptionsTest, DialogIsCentredWithTheDesignsClientArea) {
  WriteSettings(Record(2031y / August / 9, -1, 0));
  Start();
  PressStickerButton(1);
  ui::headless::WindowView dialog = Win("OptFrm");
  EXPECT_EQ(dialog.width, 2400);
  EXPECT_EQ(dialog.height, 1620);
  EXPECT_NEAR(dialog.left, (15360 - 2400) / 2, 15);
  EXPECT_NEAR(dialog.top, (11520 - 1620) / 2, 15);
}

// The two files of the format's description, applied by the button and by Enter.
TEST_F(OptionsTest, ApplyStoresTheRecordAppliesTheStackingAndCloses) {
  Start(At(2009y / June / 1, 10h));  // first start: ticked, English
  // Lets the start-up's own stacking call happen first. It becomes entry 0 of StackingCalls(),
  // which is why the apply below is looked up at index 1.
  P().Advance(10ms);
  ChooseDate(1, 1, 2010);
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  ASSERT_TRUE(P().Click("OptFrm", "Command1"));
  EXPECT_FALSE(P().Exists("OptFrm"));
  // The bytes are written out instead of built with Bytes(), because a mistake in EncodeSettings
  // would then appear on both sides and go unnoticed.
  EXPECT_EQ(SettingsFileBytes(),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x60, 0x9E, 0xE3, 0x40, 0xFF, 0xFF,
                                       0xFF, 0xFF, 0x01}));
  ASSERT_EQ(StackingCalls().size(), 2u);
  EXPECT_EQ(StackingCalls()[1].window, Win("ClockFrm").handle);
  EXPECT_EQ(StackingCalls()[1].stacking, ui::Stacking::Topmost);
  EXPECT_EQ(program::Settings.Language, 1);

  PressStickerButton(1);
  ASSERT_TRUE(Modal("OptFrm"));
  // Reopened with what was applied, German included.
  EXPECT_EQ(Ctl("OptFrm", "LangOpt", 1).value, 1);
  // The window caption begins with a space, which belongs to the expected text.
  EXPECT_EQ(Win("OptFrm").caption, " Optionen");
  EXPECT_EQ(Selected("OptFrm", "DayTxt"), "01");
  EXPECT_EQ(Selected("OptFrm", "MonTxt"), "Jan");
  EXPECT_EQ(Selected("OptFrm", "YearTxt"), "2010");
  ChooseDate(24, 12, 2024);
  // The second round reverses both choices of the first, box and language, so a field that apply
  // failed to store would keep its old value and show up in the bytes.
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 0));
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_FALSE(P().Exists("OptFrm"));
  EXPECT_EQ(SettingsFileBytes(),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x00, 0x40, 0x4A, 0xE6, 0x40, 0xFE, 0xFF,
                                       0xFF, 0xFF, 0x00}));
  // One call from start-up and one from each apply; clearing the box must actively take the
  // sticker out of the topmost windows.
  ASSERT_EQ(StackingCalls().size(), 3u);
  EXPECT_EQ(StackingCalls()[2].stacking, ui::Stacking::NotTopmost);
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
}

// Apply changes the target but does not redraw the sticker; the text changes when the 950 ms
// refresh comes. From 12:00:00.95 on 1 December to the start of 4 December there remain 2 days
// 11:59:59.05, shown as 59 seconds with the fraction dropped.
TEST_F(OptionsTest, StickerShowsTheAppliedTargetAtItsNextRefresh) {
  Start(At(2024y / December / 1, 12h));
  EXPECT_EQ(StickerText(), " 0 Days 0 Hrs 0 Mins 0 Secs");
  ChooseDate(4, 12, 2024);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  EXPECT_EQ(StickerText(), " 0 Days 0 Hrs 0 Mins 0 Secs");
  P().Advance(950ms);
  EXPECT_EQ(StickerText(), "2 Days 11 Hrs 59 Mins 59 Secs ");
}

// Each case pairs a modifier state with a different focused control, so Enter has to be handled
// for the dialog as a whole and not by one control or only without modifiers.
TEST_F(OptionsTest, EnterAppliesWhateverTheShiftStateAndWhicheverControlHasTheFocus) {
  struct Case {
    int shift;
    const char* focus;
  };
  for (Case c : {Case{0, "DayTxt"}, Case{ui::kShiftMask, "YearTxt"},
                 Case{ui::kCtrlMask, "OnTopChk"}, Case{ui::kShiftMask | ui::kCtrlMask, "MonTxt"}}) {
    SCOPED_TRACE(c.shift);
    Start(At(2024y / December / 1, 12h));
    ChooseDate(2, 3, 2026);
    ASSERT_TRUE(P().Focus("OptFrm", c.focus));
    ASSERT_TRUE(P().PressKey(ui::Key::Return, c.shift));
    EXPECT_FALSE(P().Exists("OptFrm"));
    // The box and the language are left untouched, so the record carries the first-start values -1
    // and 0 beside the new date.
    EXPECT_EQ(SettingsFileBytes(), Bytes(Record(2026y / March / 2, -1, 0)));
    Stop();
    // Without this the next round would find a stored file and start without opening the dialog,
    // and ChooseDate would have no lists to work on.
    std::filesystem::remove(Dir() / core::kSettingsFileName);
  }
}

// A first start opens the dialog by itself, and no settings file exists until an apply succeeds,
// so its absence shows that none of these keys applied anything.
TEST_F(OptionsTest, OtherKeysLeaveTheDialogAlone) {
  Start();
  for (ui::Key key : {ui::Key::Escape, ui::Key::Other, ui::Key::Tab}) {
    ASSERT_TRUE(P().PressKey(key));
    EXPECT_TRUE(Modal("OptFrm"));
  }
  EXPECT_FALSE(SettingsFileExists());
}

// Another program's window covers the first-start dialog; a click on the sticker brings the
// dialog back to the front instead of pressing a button, and a message box over the dialog keeps
// the input.
TEST_F(OptionsTest, ClickOnTheStickerBringsTheOpenDialogToTheFront) {
  Start();
  ASSERT_TRUE(Modal("OptFrm"));
  P().ActivateOtherProgram();
  EXPECT_FALSE(P().Click("ClockFrm", "ActImg", 1));
  EXPECT_EQ(P().ActiveWindow(), "OptFrm");
  EXPECT_TRUE(Ctl("ClockFrm", "ActImg", 1).visible);
  // The button's timer stays off, so the refused click has not begun a press that would be carried
  // out later.
  EXPECT_FALSE(Ctl("ClockFrm", "Action").timerEnabled);

  // 31 April does not exist, which is the quickest way to get a message box on top of the dialog.
  ChooseDate(31, 4, 2030);
  ASSERT_TRUE(P().PressKey(ui::Key::Return));
  ASSERT_TRUE(P().MessageBoxOpen());
  P().ActivateOtherProgram();
  EXPECT_FALSE(P().Click("ClockFrm", "MorvaneTxt"));
  EXPECT_EQ(P().ActiveWindow(), std::nullopt);
  EXPECT_TRUE(P().MessageBoxOpen());
}

struct DateCase {
  int day, month, year;
  bool valid;
};

std::string NameOf(const DateCase& c) {
  return std::to_string(c.day) + "_" + std::to_string(c.month) + "_" + std::to_string(c.year) +
         (c.valid ? "_Valid" : "_Impossible");
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DateCase. A failing case is then printed as, for example, 31_4_2024_Impossible.
void PrintTo(const DateCase& c, std::ostream* os) {
  *os << NameOf(c);
}

class DateCheckTest : public ProgramTest, public ::testing::WithParamInterface<DateCase> {};

// The box is cleared and the focus put on the year list first, so that a refusal coming too late
// would show as a changed InsertAfter or an extra stacking call, and the focus on the day list is
// seen to have moved.
TEST_P(DateCheckTest, ImpossibleDatesAreRefusedAndChangeNothing) {
  const DateCase& c = GetParam();
  Start(At(2024y / December / 1, 12h));
  P().Advance(10ms);
  const std::size_t stackingBefore = StackingCalls().size();
  // A copy taken before the dialog is touched, to compare field by field after the refusal.
  const core::SettingsRecord before = program::Settings;
  ChooseDate(c.day, c.month, c.year);
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  ASSERT_TRUE(P().Focus("OptFrm", "YearTxt"));
  ASSERT_TRUE(P().Click("OptFrm", "Command1"));

  if (c.valid) {
    EXPECT_FALSE(P().MessageBoxOpen());
    EXPECT_FALSE(P().Exists("OptFrm"));
    EXPECT_EQ(SettingsFileBytes(),
              Bytes(Record(year{c.year} / c.month / c.day, core::kHwndNotopmost, 0)));
    return;
  }
  ASSERT_TRUE(P().MessageBoxOpen());
  ASSERT_EQ(P().MessageBoxes().size(), 1u);
  EXPECT_EQ(P().MessageBoxes()[0].prompt, "Invalid Date Detected !");
  EXPECT_EQ(P().MessageBoxes()[0].title, "Not a valid date");
  ASSERT_TRUE(P().DismissMessageBox());
  EXPECT_TRUE(Ctl("OptFrm", "DayTxt").focused);
  EXPECT_TRUE(Modal("OptFrm"));
  EXPECT_FALSE(SettingsFileExists());
  EXPECT_EQ(StackingCalls().size(), stackingBefore);
  EXPECT_EQ(program::Settings.InsertAfter, before.InsertAfter);
  EXPECT_EQ(program::Settings.TargetDate, before.TargetDate);
  EXPECT_EQ(program::Settings.Language, before.Language);
  // The lists keep what the user chose, ready to be corrected.
  EXPECT_EQ(Ctl("OptFrm", "DayTxt").listIndex, c.day - 1);
}

// Covers the four 30-day months, 30 February in a leap year, and 29 February on both sides of the
// rule: 2000 is a leap year because 400 divides it, while 2050 is not divisible by 4. 2000 and
// 2050 are also the ends of the year list.
INSTANTIATE_TEST_SUITE_P(
    Dates, DateCheckTest,
    ::testing::Values(DateCase{31, 4, 2024, false}, DateCase{31, 6, 2023, false},
                      DateCase{31, 9, 2030, false}, DateCase{31, 11, 2049, false},
                      DateCase{30, 2, 2024, false}, DateCase{29, 2, 2001, false},
                      DateCase{29, 2, 2050, false}, DateCase{29, 2, 2000, true},
                      DateCase{29, 2, 2048, true}, DateCase{28, 2, 2001, true},
                      DateCase{30, 4, 2024, true}, DateCase{31, 12, 2050, true}));

// The settings file's name is taken by a directory, so saving fails for everyone, root included.
class SaveFailureTest : public ProgramTest, public ::testing::WithParamInterface<int> {};

TEST_P(SaveFailureTest, FailedSaveSaysWhyInTheLanguageInForceAndKeepsTheDialogOpen) {
  const int language = GetParam();
  std::filesystem::create_directory(Dir() / core::kSettingsFileName);
  Start(At(2024y / December / 1, 12h));  // the directory counts as no file: a first start
  ASSERT_TRUE(Modal("OptFrm"));
  P().Advance(10ms);
  if (language == 1) {
    // Choosing the option switches the language at once, before any save, so the failure message
    // must already be in German.
    ASSERT_TRUE(P().ChooseOption("OptFrm", "LangOpt", 1));
  }
  ChooseDate(24, 12, 2025);
  ASSERT_TRUE(P().SetCheck("OptFrm", "OnTopChk", 0));
  ASSERT_TRUE(P().PressKey(ui::Key::Return));

  ASSERT_TRUE(P().MessageBoxOpen());
  const ui::headless::MessageBoxShown box = P().MessageBoxes().back();
  const core::LanguageColumn& text = *core::LanguageColumnOf(language);
  EXPECT_EQ(box.title, text.saveFailureTitle);
  // The prompt has to be longer than the fixed text because the details follow it. Their wording
  // is not compared, only that they name the file in quotes.
  ASSERT_GT(box.prompt.size(), text.saveFailurePrompt.size());
  EXPECT_EQ(box.prompt.substr(0, text.saveFailurePrompt.size()), text.saveFailurePrompt);
  EXPECT_NE(box.prompt.find("\"Quelbin.dat\""), std::string::npos);
  ASSERT_TRUE(P().DismissMessageBox());

  // The fields and the stacking changed before the save; the user may retry or close.
  EXPECT_TRUE(Modal("OptFrm"));
  EXPECT_EQ(program::Settings.TargetDate, core::ToDateValue(2025y / December / 24));
  EXPECT_EQ(program::Settings.InsertAfter, -2);
  EXPECT_EQ(program::Settings.Language, language);
  EXPECT_EQ(StackingCalls().back().stacking, ui::Stacking::NotTopmost);
  EXPECT_TRUE(std::filesystem::is_directory(Dir() / core::kSettingsFileName));

  // A retry meets the same directory and fails again, which gives the second message box; closing
  // the dialog afterwards must leave the program running.
  ASSERT_TRUE(P().Click("OptFrm", "Command1"));
  EXPECT_EQ(P().MessageBoxes().size(), 2u);
  ASSERT_TRUE(P().DismissMessageBox());
  ASSERT_TRUE(P().CloseWindow("OptFrm"));
  EXPECT_TRUE(Win("ClockFrm").shown);
  EXPECT_FALSE(P().Ended());
  P().Advance(950ms);
  // The unsaved language still applies to the running sticker.
  EXPECT_NE(StickerText().find(language == 1 ? "Tage" : "Days"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Languages, SaveFailureTest, ::testing::Values(0, 1));

}  // namespace
}  // namespace behaviour_test
