// The language table: every text of both columns exactly, the codes without a column, the dock
// button's choice, and whose words are shown.
#include "core/language.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <optional>
#include <string>
#include <string_view>

namespace {

using core::LanguageColumn;

// The pointer to member names a field without naming a column, so one row checks the same field in
// the English and the German column. The element serves only as the label of a failure.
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
    {"DayTxt name", &LanguageColumn::dayListName, "Day", "Tag"},
    {"MonTxt name", &LanguageColumn::monthListName, "Month", "Monat"},
    {"YearTxt name", &LanguageColumn::yearListName, "Year", "Jahr"},
    {"ActImg(0) tip", &LanguageColumn::exitTip, " Exit Program ", " Beenden "},
    {"ActImg(1) tip", &LanguageColumn::optionsTip, " Program Option", " Optionen "},
    {"ActImg(2) tip, to the right", &LanguageColumn::dockRightTip, " Bound Sticker to Right ",
     " Sticker in rechte Ecke "},
    {"ActImg(2) tip, to the left", &LanguageColumn::dockLeftTip, " Bound Sticker to Left ",
     " Sticker in linke Ecke "},
    {"ActImg(3) tip", &LanguageColumn::aboutTip, " About Program ", " Info "},
    {"start-up problem prompt", &LanguageColumn::startupProblemPrompt,
     "The settings file \"Quelbin.dat\" could not be used, so the program starts with new "
     "settings.\n\nCould not ",
     "Die Einstellungsdatei \"Quelbin.dat\" konnte nicht verwendet werden, daher startet das "
     "Programm mit neuen Einstellungen.\n\nFehlgeschlagen: "},
    {"start-up kept prompt", &LanguageColumn::startupKeptPrompt,
     "The settings file \"Quelbin.dat\" could not be read. It was kept as it is: the program "
     "starts with new settings, and applying them will replace the file.\n\nCould not ",
     "Die Einstellungsdatei \"Quelbin.dat\" konnte nicht gelesen werden. Sie bleibt, wie sie ist: "
     "Das Programm startet mit neuen Einstellungen, und erst deren \xC3\x9C"
     "bernahme ersetzt die Datei.\n\nFehlgeschlagen: "},
    {"start-up problem title", &LanguageColumn::startupProblemTitle, "Settings not read",
     "Einstellungen nicht gelesen"},
    {"save failure prompt", &LanguageColumn::saveFailurePrompt,
     "The settings could not be saved to \"Quelbin.dat\".\n\n",
     "Die Einstellungen konnten nicht in \"Quelbin.dat\" gespeichert werden.\n\n"},
    {"save failure title", &LanguageColumn::saveFailureTitle, "Settings not saved",
     "Einstellungen nicht gespeichert"},
};

// Code 0 is English and code 1 German. Both pointers are asserted first because the loop
// dereferences them. The comparison is exact, including outer spaces: the German " Optionen" is a
// caption, " Optionen " with a space at the end is a tip.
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
  // onTopLeft is a number, which the text pointers of TextRow cannot reach, so it is checked apart
  // from the table.
  EXPECT_EQ(english->onTopLeft, 240);
  EXPECT_EQ(german->onTopLeft, 600);
}

