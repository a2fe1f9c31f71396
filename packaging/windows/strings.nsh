; The installer's and uninstaller's own texts in English and German (UTF-8, with the byte order
; mark makensis reads the encoding from). The pages' standard texts come with NSIS.

LangString Description ${LANG_ENGLISH} "Shows the time left until your chosen day"
LangString Description ${LANG_GERMAN} "Zeigt die Zeit bis zu Ihrem gewählten Tag"

LangString WelcomeText ${LANG_ENGLISH} "Setup will install ${PRODUCT} ${VERSION} for you: it needs no administrator and changes nothing for other users of this computer.$\r$\n$\r$\nIf ${PRODUCT} is running, end it first with the cross at the right end of the sticker. Your settings are kept.$\r$\n$\r$\nClick Next to continue."
LangString WelcomeText ${LANG_GERMAN} "Setup installiert ${PRODUCT} ${VERSION} für Sie: Es braucht keinen Administrator und ändert nichts für andere Benutzer dieses Computers.$\r$\n$\r$\nLäuft ${PRODUCT} gerade, beenden Sie es zuerst mit dem Kreuz am rechten Ende des Stickers. Ihre Einstellungen bleiben erhalten.$\r$\n$\r$\nKlicken Sie auf Weiter, um fortzufahren."

LangString OptionsTitle ${LANG_ENGLISH} "Options"
LangString OptionsTitle ${LANG_GERMAN} "Optionen"
LangString OptionsSubtitle ${LANG_ENGLISH} "Choose how ${PRODUCT} starts."
LangString OptionsSubtitle ${LANG_GERMAN} "Wählen Sie, wie ${PRODUCT} startet."
LangString SignInBox ${LANG_ENGLISH} "&Start ${PRODUCT} when I sign in"
LangString SignInBox ${LANG_GERMAN} "${PRODUCT} bei meiner &Anmeldung starten"
LangString OptionsNote ${LANG_ENGLISH} "${PRODUCT} keeps its settings in the file ${SETTINGS} in its program folder; its shortcuts start it there. An install over an earlier one keeps them."
LangString OptionsNote ${LANG_GERMAN} "${PRODUCT} speichert seine Einstellungen in der Datei ${SETTINGS} in seinem Programmordner; seine Verknüpfungen starten es dort. Eine Installation über eine frühere behält sie."

LangString StartNow ${LANG_ENGLISH} "Start ${PRODUCT} now"
LangString StartNow ${LANG_GERMAN} "${PRODUCT} jetzt starten"

LangString Running ${LANG_ENGLISH} "${PRODUCT} is running. End it with the cross at the right end of the sticker, then choose Retry."
LangString Running ${LANG_GERMAN} "${PRODUCT} läuft gerade. Beenden Sie es mit dem Kreuz am rechten Ende des Stickers und wählen Sie dann „Wiederholen“."

LangString BadSignIn ${LANG_ENGLISH} "/SIGNIN= takes 1 (start when you sign in) or 0 (do not)."
LangString BadSignIn ${LANG_GERMAN} "/SIGNIN= nimmt 1 (bei der Anmeldung starten) oder 0 (nicht)."
LangString BadRemoveSettings ${LANG_ENGLISH} "/REMOVESETTINGS= takes 1 (remove the settings too) or 0 (keep them)."
LangString BadRemoveSettings ${LANG_GERMAN} "/REMOVESETTINGS= nimmt 1 (auch die Einstellungen entfernen) oder 0 (behalten)."

LangString UninstallTitle ${LANG_ENGLISH} "Uninstall ${PRODUCT}"
LangString UninstallTitle ${LANG_GERMAN} "${PRODUCT} deinstallieren"
LangString UninstallSubtitle ${LANG_ENGLISH} "Remove ${PRODUCT} from your computer."
LangString UninstallSubtitle ${LANG_GERMAN} "${PRODUCT} von Ihrem Computer entfernen."
LangString UninstallFolder ${LANG_ENGLISH} "${PRODUCT} will be removed from this folder:"
LangString UninstallFolder ${LANG_GERMAN} "${PRODUCT} wird aus diesem Ordner entfernt:"
LangString RemoveSettingsBox ${LANG_ENGLISH} "Also &remove my settings"
LangString RemoveSettingsBox ${LANG_GERMAN} "Auch meine &Einstellungen entfernen"
LangString RemoveSettingsNote ${LANG_ENGLISH} "Your settings are the file ${SETTINGS} in that folder. Unless you tick the box, it stays there for the next install."
LangString RemoveSettingsNote ${LANG_GERMAN} "Ihre Einstellungen sind die Datei ${SETTINGS} in diesem Ordner. Ohne das Häkchen bleibt sie dort für die nächste Installation."

LangString UninstallFinishText ${LANG_ENGLISH} "${PRODUCT} has been removed from your computer.$\r$\n$\r$\nClick Finish to close the uninstaller."
LangString UninstallFinishText ${LANG_GERMAN} "${PRODUCT} wurde von Ihrem Computer entfernt.$\r$\n$\r$\nKlicken Sie auf Fertigstellen, um die Deinstallation zu beenden."
LangString NotRemoved ${LANG_ENGLISH} "${PRODUCT} could not be removed from $INSTDIR."
LangString NotRemoved ${LANG_GERMAN} "${PRODUCT} konnte nicht aus $INSTDIR entfernt werden."
LangString NotRemovedTitle ${LANG_ENGLISH} "${PRODUCT} was not removed"
LangString NotRemovedTitle ${LANG_GERMAN} "${PRODUCT} wurde nicht entfernt"
LangString NotRemovedText ${LANG_ENGLISH} "The program file $INSTDIR\${PROGRAM} is in use by another program, so it could not be removed. Nothing was removed, and ${PRODUCT} stays in the list of apps.$\r$\n$\r$\nClose the program that uses the file, then uninstall ${PRODUCT} again."
LangString NotRemovedText ${LANG_GERMAN} "Die Programmdatei $INSTDIR\${PROGRAM} wird von einem anderen Programm verwendet und konnte deshalb nicht entfernt werden. Es wurde nichts entfernt, und ${PRODUCT} bleibt in der Liste der Apps.$\r$\n$\r$\nSchließen Sie das Programm, das die Datei verwendet, und deinstallieren Sie ${PRODUCT} dann erneut."
LangString OtherFolder ${LANG_ENGLISH} "${PRODUCT} is already installed in $0. Setup installs it there again, or into another folder once it is uninstalled (your settings stay in $0). Nothing was changed."
LangString OtherFolder ${LANG_GERMAN} "${PRODUCT} ist bereits in $0 installiert. Setup installiert es dort erneut oder in einen anderen Ordner, nachdem es deinstalliert wurde (Ihre Einstellungen bleiben in $0). Es wurde nichts geändert."
