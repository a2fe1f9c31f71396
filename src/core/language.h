// The two language columns, the unit words and the language in force.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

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
  std::string_view exitTip;       // ClockFrm ActImg(0)
  std::string_view optionsTip;    // ClockFrm ActImg(1)
  std::string_view dockRightTip;  // ActImg(2) while a press moves the sticker to the right edge
  std::string_view dockLeftTip;   // ActImg(2) while a press moves the sticker to the left edge
  std::string_view aboutTip;      // ClockFrm ActImg(3)
};

// The column of code 0 (English) or 1 (German); nullptr for every other code.
const LanguageColumn* LanguageColumnOf(int code);

// The dock button's column by Settings.Language: 0 English, every other value German.
const LanguageColumn& DockTipColumn(int language);

// The unit words, empty until the first language switch; set only by SetLanguage.
extern std::string DayUnit, HourUnit, MinuteUnit, SecondUnit;
// The language whose words the unit words hold; none before the first switch to 0 or 1.
extern std::optional<int> LanguageInForce;

// Back to the state at process start: Settings zeroed, unit words empty, no language in force.
void ResetProgramState();

}  // namespace core