// Index 0 is January, so a month number has to be reduced by one before it is used here. The
// escape in the German March can run straight into the r, which is no hex digit. In kTextRows the
// literals are split before "bernehmen" and "bernahme", because b and e would be read as part of
// the escape.
TEST(LanguageTable, MonthsInCalendarOrder) {
  const std::array<std::string_view, 12> english{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::array<std::string_view, 12> german{"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun",
                                                "Jul", "Aug", "Sep",        "Okt", "Nov", "Dez"};
  EXPECT_EQ(core::LanguageColumnOf(0)->months, english);
  EXPECT_EQ(core::LanguageColumnOf(1)->months, german);
}

// 256 and -32768 have a low byte of zero, so a code cut to eight bits somewhere on the way would
// wrongly find the English column. Callers must expect a null pointer for unknown codes.
TEST(LanguageTable, OnlyCodesZeroAndOneHaveAColumn) {
  for (const int code : {-1, 2, 3, 255, 256, -32768, 32767}) {
    EXPECT_EQ(core::LanguageColumnOf(code), nullptr) << code;
  }
}

// The fallback differs from that of ColumnInForce: here a code without a column, such as 2, gives
// the German tips, while ColumnInForce shows English for unknown codes. The two must not be merged
// into one lookup.
TEST(LanguageTable, DockTipIsEnglishOnlyForZero) {
  EXPECT_EQ(core::DockTipColumn(0).dockRightTip, " Bound Sticker to Right ");
  for (const int language : {1, 2, 200, 255}) {
    EXPECT_EQ(core::DockTipColumn(language).dockRightTip, " Sticker in rechte Ecke ") << language;
    EXPECT_EQ(core::DockTipColumn(language).dockLeftTip, " Sticker in linke Ecke ") << language;
  }
}

// No language in force and a code without a column both lead to English.
TEST(LanguageTable, WordsShownAreTheLanguageInForceElseEnglish) {
  const LanguageColumn* english = core::LanguageColumnOf(0);
  const LanguageColumn* german = core::LanguageColumnOf(1);
  struct InForceCase {
    std::optional<int> languageInForce;
    const LanguageColumn* shown;
  };
  const InForceCase cases[] = {
      {std::nullopt, english}, {0, english}, {1, german}, {7, english}, {-1, english},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.languageInForce ? std::to_string(*c.languageInForce) : "none");
    // The addresses are compared, not the texts: the function must return the table's own column
    // rather than a copy.
    EXPECT_EQ(&core::ColumnInForce(c.languageInForce), c.shown);
  }
}

// The reasons of a failed file operation: words in both columns for every reason but the one
// the system names itself, and what failed in the user's language.
TEST(LanguageTable, FileFailuresInTheLanguageInForce) {
  const LanguageColumn& english = *core::LanguageColumnOf(0);
  const LanguageColumn& german = *core::LanguageColumnOf(1);
  // The bound leaves out the last reason, the one for which the system's message is used. A new
  // reason with words of its own therefore has to stand before it, or this check passes it by.
  for (std::size_t i = 0; i + 1 < core::kFileReasonCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(english.fileReasons[i].empty());
    EXPECT_FALSE(german.fileReasons[i].empty());
    EXPECT_NE(english.fileReasons[i], german.fileReasons[i]);
  }
  // The fourth member holds the system's error and stays empty when the reason has words in the
  // table. The text for a failed save is the prompt and the reason; the step and the file name of
  // the error are not added.
  const core::FileError readOnly{
      core::FileStep::Write, "Quelbin.dat", core::FileReason::ReadOnly, {}};
  EXPECT_EQ(core::SaveFailureText(english, readOnly),
            "The settings could not be saved to \"Quelbin.dat\".\n\nThe file is read-only");
  EXPECT_EQ(core::SaveFailureText(german, readOnly),
            std::string(german.saveFailurePrompt) + "Die Datei ist schreibgesch\xC3\xBCtzt");
  const core::FileError inUse{core::FileStep::Read, "QUELBIN.DAT", core::FileReason::InUse, {}};
  // The flag picks the prompt: true for the file that was kept, false for the general problem.
  // Then follow the step, the file name as spelled in the error, and the reason. The English
  // prompt ends in "Could not ", so the step is a verb; the German one ends in a colon and takes a
  // noun, "Lesen von".
  EXPECT_EQ(core::StartupProblemText(english, inUse, true),
            std::string(english.startupKeptPrompt) +
                "read QUELBIN.DAT: The file is in use by another program");
  EXPECT_EQ(core::StartupProblemText(german, inUse, false),
            std::string(german.startupProblemPrompt) +
                "Lesen von QUELBIN.DAT: Die Datei wird von einem anderen Programm verwendet");
  // An error the table has no words for reads as the system's own message.
  const core::FileError other{core::FileStep::Replace, "Quelbin.dat", core::FileReason::Other,
                              core::ErrnoError(EXDEV)};
  // EXDEV, a rename across file systems, maps to Other, so the system's message follows the German
  // prompt untranslated.
  EXPECT_EQ(core::SaveFailureText(german, other),
            std::string(german.saveFailurePrompt) + core::ReasonOf(core::ErrnoError(EXDEV)));
  EXPECT_EQ(core::ReasonFor(core::ErrnoError(EXDEV)), core::FileReason::Other);
  // The mapping from system codes to reasons decides whether a user gets translated words: EBUSY
  // and EROFS each have a reason of their own.
  EXPECT_EQ(core::ReasonFor(core::ErrnoError(EBUSY)), core::FileReason::InUse);
  EXPECT_EQ(core::ReasonFor(core::ErrnoError(EROFS)), core::FileReason::ReadOnlyDisk);
}

}  // namespace
