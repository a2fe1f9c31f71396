// The two language columns: every text a user reads that differs between English and German,
// and the few that read the same in both.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/file_error.h"

namespace core {

// One column of the language table: every text that differs between English and German.
struct LanguageColumn {
  std::string_view dayUnit, hourUnit, minuteUnit, secondUnit;
  std::string_view emailCaption;     // AboutFrm Label1(0)
  std::string_view homepageCaption;  // AboutFrm Label1(1)
  std::string_view optCaption;       // OptFrm's title
  int onTopLeft;                     // OnTopChk's left edge, twips
  std::string_view onTopCaption;
  std::string_view applyCaption;  // Command1
  std::array<std::string_view, 12> months;
  // The names a screen reader reads for the day, month and year lists, which have no caption.
  std::string_view dayListName, monthListName, yearListName;
  std::string_view exitTip;       // ClockFrm ActImg(0)
  std::string_view optionsTip;    // ClockFrm ActImg(1)
  std::string_view dockRightTip;  // ActImg(2) while a press moves the sticker to the right edge
  std::string_view dockLeftTip;   // ActImg(2) while a press moves the sticker to the left edge
  std::string_view aboutTip;      // ClockFrm ActImg(3)
  // The message after start-up could not use the settings file; what failed and why follow the
  // prompt. The kept prompt stands for a file that is there but could not be read.
  std::string_view startupProblemPrompt, startupKeptPrompt, startupProblemTitle;
  // The message after the options dialog could not save the settings; the reason follows the
  // prompt.
  std::string_view saveFailurePrompt, saveFailureTitle;
  // What failed, by FileStep, written before the file's name; why, by FileReason (Other has
  // none: the system's own message stands for it).
  std::array<std::string_view, kFileStepCount> fileSteps;
  std::array<std::string_view, kFileReasonCount> fileReasons;
};

// The program's name, in every language: what the desktop lists the sticker by.
inline constexpr std::string_view kProgramName = "Morvane Sticker";

// The options dialog's message for a day that the month and year do not have, in every language.
inline constexpr std::string_view kInvalidDatePrompt = "Invalid Date Detected !";
inline constexpr std::string_view kInvalidDateTitle = "Not a valid date";

// The column of code 0 (English) or 1 (German); nullptr for every other code.
const LanguageColumn* LanguageColumnOf(int code);

// The dock button's column by the stored language code: 0 English, every other value German.
const LanguageColumn& DockTipColumn(int language);

// Whose words are shown: the column of the language in force; English while none is in force
// or when the code names no column.
const LanguageColumn& ColumnInForce(std::optional<int> languageInForce);

// The message after start-up could not use the settings file, in `column`'s words: its prompt
// (the kept one when `kept`), then what failed and why: "... read Quelbin.dat: Permission denied".
std::string StartupProblemText(const LanguageColumn& column, const FileError& error, bool kept);
// The message after a save failed, in `column`'s words: its prompt, then why.
std::string SaveFailureText(const LanguageColumn& column, const FileError& error);

}  // namespace core
