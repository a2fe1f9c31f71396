// The English and German columns of the language table. The texts are exact, blanks included; the
// file is UTF-8, so "ä" and "ü" are too.
#include "core/language.h"

namespace core {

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
    .dayListName = "Day",
    .monthListName = "Month",
    .yearListName = "Year",
    .exitTip = " Exit Program ",
    .optionsTip = " Program Option",
    .dockRightTip = " Bound Sticker to Right ",
    .dockLeftTip = " Bound Sticker to Left ",
    .aboutTip = " About Program ",
    .startupProblemPrompt =
        "The settings file \"Quelbin.dat\" could not be used, so the program "
        "starts with new settings.\n\nCould not ",
    .startupProblemTitle = "Settings not read",
    .saveFailurePrompt = "The settings could not be saved to \"Quelbin.dat\".\n\n",
    .saveFailureTitle = "Settings not saved",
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
    .dayListName = "Tag",
    .monthListName = "Monat",
    .yearListName = "Jahr",
    .exitTip = " Beenden ",
    .optionsTip = " Optionen ",
    .dockRightTip = " Sticker in rechte Ecke ",
    .dockLeftTip = " Sticker in linke Ecke ",
    .aboutTip = " Info ",
    .startupProblemPrompt =
        "Die Einstellungsdatei \"Quelbin.dat\" konnte nicht verwendet werden, "
        "daher startet das Programm mit neuen Einstellungen.\n\n"
        "Fehlgeschlagen: ",
    .startupProblemTitle = "Einstellungen nicht gelesen",
    .saveFailurePrompt =
        "Die Einstellungen konnten nicht in \"Quelbin.dat\" gespeichert werden.\n\n",
    .saveFailureTitle = "Einstellungen nicht gespeichert",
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

const LanguageColumn& ColumnInForce(std::optional<int> languageInForce) {
  if (languageInForce) {
    if (const LanguageColumn* column = LanguageColumnOf(*languageInForce)) return *column;
  }
  return kEnglish;
}

}  // namespace core
