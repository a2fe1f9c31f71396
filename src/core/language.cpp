// The English and German columns of the language table, the unit words and the language in
// force. The texts are exact, blanks included; the file is UTF-8, so "ä" and "ü" are too.
#include "core/language.h"

#include "core/settings.h"

namespace core {

std::string DayUnit, HourUnit, MinuteUnit, SecondUnit;
std::optional<int> LanguageInForce;

namespace {

constexpr LanguageColumn kEnglish{
    .dayUnit = "Days",
    .hourUnit = "Hrs",
    .minuteUnit = "Mins",
    .secondUnit = "Secs",
    .emailCaption = "[ Author Email ]",
    .homepageCaption = "[ Author Homepage ]",
    .optCaption = " Program Option",
    .onTopLeft = 240,
    .onTopCaption = " Sticker Always On Top",
    .applyCaption = "Apply Setting",
    .months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
    .exitTip = " Exit Program ",
    .optionsTip = " Program Option",
    .dockRightTip = " Bound Sticker to Right ",
    .dockLeftTip = " Bound Sticker to Left ",
    .aboutTip = " About Program ",
};

constexpr LanguageColumn kGerman{
    .dayUnit = "Tage",
    .hourUnit = "Std",
    .minuteUnit = "Min",
    .secondUnit = "Sek",
    .emailCaption = "[ Email des Autors ]",
    .homepageCaption = "[ Homepage des Autors ]",
    .optCaption = " Optionen",
    .onTopLeft = 600,
    .onTopCaption = " Immer oben ",
    .applyCaption = "Einstellungen übernehmen",
    .months = {"Jan", "Feb", "Mär", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
    .exitTip = " Beenden ",
    .optionsTip = " Optionen ",
    .dockRightTip = " Sticker in rechte Ecke ",
    .dockLeftTip = " Sticker in linke Ecke ",
    .aboutTip = " Info ",
};

}  // namespace

const LanguageColumn* LanguageColumnOf(int code) {
  switch (code) {
    case 0:
      return &kEnglish;
    case 1:
      return &kGerman;
    default:
      return nullptr;
  }
}

const LanguageColumn& DockTipColumn(int language) {
  return language == 0 ? kEnglish : kGerman;
}

void ResetProgramState() {
  Settings = SettingsRecord{};
  DayUnit.clear();
  HourUnit.clear();
  MinuteUnit.clear();
  SecondUnit.clear();
  LanguageInForce.reset();
}

}  // namespace core
