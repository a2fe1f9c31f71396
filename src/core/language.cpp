// The English and German columns of the language table. The texts are exact, blanks included; the
// file is UTF-8, so "ä" and "ü" are too.
#include "core/language.h"

#include "core/files.h"

namespace core {

namespace {

// Holds the words of both languages as constant tables, picks one by language code and builds the
// two settings-file failure messages from the picked column. The three selectors differ in what an
// unknown code yields: a null pointer, German or English. The message builders leave that choice
// to their caller and index the step and reason texts by the enum values in the FileError, so the
// order of those texts must match the enums. The columns last for the whole run, so the pointers
// and references handed out stay valid.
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
    .startupKeptPrompt =
        "The settings file \"Quelbin.dat\" could not be read. It was kept as it is: the program "
        "starts with new settings, and applying them will replace the file.\n\nCould not ",
    .startupProblemTitle = "Settings not read",
    .saveFailurePrompt = "The settings could not be saved to \"Quelbin.dat\".\n\n",
    .saveFailureTitle = "Settings not saved",
    // In the order of FileStep.
    .fileSteps = {"search the folder for ", "find ", "take the length of ", "delete ", "read ",
                  "create ", "write ", "replace "},
    // In the order of FileReason.
    .fileReasons = {"No such file or folder", "Permission denied", "The file is read-only",
                    "The file is in use by another program", "A file of that name exists",
                    "The disk is full", "Input/output error on the disk", "A folder has that name",
                    "Part of the path is no folder", "The disk is read-only",
                    "Too many symbolic links", "The name is too long", "Not enough memory",
                    "The file holds fewer than 13 bytes", "The file written is not 13 bytes long",
                    "A hidden or system file has that name", "A device or pipe has that name", ""},
};

// Each array entry must stand at the same position as its counterpart in kEnglish, since one index
// serves both columns. A list that is too long does not compile, but one that is too short does
// and leaves the rest empty, so a new step or reason needs a text in both columns.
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
    .startupKeptPrompt =
        "Die Einstellungsdatei \"Quelbin.dat\" konnte nicht gelesen werden. Sie bleibt, wie sie "
        "ist: Das Programm startet mit neuen Einstellungen, und erst deren Übernahme ersetzt die "
        "Datei.\n\nFehlgeschlagen: ",
    .startupProblemTitle = "Einstellungen nicht gelesen",
    .saveFailurePrompt =
        "Die Einstellungen konnten nicht in \"Quelbin.dat\" gespeichert werden.\n\n",
    .saveFailureTitle = "Einstellungen nicht gespeichert",
    .fileSteps = {"Durchsuchen des Ordners nach ", "Finden von ", "Ermitteln der Länge von ",
                  "Löschen von ", "Lesen von ", "Anlegen von ", "Schreiben von ", "Ersetzen von "},
    .fileReasons = {"Datei oder Ordner nicht vorhanden", "Zugriff verweigert",
                    "Die Datei ist schreibgeschützt",
                    "Die Datei wird von einem anderen Programm verwendet",
                    "Eine Datei dieses Namens gibt es schon", "Der Datenträger ist voll",
                    "Ein-/Ausgabefehler des Datenträgers", "Ein Ordner hat diesen Namen",
                    "Ein Teil des Pfades ist kein Ordner", "Der Datenträger ist schreibgeschützt",
                    "Zu viele symbolische Verknüpfungen", "Der Name ist zu lang",
                    "Nicht genug Arbeitsspeicher", "Die Datei enthält weniger als 13 Bytes",
                    "Die geschriebene Datei ist nicht 13 Bytes lang",
                    "Eine versteckte oder Systemdatei hat diesen Namen",
                    "Ein Gerät oder eine Pipe hat diesen Namen", ""},
};

}  // namespace

// The strict lookup: the null pointer lets a caller tell an unknown code from English, so the
// result must be tested before use, as ColumnInForce does.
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

// Not interchangeable with ColumnInForce: a code of 2 gives German here and English there.
const LanguageColumn& DockTipColumn(int language) {
  return language == 0 ? kEnglish : kGerman;
}

const LanguageColumn& ColumnInForce(std::optional<int> languageInForce) {
  // Tests whether a code is present, not its value, so code 0 goes through the lookup too. Code 1
  // returns German from here; code 7 finds no column and falls through to the English return
  // below.
  if (languageInForce) {
    if (const LanguageColumn* column = LanguageColumnOf(*languageInForce)) return *column;
  }
  return kEnglish;
}

namespace {

// The reason in the column's words; Other has none, and reads as the system's own message.
void AppendReason(std::string& text, const LanguageColumn& column, const FileError& error) {
  // Other is tested before the table is used because its wording depends on the system error.
  // Failures found by the program itself, such as a file that is too short, carry an empty system
  // error and need the table's text.
  if (error.reason == FileReason::Other) {
    text += ReasonOf(error.system);
  } else {
    text += column.fileReasons[static_cast<std::size_t>(error.reason)];
  }
}

}  // namespace

// With the English column, a failed read of Quelbin.dat for lack of permission ends in "Could not
// read Quelbin.dat: Permission denied", whichever prompt `kept` selects.
std::string StartupProblemText(const LanguageColumn& column, const FileError& error, bool kept) {
  std::string text(kept ? column.startupKeptPrompt : column.startupProblemPrompt);
  // No separator is added here: the prompt and the step text each end in their own blank, which an
  // edit of the tables must keep.
  text += column.fileSteps[static_cast<std::size_t>(error.step)];
  text += error.file;
  text += ": ";
  AppendReason(text, column, error);
  return text;
}

// Leaves out the step and the file of `error`: the prompt names the file already, and its closing
// line breaks set the reason apart.
std::string SaveFailureText(const LanguageColumn& column, const FileError& error) {
  std::string text(column.saveFailurePrompt);
  AppendReason(text, column, error);
  return text;
}

}  // namespace core
