// The state the whole program shares: the settings record, the unit words and the language in
// force, and the rules on them that several windows apply.
#pragma once

#include <optional>
#include <string>

#include "core/language.h"
#include "core/remaining_text.h"
#include "core/settings.h"
#include "ui/window.h"

namespace program {

// The one program-wide record: zeroed at start, filled by start-up, assigned by the options
// dialog's apply action.
extern core::SettingsRecord Settings;

// The unit words, empty until the first language switch; set only by SetLanguage.
extern std::string DayUnit, HourUnit, MinuteUnit, SecondUnit;
// The language whose words the unit words hold; none before the first switch to 0 or 1.
extern std::optional<int> LanguageInForce;

// The texts of the language in force; English while none is.
const core::LanguageColumn& TextsInForce();
// The words the remaining-time text is built from: the unit words, or English ones while no
// language is in force (a stored code that names none), rather than bare numbers.
core::UnitWords UnitWordsInForce();

// Applies the stored stacking to the sticker: -1 topmost, -2 not topmost; any other stored number
// changes nothing.
void ApplyStacking(ui::Window& sticker);

// Back to the state at process start: Settings zeroed, unit words empty, no language in force.
void ResetProgramState();

}  // namespace program
