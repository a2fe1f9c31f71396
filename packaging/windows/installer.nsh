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
;                 /DOWNGRADE=1: install over a later version (which an interactive run asks
;                 about; a silent run without it ends with exit code 5, changing nothing).
;   Uninstall.exe /REMOVESETTINGS=1: also delete the settings file.
; A run that finds the installed program running (a process started from the program file in
; the install folder; a copy running from elsewhere does not count) asks the user to end it and
; retries; silently, or when the user cancels, it ends with exit code 2 before it has changed
; anything. The silent uninstaller registered as QuietUninstallString runs where it lies (_?=),
; so that it returns only when it is done: 0 when it removed the program, 3 when the program file
; could not be removed (the app then stays in the system's list, with every file). An install
; into another folder than the earlier install's (/D=) is refused with exit code 4, changing
; nothing: uninstall first.
;
; NSIS.template.in defines INST_DIR, OUT_FILE, PRODUCT, VERSION, VERSION_QUAD, VERSION_MAJOR,
; VERSION_MINOR, PUBLISHER,
; HOMEPAGE, COPYRIGHT, ICON, PROGRAM, LICENSE, STRINGS and SIGN (the signing command, empty for an
; unsigned build), and the macros InstallProgramFiles and DeleteProgramFiles.

Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user

!include "MUI2.nsh"
!include "nsDialogs.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "WinMessages.nsh"
!include "WordFunc.nsh"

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

; Signed builds: the uninstaller as makensis writes it, before it goes into the installer, and
; then the installer itself.
!if "${SIGN}" != ""
  !uninstfinalize '"${SIGN}" "%1"'
  !finalize '"${SIGN}" "%1"'
!endif

Var SignIn             ; 1: a shortcut in the Startup folder
Var SignInBox
Var RemoveSettings     ; 1: the uninstaller deletes the settings file too
Var RemoveSettingsBox
Var Upgrade            ; 1: installing over an earlier install
Var NotRemoved         ; 1: the uninstaller could not remove the program file
Var UnFinishTitle      ; the uninstaller's finish page: what it did
Var UnFinishText

;--------------------------------------------------------------------------------------------
; Pages

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
; The MIT licence asks for no agreement: the page informs, and goes on with Next.
!define MUI_PAGE_HEADER_TEXT "$(LicenseTitle)"
!define MUI_PAGE_HEADER_SUBTEXT "$(LicenseSubtitle)"
!define MUI_LICENSEPAGE_TEXT_TOP "$(LicenseTop)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "$(LicenseBottom)"
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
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
!define MUI_FINISHPAGE_TITLE "$UnFinishTitle"
!define MUI_FINISHPAGE_TEXT "$UnFinishText"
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
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "${COPYRIGHT}"

;--------------------------------------------------------------------------------------------
; Both: is the program running?

; Running: a process's image is the installed program file. A copy of the program started from
; another folder does not count, nor does another program that merely holds the file open (a
; virus scanner, a viewer): the run then finds the file in use when it replaces or deletes it.
; The user is asked to end it and may retry; on cancel, or in a silent run, the whole run stops
; before anything has changed.
!macro EnsureNotRunning un
  ; Sets $0 to 1 when a process runs the file $R0 (compared as long paths, without regard to
  ; case, as Windows compares them), else to 0.
  Function ${un}ImageRunning
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    StrCpy $0 0
    System::Call 'kernel32::GetLongPathNameW(w R0, w .r6, i ${NSIS_MAX_STRLEN}) i .r1'
    ${If} $1 == 0
      StrCpy $6 $R0
    ${EndIf}
    ; Room for 4096 process ids.
    System::Alloc 16384
    Pop $1
    System::Call 'kernel32::K32EnumProcesses(p r1, i 16384, *i .r2) i .r3'
    ${If} $3 != 0
      IntOp $2 $2 / 4
      StrCpy $3 0
      ${DoWhile} $3 < $2
        IntOp $4 $3 * 4
        IntPtrOp $4 $1 + $4
        System::Call '*$4(i .r4)'
        ; PROCESS_QUERY_LIMITED_INFORMATION
        System::Call 'kernel32::OpenProcess(i 0x1000, i 0, i r4) p .r4'
        ${If} $4 P<> 0
          ; Its result is not kept: it would take the place of the name.
          System::Call 'kernel32::QueryFullProcessImageNameW(p r4, i 0, w .r5, *i ${NSIS_MAX_STRLEN})'
          System::Call 'kernel32::CloseHandle(p r4)'
          ${If} $5 == $6
            StrCpy $0 1
          ${Else}
            System::Call 'kernel32::GetLongPathNameW(w r5, w .r5, i ${NSIS_MAX_STRLEN})'
            ${If} $5 == $6
              StrCpy $0 1
            ${EndIf}
          ${EndIf}
        ${EndIf}
        ${If} $0 == 1
          ${ExitDo}
        ${EndIf}
        IntOp $3 $3 + 1
      ${Loop}
    ${EndIf}
    System::Free $1
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
  FunctionEnd

  Function ${un}EnsureNotRunning
    retry:
      ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
        Return
      ${EndIf}
      StrCpy $R0 "$INSTDIR\${PROGRAM}"
      Call ${un}ImageRunning
      ${If} $0 == 0
        Return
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
    ; An install into another folder (/D=) would leave the earlier one without its entry in the
    ; system's list, and its uninstaller would later remove this one's: refused.
    StrCpy $R0 $0
    Call SamePath
    ${If} $R2 != 1
      MessageBox MB_OK|MB_ICONSTOP "$(OtherFolder)" /SD IDOK
      SetErrorLevel 4
      Quit
    ${EndIf}
    ; A later version installed: an interactive run asks, a silent one wants /DOWNGRADE=1. The
    ; versions are compared by their numbers (the key's VersionMajor and VersionMinor).
    ClearErrors
    ReadRegDWORD $1 HKCU "${UNINSTALL_KEY}" "VersionMajor"
    ReadRegDWORD $2 HKCU "${UNINSTALL_KEY}" "VersionMinor"
    ${IfNot} ${Errors}
      ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "DisplayVersion"
      ${VersionCompare} "$1.$2" "${VERSION_QUAD}" $2
      StrCpy $1 $3
      ${If} $2 == 1
        ${GetParameters} $3
        ClearErrors
        ${GetOptions} $3 "/DOWNGRADE=" $4
        ${If} ${Errors}
        ${OrIfNot} $4 == "1"
          ${If} ${Silent}
            SetErrorLevel 5
            Quit
          ${EndIf}
          MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "$(Downgrade)" IDYES downgrade
          SetErrorLevel 5
          Quit
          downgrade:
        ${EndIf}
      ${EndIf}
    ${EndIf}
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

; Pops a folder and pushes it as a full long path (as it stands when it does not exist).
Function LongPath
  Exch $0
  Push $1
  Push $2
  GetFullPathName $1 $0
  ${If} $1 != ""
    System::Call 'kernel32::GetLongPathNameW(w r1, w .r2, i ${NSIS_MAX_STRLEN}) i .r1'
    ${If} $1 != 0
      StrCpy $0 $2
    ${EndIf}
  ${EndIf}
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

; Sets $R2 to 1 when the folder $R0 is $INSTDIR, compared as full long paths without regard to
; case, as Windows compares them (StrCmp ignores case).
Function SamePath
  Push $R0
  Call LongPath
  Pop $R1
  Push $INSTDIR
  Call LongPath
  Pop $R2
  ${If} $R1 == $R2
    StrCpy $R2 1
  ${Else}
    StrCpy $R2 0
  ${EndIf}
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
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMajor" ${VERSION_MAJOR}
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "VersionMinor" ${VERSION_MINOR}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  ; Run where it lies, the silent uninstaller returns only when it is done (NSIS's uninstaller
  ; otherwise hands over to a copy of itself and returns at once).
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S _?=$INSTDIR'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLInfoAbout" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "HelpLink" "${HOMEPAGE}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "URLUpdateInfo" "${HOMEPAGE}"
  ; The day of this install, as the system's list of apps shows it (YYYYMMDD, local time).
  ${GetTime} "" "L" $0 $1 $2 $3 $4 $5 $6
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallDate" "$2$1$0"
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
  StrCpy $NotRemoved 0
  StrCpy $UnFinishTitle "$(MUI_UNTEXT_FINISH_INFO_TITLE)"
  StrCpy $UnFinishText "$(UninstallFinishText)"
  ${GetParameters} $0
  ; The copy that removes the uninstaller's file once the uninstaller (process $1) has ended.
  ClearErrors
  ${GetOptions} $0 "/CLEANUP=" $1
  ${IfNot} ${Errors}
    ; SYNCHRONIZE; bounded, so that the copy never waits for ever.
    System::Call 'kernel32::OpenProcess(i 0x00100000, i 0, i r1) p .r2'
    ${If} $2 P<> 0
      System::Call 'kernel32::WaitForSingleObject(p r2, i 60000)'
      System::Call 'kernel32::CloseHandle(p r2)'
    ${EndIf}
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir "$INSTDIR"
    Quit
  ${EndIf}
  ; Started without _?=, as from its folder, the uninstaller runs as NSIS runs it: from a copy
  ; in the temporary folder, which cannot delete itself. The run goes on in place instead (with
  ; the same switches), and the hidden command shell that waits for it removes the copy's
  ; folder then, so that nothing stays in the temporary folder.
  StrLen $1 $TEMP
  StrCpy $2 $EXEDIR $1
  ${If} $EXEDIR != $INSTDIR
  ${AndIf} $2 == $TEMP
  ${AndIf} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    StrCpy $2 ""
    ${If} ${Silent}
      StrCpy $2 "/S "
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/REMOVESETTINGS=" $1
    ${IfNot} ${Errors}
      StrCpy $2 "$2/REMOVESETTINGS=$1 "
    ${EndIf}
    ; In the temporary folder: a program's current folder could not be removed.
    SetOutPath "$TEMP"
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c start "" /wait "$INSTDIR\${UNINSTALLER}" $2_?=$INSTDIR & rmdir /s /q "$EXEDIR"' SW_HIDE
    Quit
  ${EndIf}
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
  ; The program file first: while another program holds it, nothing else goes, and the app stays
  ; in the system's list, to be uninstalled again; the finish page says so.
  Delete "$INSTDIR\${PROGRAM}"
  ${If} ${FileExists} "$INSTDIR\${PROGRAM}"
    DetailPrint "$(NotRemoved)"
    StrCpy $NotRemoved 1
    StrCpy $UnFinishTitle "$(NotRemovedTitle)"
    StrCpy $UnFinishText "$(NotRemovedText)"
    SetErrorLevel 3
    Return
  ${EndIf}
  !insertmacro DeleteProgramFiles
  Delete "$SMPROGRAMS\${SHORTCUT}"
  Delete "$SMSTARTUP\${SHORTCUT}"
  ${If} $RemoveSettings == 1
    Delete "$INSTDIR\${SETTINGS}"
  ${EndIf}
  Delete "$INSTDIR\${UNINSTALLER}"
  ${If} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    ; Run where it lies (_?=), the uninstaller cannot delete its own file, which it holds open:
    ; a copy of it in the temporary folder waits for this run to end and deletes the file and
    ; the folder then; the hidden command shell that starts the copy waits for it and deletes
    ; the copy in turn, so that nothing stays in the temporary folder.
    GetTempFileName $0
    Rename $0 "$0.exe"
    CopyFiles /SILENT "$EXEPATH" "$0.exe"
    System::Call 'kernel32::GetCurrentProcessId() i .r1'
    SetOutPath "$TEMP"
    ExecShell "open" "$SYSDIR\cmd.exe" '/d /q /c start "" /wait "$0.exe" /S /CLEANUP=$1 _?=$INSTDIR & del /f /q "$0.exe"' SW_HIDE
  ${EndIf}
  ; Only an empty folder goes: the settings file, or anything the user put there, keeps it.
  RMDir "$INSTDIR"
  ; Last, so that the app stays in the system's list until everything else is gone.
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
