; The per-user installer of the Windows program and its uninstaller. No administrator: the program
; goes into the user's own program folder, the uninstaller is registered under the user's
; Uninstall key, and nothing is written outside the user's profile. The program's folder is the
; working folder of every shortcut, so the settings file (Quelbin.dat) is written there; it
; survives an install over an earlier one and an uninstall, unless the user asks for it to go.
; Nothing is downloaded and nothing but the program itself is run.
;
; Command line, besides NSIS's own /S (silent) and /D=FOLDER (last):
;   setup         /SIGNIN=1 or /SIGNIN=0: the shortcut in the Startup folder on or off. Without
;                 it the box starts as an earlier install left it: cleared on a first install.
;   Uninstall.exe /REMOVESETTINGS=1: also delete the settings file.
; A run that finds the program running asks the user to end it and retries; silently, or when
; the user cancels, it ends with exit code 2 before it has changed anything.
;
; NSIS.template.in defines INST_DIR, OUT_FILE, PRODUCT, VERSION, VERSION_QUAD, PUBLISHER,
; HOMEPAGE, ICON, PROGRAM and STRINGS, and the macros InstallProgramFiles and DeleteProgramFiles.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"

; The class of the program's windows (src/ui/win32/window.cpp): one exists while it runs.
!define WINDOW_CLASS "MorvaneSticker.Window"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneSticker"
!define UNINSTALLER "Uninstall.exe"
!define SETTINGS "Quelbin.dat"
!define SHORTCUT "${PRODUCT}.lnk"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; An earlier install's folder is used again.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

Var SignIn             ; 1: a shortcut in the Startup folder
Var SignInBox
Var RemoveSettings     ; 1: the uninstaller deletes the settings file too
Var RemoveSettingsBox
Var Upgrade            ; 1: installing over an earlier install

;--------------------------------------------------------------------------------------------
; Pages

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
Page custom OptionsPage OptionsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "$(StartNow)"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH

UninstPage custom un.OptionsPage un.OptionsPageLeave
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_UNPAGE_FINISH

; The installer speaks the user's language where it can.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"
!include "${STRINGS}"

VIProductVersion "${VERSION_QUAD}"
VIFileVersion "${VERSION_QUAD}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${PUBLISHER}"

;--------------------------------------------------------------------------------------------
; Both: is the program running?

; Running: a window of its class is there, or the installed program file cannot be opened for
; writing (Windows refuses that while it runs). The user is asked to end it and may retry; on
; cancel, or in a silent run, the whole run stops before anything has changed.
!macro EnsureNotRunning un
  Function ${un}EnsureNotRunning
    retry:
      FindWindow $0 "${WINDOW_CLASS}"
      ${If} $0 == 0
        ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
          Return
        ${EndIf}
        ClearErrors
        FileOpen $1 "$INSTDIR\${PROGRAM}" a
        ${IfNot} ${Errors}
          FileClose $1
          Return
        ${EndIf}
      ${EndIf}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(Running)" /SD IDCANCEL IDRETRY retry
      SetErrorLevel 2
      Quit
  FunctionEnd
!macroend
!insertmacro EnsureNotRunning ""
!insertmacro EnsureNotRunning "un."

;--------------------------------------------------------------------------------------------
; The installer

Function .onInit
  StrCpy $Upgrade 0
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${PROGRAM}"
    StrCpy $Upgrade 1
  ${EndIf}

  StrCpy $SignIn 0
  ${If} ${FileExists} "$SMSTARTUP\${SHORTCUT}"
    StrCpy $SignIn 1
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/SIGNIN=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "1"
      StrCpy $SignIn 1
    ${ElseIf} $1 == "0"
      StrCpy $SignIn 0
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "$(BadSignIn)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}

  Call EnsureNotRunning
FunctionEnd

; An install over an earlier one keeps its folder.
Function SkipOnUpgrade
  ${If} $Upgrade == 1
    Abort
  ${EndIf}
FunctionEnd

Function OptionsPage
  !insertmacro MUI_HEADER_TEXT "$(OptionsTitle)" "$(OptionsSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateCheckbox} 0 0 100% 12u "$(SignInBox)"
  Pop $SignInBox
  ${If} $SignIn == 1
    ${NSD_Check} $SignInBox
  ${EndIf}
  ${NSD_CreateLabel} 0 24u 100% 36u "$(OptionsNote)"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function OptionsPageLeave
  ${NSD_GetState} $SignInBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $SignIn 1
  ${Else}
    StrCpy $SignIn 0
  ${EndIf}
FunctionEnd

; The shortcuts start the program in its folder ($OUTDIR is a shortcut's working folder).
!macro ProgramShortcut path
  CreateShortcut "${path}" "$INSTDIR\${PROGRAM}" "" "$INSTDIR\${PROGRAM}" 0 SW_SHOWNORMAL "" \
    "$(Description)"
!macroend

Section "-Program"
  ; Checked again: the program may have been started while the pages were open.
  Call EnsureNotRunning
  SetOutPath "$INSTDIR"
  !insertmacro InstallProgramFiles
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  !insertmacro ProgramShortcut "$SMPROGRAMS\${SHORTCUT}"
  ${If} $SignIn == 1
    !insertmacro ProgramShortcut "$SMSTARTUP\${SHORTCUT}"
  ${Else}
    Delete "$SMSTARTUP\${SHORTCUT}"
  ${EndIf}

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K /G=0" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The finish page's "start now": in its folder, like the shortcuts.
Function StartProgram
  SetOutPath "$INSTDIR"
  Exec '"$INSTDIR\${PROGRAM}"'
FunctionEnd

;--------------------------------------------------------------------------------------------
; The uninstaller

Function un.onInit
  StrCpy $RemoveSettings 0
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/REMOVESETTINGS=" $1
  ${IfNot} ${Errors}
    ${If} $1 == "1"
      StrCpy $RemoveSettings 1
    ${ElseIfNot} $1 == "0"
      MessageBox MB_OK|MB_ICONSTOP "$(BadRemoveSettings)" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  Call un.EnsureNotRunning
FunctionEnd

Function un.OptionsPage
  !insertmacro MUI_HEADER_TEXT "$(UninstallTitle)" "$(UninstallSubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${If} $0 == error
    Abort
  ${EndIf}
  ${NSD_CreateLabel} 0 0 100% 12u "$(UninstallFolder)"
  Pop $0
  ${NSD_CreateText} 0 14u 100% 12u "$INSTDIR"
  Pop $0
  SendMessage $0 ${EM_SETREADONLY} 1 0
  ${NSD_CreateCheckbox} 0 40u 100% 12u "$(RemoveSettingsBox)"
  Pop $RemoveSettingsBox
  ${If} $RemoveSettings == 1
    ${NSD_Check} $RemoveSettingsBox
  ${EndIf}
  ${NSD_CreateLabel} 0 56u 100% 36u "$(RemoveSettingsNote)"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function un.OptionsPageLeave
  ${NSD_GetState} $RemoveSettingsBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $RemoveSettings 1
  ${Else}
    StrCpy $RemoveSettings 0
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.EnsureNotRunning
  !insertmacro DeleteProgramFiles
  Delete "$INSTDIR\${UNINSTALLER}"
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMSTARTUP\${SHORTCUT}"
  ${If} $RemoveSettings == 1
    Delete "$INSTDIR\${SETTINGS}"
  ${EndIf}
  ; Only an empty folder goes: the settings file, or anything the user put there, keeps it.
  RMDir "$INSTDIR"
  ; Last, so that the app stays in the system's list until everything else is gone.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
