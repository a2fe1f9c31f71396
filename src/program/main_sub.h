// The program-wide procedures: Main and the language switch.
#pragma once

#include <cstdint>

namespace program {

// The program's own start: checks the settings file in the working directory and fills Settings
// (first half), then applies the language, shows the sticker and, on a first start, the options
// dialog modally (second half). Returns when start-up is done; the backend's loop runs on.
void Main();

// Pushes one language column into all three windows and sets the unit words. Codes other than
// 0 and 1 change no text; the options dialog's selected month is kept either way.
void SetLanguage(std::int16_t code);

}  // namespace program
