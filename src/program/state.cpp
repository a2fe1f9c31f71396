// The program-wide state and the rules on it.
#include "program/state.h"

namespace program {

// Keeps the settings, unit words and language code the windows share; whether the code is set
// decides if readers get the stored words or English ones.
core::SettingsRecord Settings;
std::string DayUnit, HourUnit, MinuteUnit, SecondUnit;
std::optional<int> LanguageInForce;

const core::LanguageColumn& TextsInForce() {
  return core::ColumnInForce(LanguageInForce);
}

core::UnitWords UnitWordsInForce() {
  if (LanguageInForce) return {DayUnit, HourUnit, MinuteUnit, SecondUnit};
  const core::LanguageColumn& words = TextsInForce();
  return {words.dayUnit, words.hourUnit, words.minuteUnit, words.secondUnit};
}

void ApplyStacking(ui::Window& sticker) {
  switch (Settings.InsertAfter) {
    case core::kHwndTopmost:
      ui::SetStacking(sticker, ui::Stacking::Topmost);
      break;
    case core::kHwndNotopmost:
      ui::SetStacking(sticker, ui::Stacking::NotTopmost);
      break;
    // A default record's 0 lands here, so the window keeps its present stacking.
    default:
      break;
  }
}

void ResetProgramState() {
  Settings = core::SettingsRecord{};
  DayUnit.clear();
  HourUnit.clear();
  MinuteUnit.clear();
  SecondUnit.clear();
  // Must be cleared with the words: a code left set would make UnitWordsInForce return four empty
  // words.
  LanguageInForce.reset();
}

}  // namespace program
