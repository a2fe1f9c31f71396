// The language table: every text of both columns exactly, the codes without a column, the dock
// button's choice, and the program-wide state at start.
#include "core/language.h"

#include <gtest/gtest.h>

#include <string>

#include "core/settings.h"

namespace {

using core::LanguageColumn;

struct TextRow {
  const char* element;
  std::string_view LanguageColumn::*field;
  std::string_view english, german;
};

// "ä" and "ü" spelled as their UTF-8 bytes, so the check does not depend on how this file was
// read by the compiler.
const TextRow kTextRows[] = {
    {"DayUnit", &LanguageColumn::dayUnit, "Days", "Tage"},
    {"HourUnit", &LanguageColumn::hourUnit, "Hrs", "Std"},
    {"MinuteUnit", &LanguageColumn::minuteUnit, "Mins", "Min"},
    {"SecondUnit", &LanguageColumn::secondUnit, "Secs", "Sek"},
    {"AboutFrm Label1(0)", &LanguageColumn::emailCaption, "[ Author Email ]",
     "[ Email des Autors ]"},
    {"AboutFrm Label1(1)", &LanguageColumn::homepageCaption, "[ Author Homepage ]",
     "[ Homepage des Autors ]"},
    {"OptFrm caption", &LanguageColumn::optCaption, " Program Option", " Optionen"},
    {"OnTopChk caption", &LanguageColumn::onTopCaption, " Sticker Always On Top", " Immer oben "},
    {"Command1 caption", &LanguageColumn::applyCaption, "Apply Setting",
     "Einstellungen \xC3\xBC"
     "bernehmen"},
    {"ActImg(0) tip", &LanguageColumn::exitTip, " Exit Program ", " Beenden "},
    {"ActImg(1) tip", &LanguageColumn::optionsTip, " Program Option", " Optionen "},
    {"ActImg(2) tip, to the right", &LanguageColumn::dockRightTip, " Bound Sticker to Right ",
     " Sticker in rechte Ecke "},
    {"ActImg(2) tip, to the left", &LanguageColumn::dockLeftTip, " Bound Sticker to Left ",
     " Sticker in linke Ecke "},
    {"ActImg(3) tip", &LanguageColumn::aboutTip, " About Program ", " Info "},
};

TEST(LanguageTable, EveryTextOfBothColumns) {
  const LanguageColumn* english = core::LanguageColumnOf(0);
  const LanguageColumn* german = core::LanguageColumnOf(1);
  ASSERT_NE(english, nullptr);
  ASSERT_NE(german, nullptr);
  for (const auto& row : kTextRows) {
    SCOPED_TRACE(row.element);
    EXPECT_EQ(english->*row.field, row.english);
    EXPECT_EQ(german->*row.field, row.german);
  }
  EXPECT_EQ(english->onTopLeft, 240);
  EXPECT_EQ(german->onTopLeft, 600);
}

TEST(LanguageTable, MonthsInCalendarOrder) {
  const std::array<std::string_view, 12> english{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::array<std::string_view, 12> german{"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                                                "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  EXPECT_EQ(core::LanguageColumnOf(0)->months, english);
  EXPECT_EQ(core::LanguageColumnOf(1)->months, german);
}

TEST(LanguageTable, OnlyCodesZeroAndOneHaveAColumn) {
  for (const int code : {-1, 2, 3, 255, 256, -32768, 32767}) {
    EXPECT_EQ(core::LanguageColumnOf(code), nullptr) << code;
  }
}

TEST(LanguageTable, DockTipIsEnglishOnlyForZero) {
  EXPECT_EQ(core::DockTipColumn(0).dockRightTip, " Bound Sticker to Right ");
  for (const int language : {1, 2, 200, 255}) {
    EXPECT_EQ(core::DockTipColumn(language).dockRightTip, " Sticker in rechte Ecke ") << language;
    EXPECT_EQ(core::DockTipColumn(language).dockLeftTip, " Sticker in linke Ecke ") << language;
  }
}

TEST(ProgramState, ResetRestoresTheStartState) {
  core::Settings = {45650.0, -2, 1};
  core::DayUnit = "Tage";
  core::HourUnit = "Std";
  core::MinuteUnit = "Min";
  core::SecondUnit = "Sek";
  core::LanguageInForce = 1;

  core::ResetProgramState();

  EXPECT_EQ(core::Settings.TargetDate, 0.0);
  EXPECT_EQ(core::Settings.InsertAfter, 0);
  EXPECT_EQ(core::Settings.Language, 0);
  EXPECT_EQ(core::DayUnit, "");
  EXPECT_EQ(core::HourUnit, "");
  EXPECT_EQ(core::MinuteUnit, "");
  EXPECT_EQ(core::SecondUnit, "");
  EXPECT_EQ(core::LanguageInForce, std::nullopt);
}

}  // namespace
