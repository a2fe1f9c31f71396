# shellcheck shell=bash disable=SC2034,SC2153  # its variables are read by the files that source it
# The scenarios of the Windows packages: the ZIP unpacked and run from its folder, and the
# installer under Wine, silently and page by page, with the uninstaller. The installer's
# scenarios run in this order on one Wine prefix, each starting from the state the one before
# left (noted above each). Sourced by run-package-tests.sh after lib.sh, which sets ZIP, SETUP,
# VERSION, PUBLISHER, REFERENCE (the ZIP's folder unpacked), SOURCE_DIR and the folders below.

WINDOWS_SCENARIOS=(
  zip_contents
  zip_program_runs_in_its_folder
  installer_identity
  install_first_silent
  installed_program_saves_in_its_folder
  running_program_blocks_install_and_uninstall
  portable_copy_does_not_block
  quiet_uninstall_fails_on_a_held_program
  install_over_keeps_settings
  install_elsewhere_refused
  downgrade_needs_a_flag
  uninstall_silent_keeps_settings
  uninstall_silent_removes_settings_on_request
  install_interactive
  install_over_interactive_sign_in
  uninstall_interactive_says_what_stays
  uninstall_interactive_waits_for_program
)

UNINSTALL_KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\MorvaneSticker'
SETUP_TITLE="Morvane Sticker Setup"
UNINSTALL_TITLE="Morvane Sticker Uninstall"
SIGN_IN_BOX="&Start Morvane Sticker when I sign in"
START_NOW_BOX="&Start Morvane Sticker now"
REMOVE_SETTINGS_BOX="Also &remove my settings"
RUNNING_MESSAGE="Morvane Sticker is running."
LICENSE_TEXT="MIT License"
UNINSTALL_FINISH_TEXT="Morvane Sticker has been removed from your computer."
NOT_REMOVED_TITLE="Morvane Sticker was not removed"

# set_install_folders: the installer's folders, as Windows and as host paths, from the prefix's
# own idea of the user's folders (called once by the runner).
set_install_folders() {
  local folders
  folders=$(wine "$SPY" folders 2>/dev/null) || return 1
  INSTDIR_W="$(sed -n 's/^localappdata=//p' <<<"$folders")\\Programs\\Morvane Sticker"
  PROGRAMS_W=$(sed -n 's/^programs=//p' <<<"$folders")
  STARTUP_W=$(sed -n 's/^startup=//p' <<<"$folders")
  INSTDIR=$(unix_path "$INSTDIR_W")
  TEMP_DIR=$(unix_path "$(sed -n 's/^localappdata=//p' <<<"$folders")\\Temp")
  MENU_LNK="$(unix_path "$PROGRAMS_W")/Morvane Sticker.lnk"
  STARTUP_LNK="$(unix_path "$STARTUP_W")/Morvane Sticker.lnk"
  [[ -n "$INSTDIR" && -n "$PROGRAMS_W" && -n "$STARTUP_W" ]]
}

# pe_string FILE NAME: a string of the file's version information (CompanyName, FileVersion...).
pe_string() { strings -el "$1" | grep -A1 -x -m1 "$2" | tail -n +2; }

listing() {
  find "$1" -mindepth 1 -maxdepth 1 -printf '%f\n' 2>/dev/null | LC_ALL=C sort | paste -sd' ' -
}

# install_state: everything an install touches, to tell whether a run changed any of it.
install_state() {
  (cd "$INSTDIR" 2>/dev/null && find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
  local lnk
  for lnk in "$MENU_LNK" "$STARTUP_LNK"; do
    [[ -f "$lnk" ]] && echo "$(sha256sum <"$lnk") $lnk"
  done
  wine reg query "$UNINSTALL_KEY" 2>/dev/null | tr -d '\r'
}

# expect_program_shortcut FILE: the shortcut starts the installed program in its folder.
expect_program_shortcut() {
  [[ -f "$1" ]] || fail "no shortcut $1"
  local target workdir icon
  target=$(lnk_field "$1" target)
  workdir=$(lnk_field "$1" workdir)
  icon=$(lnk_field "$1" icon)
  [[ "$target" == "$INSTDIR_W\\morvane-sticker.exe" ]] || fail "$1 starts '$target'"
  [[ "$workdir" == "$INSTDIR_W" ]] || fail "$1 starts in '$workdir', not in '$INSTDIR_W'"
  [[ "$icon" == "$target,0" ]] || fail "$1 shows the icon '$icon'"
}

# start_from_shortcut FILE: starts what the shortcut names in its working folder, as the shell
# does.
start_from_shortcut() {
  local target workdir
  target=$(unix_path "$(lnk_field "$1" target)")
  workdir=$(unix_path "$(lnk_field "$1" workdir)")
  [[ -f "$target" && -d "$workdir" ]] || fail "the shortcut $1 names '$target' in '$workdir'"
  start_windows "$workdir" "$target"
}

# quiet_uninstall: runs the Uninstall key's QuietUninstallString as the system's list of apps
# does (a batch file carries it as it stands: Wine would quote its _?= argument) and returns its
# exit code.
quiet_uninstall() {
  local batch="$SCENARIO_DIR/uninstall.bat" command
  command=$(reg_value "$UNINSTALL_KEY" QuietUninstallString)
  [[ -n "$command" ]] || fail "the Uninstall key has no QuietUninstallString"
  printf '@%s\r\n@exit /b %%ERRORLEVEL%%\r\n' "$command" >"$batch"
  # The batch file's Windows path through the Z: drive, which maps the host's root, without
  # asking Wine (winepath can answer nothing while the server is busy, and cmd /c with no file
  # ends with 0).
  local batch_w
  if [[ "$(readlink "$WINEPREFIX/dosdevices/z:")" == / ]]; then
    batch_w="Z:${batch//\//\\}"
  else
    batch_w=$(windows_path "$batch")
  fi
  [[ -n "$batch_w" ]] || fail "no Windows path for $batch"
  run_windows cmd /c "$batch_w"
}

only_settings_left() { [[ "$(listing "$INSTDIR")" == "Quelbin.dat" ]]; }
# The user's temporary folder holds no executable an uninstall left (a copy of the uninstaller).
temp_executables() { find "$TEMP_DIR" -iname '*.exe' -printf '%P\n' 2>/dev/null | LC_ALL=C sort | paste -sd' ' -; }
no_temp_executables() { [[ -z "$(temp_executables)" ]]; }
install_folder_gone() { [[ ! -e "$INSTDIR" ]]; }
uninstall_finished() { reg_key_gone "$UNINSTALL_KEY" && [[ ! -e "$INSTDIR/Uninstall.exe" ]]; }

# wait_page TEXT: waits for a page (or box) that shows a control with that text.
wait_page() {
  wait_until "$STEP_TIMEOUT" spy_shows "$1" || fail "no page shows '$1' (see its windows.txt)"
}

# ---------------------------------------------------------------------------------------------
# The ZIP

# The ZIP holds one folder with the program, its read-me and the licence, nothing else; the
# read-me tells where the settings go, how to remove the program and what this version brings
# (the changelog's section), in Windows' line ends; the licence is the MIT licence of the
# sources.
scenario_zip_contents() {
  local folder="morvane-sticker-$VERSION-win64" entries
  entries=$(unzip -Z1 "$ZIP" | LC_ALL=C sort | tr '\n' ' ')
  [[ "$entries" == "$folder/LICENSE.txt $folder/README.txt $folder/morvane-sticker.exe " ]] ||
    fail "the ZIP holds: $entries"
  ! grep -qv $'\r$' "$REFERENCE/LICENSE.txt" || fail "LICENSE.txt has lines without Windows' line end"
  # The sources' licence, then the parts the static program holds with theirs.
  [[ "$(tr -d '\r' <"$REFERENCE/LICENSE.txt" | head -n "$(wc -l <"$SOURCE_DIR/LICENSE")")" == \
    "$(cat "$SOURCE_DIR/LICENSE")" ]] || fail "LICENSE.txt does not begin with the sources' LICENSE"
  local part
  for part in 'libstdc++' 'GCC Runtime Library Exception' 'MinGW-w64 runtime' 'Zope Public License'; do
    grep -qF "$part" "$REFERENCE/LICENSE.txt" || fail "LICENSE.txt does not name '$part'"
  done
  { grep -q '^Copyright (c) 2026 The Morvane Sticker authors' "$SOURCE_DIR/LICENSE" &&
    grep -q '^MIT License' "$SOURCE_DIR/LICENSE"; } || fail "LICENSE is not the MIT licence"
  file -b "$REFERENCE/morvane-sticker.exe" | grep -q '^PE32+ executable (GUI) x86-64' ||
    fail "morvane-sticker.exe is $(file -b "$REFERENCE/morvane-sticker.exe")"
  # Loaded anywhere in the address space (ASLR, with 64-bit entropy, and the relocations that
  # take), with no data executable (DEP).
  x86_64-w64-mingw32-objdump -p "$REFERENCE/morvane-sticker.exe" >"$SCENARIO_DIR/headers.txt" ||
    fail "objdump cannot read morvane-sticker.exe"
  local flag
  for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qx $'\t*'"$flag" "$SCENARIO_DIR/headers.txt" ||
      fail "morvane-sticker.exe lacks $flag (see its headers.txt)"
  done
  x86_64-w64-mingw32-objdump -h "$REFERENCE/morvane-sticker.exe" | grep -q ' \.reloc ' ||
    fail "morvane-sticker.exe has no relocations to be moved by"
  local name
  for name in FileVersion ProductVersion; do
    [[ "$(pe_string "$REFERENCE/morvane-sticker.exe" "$name")" == "$VERSION" ]] ||
      fail "the program's $name is '$(pe_string "$REFERENCE/morvane-sticker.exe" "$name")'"
  done
  local readme="$REFERENCE/README.txt"
  ! grep -qv $'\r$' "$readme" || fail "README.txt has lines without Windows' line end"
  grep -q "Morvane Sticker $VERSION" "$readme" || fail "README.txt does not name the version"
  grep -q 'Quelbin.dat, which it writes in the folder' "$readme" ||
    fail "README.txt does not say where the settings file goes"
  grep -q 'delete this folder' "$readme" || fail "README.txt does not say how to remove it"
  local notes
  notes=$(changelog_section "$VERSION")
  [[ -n "$notes" ]] || fail "CHANGELOG.md has no section for $VERSION"
  tr -d '\r' <"$readme" | grep -qxF -- "$(head -1 <<<"$notes")" ||
    fail "README.txt does not carry the changelog's section for $VERSION"
  ! grep -qF "$SOURCE_DIR" "$REFERENCE/morvane-sticker.exe" ||
    fail "the program holds the build's path $SOURCE_DIR"
  # Its icon as Explorer reads it: the drawn 16, 24 and 32 pixels, the larger sizes from the SVG,
  # PNG-compressed.
  wrestool -x -t 14 "$REFERENCE/morvane-sticker.exe" >"$SCENARIO_DIR/program.ico" ||
    fail "the program has no icon"
  local sizes
  sizes=$(icon_sizes "$SCENARIO_DIR/program.ico" | LC_ALL=C sort | paste -sd, -)
  [[ "$sizes" == "16x16 bmp,24x24 bmp,256x256 png,32x32 bmp,48x48 png" ]] ||
    fail "the program's icon holds: $sizes"
}

# Unpacked anywhere, the program runs from its folder and writes its settings there.
scenario_zip_program_runs_in_its_folder() {
  mkdir -p "$SCENARIO_DIR/unpacked"
  unzip -q "$ZIP" -d "$SCENARIO_DIR/unpacked" || fail "unzip failed"
  local folder="$SCENARIO_DIR/unpacked/morvane-sticker-$VERSION-win64" since
  since=$(date +%F)
  start_windows "$folder" ./morvane-sticker.exe
  wait_sticker "started from the unpacked ZIP"
  apply_options
  expect_first_start_settings "$folder/Quelbin.dat" "$since"
  end_with_exit_button
  [[ "$(listing "$folder")" == "LICENSE.txt Quelbin.dat README.txt morvane-sticker.exe" ]] ||
    fail "the folder holds: $(listing "$folder")"
}

# ---------------------------------------------------------------------------------------------
# The installer, silently

# The installer carries the program's icon and version information, and its manifest asks for
# no elevation.
scenario_installer_identity() {
  [[ "$(pe_string "$SETUP" ProductName)" == "Morvane Sticker" ]] ||
    fail "the installer's ProductName is '$(pe_string "$SETUP" ProductName)'"
  [[ "$(pe_string "$SETUP" FileVersion)" == "$VERSION" ]] ||
    fail "the installer's FileVersion is '$(pe_string "$SETUP" FileVersion)'"
  [[ "$(pe_string "$SETUP" CompanyName)" == "$PUBLISHER" ]] ||
    fail "the installer's CompanyName is '$(pe_string "$SETUP" CompanyName)', not '$PUBLISHER'"
  # The same images, in whatever order makensis put them.
  local program_icons setup_icons
  program_icons=$(icon_images "$REFERENCE/morvane-sticker.exe" program)
  setup_icons=$(icon_images "$SETUP" setup)
  [[ -n "$setup_icons" && "$setup_icons" == "$program_icons" ]] ||
    fail "the installer's icon images are not the program's"
  wrestool -x --raw -t 24 "$SETUP" | grep -q 'requestedExecutionLevel level="asInvoker"' ||
    fail "the installer's manifest asks for more than the user's rights"
}

# icon_images FILE NAME: the SHA-256 of each icon image of the executable, sorted.
icon_images() {
  local dir="$SCENARIO_DIR/icons-$2"
  mkdir -p "$dir"
  wrestool -x --raw -t 3 -o "$dir" "$1" 2>/dev/null || return 1
  find "$dir" -type f -exec sha256sum {} + | cut -d' ' -f1 | LC_ALL=C sort
}

# From nothing: /S installs the program and its read-me, the Start-menu shortcut that starts it
# in its folder, no Startup shortcut (the box is cleared by default), and the Uninstall key.
scenario_install_first_silent() {
  run_windows "$SETUP" /S || fail "the silent install ended with exit code $?"
  [[ "$(listing "$INSTDIR")" == "LICENSE.txt README.txt Uninstall.exe morvane-sticker.exe" ]] ||
    fail "the program's folder holds: $(listing "$INSTDIR")"
  cmp -s "$INSTDIR/morvane-sticker.exe" "$REFERENCE/morvane-sticker.exe" ||
    fail "the installed program is not the released one"
  cmp -s "$INSTDIR/README.txt" "$REFERENCE/README.txt" || fail "the installed read-me differs"
  expect_program_shortcut "$MENU_LNK"
  [[ ! -e "$STARTUP_LNK" ]] || fail "a first install without /SIGNIN made a Startup shortcut"

  local homepage
  homepage=$(reg_value "$UNINSTALL_KEY" URLInfoAbout)
  [[ "$homepage" == http* ]] || fail "Uninstall key: URLInfoAbout is '$homepage'"
  local exe="$INSTDIR_W\\morvane-sticker.exe" uninstaller="\"$INSTDIR_W\\Uninstall.exe\""
  local -a expected=(
    "DisplayName=Morvane Sticker"
    "DisplayVersion=$VERSION"
    "Publisher=$PUBLISHER"
    "VersionMajor=$(printf '0x%x' "${VERSION%%.*}")"
    "HelpLink=$homepage"
    "URLUpdateInfo=$homepage"
    "InstallDate=$(date +%Y%m%d)"
    "DisplayIcon=$exe,0"
    "InstallLocation=$INSTDIR_W"
    "UninstallString=$uninstaller"
    "QuietUninstallString=$uninstaller /S _?=$INSTDIR_W"
    "NoModify=0x1"
    "NoRepair=0x1"
  )
  local pair have
  for pair in "${expected[@]}"; do
    have=$(reg_value "$UNINSTALL_KEY" "${pair%%=*}")
    [[ "$have" == "${pair#*=}" ]] || fail "Uninstall key: ${pair%%=*} is '$have', expected '${pair#*=}'"
  done
  # One publisher: the holder of the licence's copyright.
  grep -qxF "Copyright (c) 2026 $PUBLISHER" "$SOURCE_DIR/LICENSE" ||
    fail "the publisher '$PUBLISHER' is not the licence's copyright holder"
  local size kib
  size=$(reg_value "$UNINSTALL_KEY" EstimatedSize)
  kib=$(($(stat -c %s "$INSTDIR/morvane-sticker.exe") / 1024))
  if [[ "$size" != 0x* ]] || ((size < kib || size >= 4 * kib)); then
    fail "Uninstall key: EstimatedSize is '$size' KiB; the program alone is $kib KiB"
  fi
}

# Started from the Start-menu shortcut, the installed program runs, applies its first-start
# dialog and writes its settings in the program's folder; started again, it reads them (no
# dialog opens by itself), and the options dialog that the sticker's options button opens,
# applied with Enter, writes them there again.
scenario_installed_program_saves_in_its_folder() {
  local since settings
  since=$(date +%F)
  start_from_shortcut "$MENU_LNK"
  wait_sticker "started from the Start-menu shortcut"
  apply_options
  expect_first_start_settings "$INSTDIR/Quelbin.dat" "$since"
  end_with_exit_button
  settings=$(file_hex "$INSTDIR/Quelbin.dat")

  start_from_shortcut "$MENU_LNK"
  wait_sticker "started again from the Start-menu shortcut"
  rm "$INSTDIR/Quelbin.dat"
  click_sticker "$OPTIONS_X"
  apply_options
  [[ -f "$INSTDIR/Quelbin.dat" && "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] ||
    fail "applying the options dialog did not write the settings in the program's folder again"
  end_with_exit_button
}

# While the program runs (it has settings, so only its sticker shows), a silent install and a
# silent uninstall end with exit code 2 and change nothing.
scenario_running_program_blocks_install_and_uninstall() {
  start_from_shortcut "$MENU_LNK"
  wait_sticker "started from the Start-menu shortcut"
  local before rc
  before=$(install_state)
  rc=0
  run_windows "$SETUP" /S /SIGNIN=1 || rc=$?
  ((rc == 2)) || fail "the install with the program running ended with exit code $rc"
  [[ "$(install_state)" == "$before" ]] || fail "the refused install changed the install"
  rc=0
  quiet_uninstall || rc=$?
  ((rc == 2)) || fail "the quiet uninstall with the program running ended with exit code $rc"
  [[ "$(install_state)" == "$before" ]] || fail "the refused uninstall changed the install"
  process_running "$PID" || fail "the program ended during the refused runs"
  end_with_exit_button
}

# A copy of the program running from another folder (the ZIP's) does not block: a silent
# install over the installed one ends with 0; the registered quiet uninstall returns only when
# it is done, with 0: the program, its read-me and licence, the shortcuts and the Uninstall key
# are gone the moment it returns, the uninstaller's own file a moment later; a silent install
# puts it back with the settings kept.
scenario_portable_copy_does_not_block() {
  local settings
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  mkdir -p "$SCENARIO_DIR/portable"
  cp "$REFERENCE/morvane-sticker.exe" "$SCENARIO_DIR/portable/"
  cp "$INSTDIR/Quelbin.dat" "$SCENARIO_DIR/portable/"
  start_windows "$SCENARIO_DIR/portable" ./morvane-sticker.exe
  wait_sticker "the portable copy"
  run_windows "$SETUP" /S || fail "the silent install beside a portable copy ended with exit code $?"
  local rc=0
  quiet_uninstall || rc=$?
  ((rc == 0)) || fail "the quiet uninstall beside a portable copy ended with exit code $rc"
  # Its own file, which it holds open, goes a moment later.
  local left
  left=$(listing "$INSTDIR")
  step "the folder holds: $left"
  [[ "$left" == "Quelbin.dat" || "$left" == "Quelbin.dat Uninstall.exe" ]] ||
    fail "when the quiet uninstall returned the folder held: $left"
  wait_until "$STEP_TIMEOUT" only_settings_left ||
    fail "after the quiet uninstall the folder holds: $(listing "$INSTDIR")"
  wait_until "$STEP_TIMEOUT" no_temp_executables ||
    fail "after the quiet uninstall the temporary folder holds: $(temp_executables)"
  reg_key_gone "$UNINSTALL_KEY" || fail "when the quiet uninstall returned the Uninstall key was left"
  [[ ! -e "$MENU_LNK" ]] || fail "when the quiet uninstall returned the Start-menu shortcut was left"
  process_running "$PID" || fail "the portable copy ended"
  end_with_exit_button
  run_windows "$SETUP" /S || fail "the install after the quiet uninstall failed"
  [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] || fail "the settings changed"
}

# The program file open in another program, which lets it be written but not deleted, or only
# read (as a virus scanner holds a file, which is not the program running): the quiet uninstall
# ends with 3, and every file, the shortcut and the Uninstall key stay, so that the system still
# lists it; a silent install over it puts back what went.
held_by_spy() { grep -q '^held' "$SCENARIO_DIR/wine.log" 2>/dev/null; }
# hold_program MODE: winspy.exe holds the installed program file (hold or read); sets HOLDER.
hold_program() {
  : >"$SCENARIO_DIR/wine.log"
  start_windows "$SCENARIO_DIR" "$SPY" "$1" "$INSTDIR_W\\morvane-sticker.exe"
  HOLDER=$PID
  PID=""
  wait_until "$STEP_TIMEOUT" held_by_spy || fail "winspy.exe could not $1 the program file"
}
release_program() {
  kill "$HOLDER" 2>/dev/null || true
  wait_until "$STEP_TIMEOUT" process_ended "$HOLDER" || fail "winspy.exe runs on"
}
scenario_quiet_uninstall_fails_on_a_held_program() {
  local settings mode
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  for mode in hold read; do
    hold_program "$mode"
    local rc=0 files
    files=$(listing "$INSTDIR")
    quiet_uninstall || rc=$?
    ((rc == 3)) || fail "the quiet uninstall of a program held ($mode) ended with exit code $rc"
    [[ "$(listing "$INSTDIR")" == "$files" ]] ||
      fail "the failed uninstall ($mode) left only: $(listing "$INSTDIR")"
    reg_key_exists "$UNINSTALL_KEY" || fail "the Uninstall key went, though the program stays"
    [[ -e "$MENU_LNK" ]] || fail "the Start-menu shortcut went, though the program stays"
    release_program
    run_windows "$SETUP" /S || fail "the install after the failed uninstall ended with exit code $?"
    [[ "$(listing "$INSTDIR")" == "LICENSE.txt Quelbin.dat README.txt Uninstall.exe morvane-sticker.exe" ]] ||
      fail "after the install the folder holds: $(listing "$INSTDIR")"
    [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] || fail "the settings changed"
  done
}

# Installs over an earlier one replace the program and keep the settings; the Startup shortcut
# follows /SIGNIN, and without it stays as the earlier install left it; a wrong /SIGNIN changes
# nothing.
scenario_install_over_keeps_settings() {
  local settings
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  # An earlier program, as far as the installer can tell.
  printf 'an earlier program' >"$INSTDIR/morvane-sticker.exe"
  local -a runs=(
    # switch     exit code  Startup shortcut after
    "/SIGNIN=1   0          yes"
    "-           0          yes"
    "/SIGNIN=0   0          no"
    "-           0          no"
    "/SIGNIN=on  2          no"
  )
  local run switch code startup rc before
  for run in "${runs[@]}"; do
    read -r switch code startup <<<"$run"
    before=$(install_state)
    rc=0
    if [[ "$switch" == - ]]; then
      run_windows "$SETUP" /S || rc=$?
    else
      run_windows "$SETUP" /S "$switch" || rc=$?
    fi
    ((rc == code)) || fail "install over, $switch: exit code $rc, expected $code"
    ((code == 0)) || [[ "$(install_state)" == "$before" ]] ||
      fail "install over, $switch: the refused run changed the install"
    cmp -s "$INSTDIR/morvane-sticker.exe" "$REFERENCE/morvane-sticker.exe" ||
      fail "install over, $switch: the program was not replaced"
    [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] ||
      fail "install over, $switch: the settings changed"
    expect_program_shortcut "$MENU_LNK"
    if [[ "$startup" == yes ]]; then
      expect_program_shortcut "$STARTUP_LNK"
    else
      [[ ! -e "$STARTUP_LNK" ]] || fail "install over, $switch: a Startup shortcut is there"
    fi
  done
}

# An install into another folder (/D=, as winget's install-location option passes it) than the
# earlier install's is refused with exit code 4 and changes nothing, neither the install nor the
# other folder; /D= naming the same folder in other letter case installs over it.
scenario_install_elsewhere_refused() {
  # NSIS reads /D= to the end of its command line unquoted, and Wine would quote a blank.
  local before rc=0 other_w='C:\Tools\MorvaneSticker'
  before=$(install_state)
  run_windows "$SETUP" /S "/D=$other_w" || rc=$?
  ((rc == 4)) || fail "the install into another folder ended with exit code $rc, not 4"
  [[ "$(install_state)" == "$before" ]] || fail "the refused install changed the install"
  [[ ! -e "$(unix_path "$other_w")" ]] || fail "the refused install made $other_w"
  run_windows "$SETUP" /S "/D=${INSTDIR_W,,}" ||
    fail "the install into the same folder in lower case ended with exit code $?"
  expect_program_shortcut "$MENU_LNK"
  [[ "$(reg_value "$UNINSTALL_KEY" InstallLocation)" == "$INSTDIR_W" ]] ||
    fail "the install in lower case moved the Uninstall key's folder to '$(reg_value "$UNINSTALL_KEY" InstallLocation)'"
}

# Over a later version (as the Uninstall key names it) a silent install ends with exit code 5 and
# changes nothing; with /DOWNGRADE=1 it installs.
scenario_downgrade_needs_a_flag() {
  { wine reg add "$UNINSTALL_KEY" /v VersionMajor /t REG_DWORD /d 9 /f >/dev/null 2>&1 &&
    wine reg add "$UNINSTALL_KEY" /v DisplayVersion /t REG_SZ /d 9.10 /f >/dev/null 2>&1; } ||
    fail "could not make the Uninstall key name 9.10"
  local before rc=0
  before=$(install_state)
  run_windows "$SETUP" /S || rc=$?
  ((rc == 5)) || fail "the silent install over 9.10 ended with exit code $rc, not 5"
  [[ "$(install_state)" == "$before" ]] || fail "the refused downgrade changed the install"
  run_windows "$SETUP" /S /DOWNGRADE=1 || fail "the install with /DOWNGRADE=1 ended with exit code $?"
  [[ "$(reg_value "$UNINSTALL_KEY" DisplayVersion)" == "$VERSION" ]] ||
    fail "after the downgrade the Uninstall key names $(reg_value "$UNINSTALL_KEY" DisplayVersion)"
}

# The silent uninstaller removes the program, its read-me, itself, the shortcuts and the key,
# and leaves the settings file in the folder.
scenario_uninstall_silent_keeps_settings() {
  local settings
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  run_windows "$SETUP" /S /SIGNIN=1 || fail "the install before the uninstall failed"
  run_windows "$INSTDIR/Uninstall.exe" /S || fail "the uninstaller ended with exit code $?"
  wait_until "$STEP_TIMEOUT" uninstall_finished || fail "the uninstall did not finish"
  wait_until "$STEP_TIMEOUT" only_settings_left ||
    fail "after the uninstall the folder holds: $(listing "$INSTDIR")"
  wait_until "$STEP_TIMEOUT" no_temp_executables ||
    fail "after the uninstall the temporary folder holds: $(temp_executables)"
  [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] || fail "the settings changed"
  [[ ! -e "$MENU_LNK" && ! -e "$STARTUP_LNK" ]] || fail "a shortcut is left"
}

# An install over the kept settings finds them; /REMOVESETTINGS=1 removes them and the folder.
scenario_uninstall_silent_removes_settings_on_request() {
  local settings
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  run_windows "$SETUP" /S || fail "the install over the kept settings failed"
  [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] || fail "the install changed them"
  run_windows "$INSTDIR/Uninstall.exe" /S /REMOVESETTINGS=1 || fail "the uninstaller failed"
  wait_until "$STEP_TIMEOUT" uninstall_finished || fail "the uninstall did not finish"
  wait_until "$STEP_TIMEOUT" install_folder_gone ||
    fail "the folder is left, holding: $(listing "$INSTDIR")"
}

# ---------------------------------------------------------------------------------------------
# The installer, page by page with real key presses (from nothing installed)

# Welcome, the folder (the user's own program folder), the options page with its box cleared,
# and the finish page, which starts the program in its folder.
scenario_install_interactive() {
  local since setup
  since=$(date +%F)
  start_windows "$SCENARIO_DIR" "$SETUP"
  setup=$PID
  wait_until "$START_TIMEOUT" spy_shows "Welcome to $SETUP_TITLE" || fail "no welcome page"
  keep_screen installer-welcome
  activate_titled "$SETUP_TITLE*"
  press_keys Return
  wait_page "$LICENSE_TEXT"
  keep_screen installer-licence
  # The MIT licence asks for no agreement: the page goes on with Next, and says so.
  { spy_shows "&Next >" && ! spy_shows "I &Agree" && ! spy_shows "License Agreement"; } ||
    fail "the licence page asks the user to agree"
  spy_shows "The licence asks for no agreement" || fail "the licence page does not say it informs"
  press_keys Return
  wait_page "$INSTDIR_W"
  keep_screen installer-folder
  press_keys Return
  wait_page "$SIGN_IN_BOX"
  [[ "$CHECK" == 0 ]] || fail "the sign-in box is ticked on a first install"
  keep_screen installer-options
  press_keys Return
  wait_page "$START_NOW_BOX"
  [[ "$CHECK" == 1 ]] || fail "the finish page does not offer to start the program"
  keep_screen installer-finish
  # Its box has an access key, Alt+S.
  press_keys alt+s
  wait_until "$STEP_TIMEOUT" spy_checked "$START_NOW_BOX" 0 || fail "Alt+S did not clear the box"
  press_keys alt+s
  wait_until "$STEP_TIMEOUT" spy_checked "$START_NOW_BOX" 1 || fail "Alt+S did not tick the box"
  press_keys Return
  wait_until "$STEP_TIMEOUT" process_ended "$setup" || fail "the installer stays open"
  PID=""
  wait_sticker "started by the finish page"
  apply_options
  expect_first_start_settings "$INSTDIR/Quelbin.dat" "$since"
  end_with_exit_button
  expect_program_shortcut "$MENU_LNK"
  [[ ! -e "$STARTUP_LNK" ]] || fail "the install with the box cleared made a Startup shortcut"
}

# the options page, or the folder page: sets PAGE.
options_or_folder_page() {
  if spy_shows "$SIGN_IN_BOX"; then
    PAGE=options
  elif spy_shows "$INSTDIR_W"; then
    PAGE=folder
  else
    return 1
  fi
}

# Over an earlier install the folder page is left out; ticking the box (Alt+S) makes the Startup
# shortcut; the settings stay.
scenario_install_over_interactive_sign_in() {
  local settings setup
  settings=$(file_hex "$INSTDIR/Quelbin.dat")
  start_windows "$SCENARIO_DIR" "$SETUP"
  setup=$PID
  wait_until "$START_TIMEOUT" spy_shows "Welcome to $SETUP_TITLE" || fail "no welcome page"
  activate_titled "$SETUP_TITLE*"
  press_keys Return
  wait_page "$LICENSE_TEXT"
  press_keys Return
  wait_until "$STEP_TIMEOUT" options_or_folder_page || fail "no page after the licence page"
  [[ "$PAGE" == options ]] || fail "an install over an earlier one asks for the folder"
  spy_checked "$SIGN_IN_BOX" 0 || fail "the sign-in box is ticked without a Startup shortcut"
  press_keys alt+s
  wait_until "$STEP_TIMEOUT" spy_checked "$SIGN_IN_BOX" 1 || fail "Alt+S did not tick the box"
  press_keys Return
  wait_page "$START_NOW_BOX"
  press_keys Return
  wait_until "$STEP_TIMEOUT" process_ended "$setup" || fail "the installer stays open"
  PID=""
  wait_sticker "started by the finish page, with its settings"
  end_with_exit_button
  expect_program_shortcut "$STARTUP_LNK"
  [[ "$(file_hex "$INSTDIR/Quelbin.dat")" == "$settings" ]] || fail "the settings changed"
}

# With the program file held by another program, the interactive uninstaller's finish page says
# that it was not removed and why, and everything stays: the files, the shortcuts, the key.
scenario_uninstall_interactive_says_what_stays() {
  local before
  hold_program hold
  before=$(install_state)
  start_windows "$SCENARIO_DIR" "$INSTDIR/Uninstall.exe"
  wait_until "$START_TIMEOUT" spy_shows "$REMOVE_SETTINGS_BOX" || fail "no uninstall page"
  activate_titled "$UNINSTALL_TITLE*"
  press_keys Return
  wait_page "$NOT_REMOVED_TITLE"
  keep_screen uninstall-not-removed
  spy_shows "The program file $INSTDIR_W\\morvane-sticker.exe is in use by another program" ||
    fail "the finish page does not say which file is in use"
  ! spy_shows "$UNINSTALL_FINISH_TEXT" || fail "the finish page says the program was removed"
  press_keys Return
  wait_until "$STEP_TIMEOUT" x_untitled "$UNINSTALL_TITLE*" || fail "the uninstaller stays open"
  [[ "$(install_state)" == "$before" ]] || fail "the failed uninstall changed the install"
  release_program
}

# With the program running (started from the Startup shortcut), the uninstaller asks for it to
# be ended and changes nothing until then; Retry goes on; ticking "Also remove my settings"
# (Alt+R) removes the settings and the folder with the rest.
scenario_uninstall_interactive_waits_for_program() {
  start_from_shortcut "$STARTUP_LNK"
  local program=$PID
  wait_sticker "started from the Startup shortcut"
  local before
  before=$(install_state)
  start_windows "$SCENARIO_DIR" "$INSTDIR/Uninstall.exe"
  wait_until "$START_TIMEOUT" spy_shows "$RUNNING_MESSAGE" || fail "no word that the program runs"
  keep_screen uninstall-program-running
  [[ "$(install_state)" == "$before" ]] || fail "the uninstaller changed the install while it asked"
  PID=$program
  end_with_exit_button
  activate_titled "$UNINSTALL_TITLE*"
  press_keys Return
  wait_page "$REMOVE_SETTINGS_BOX"
  [[ "$CHECK" == 0 ]] || fail "'Also remove my settings' is ticked by default"
  spy_shows "$INSTDIR_W" || fail "the uninstaller does not show the folder"
  keep_screen uninstall-confirm
  press_keys alt+r
  wait_until "$STEP_TIMEOUT" spy_checked "$REMOVE_SETTINGS_BOX" 1 || fail "Alt+R did not tick the box"
  press_keys Return
  wait_page "Completing $UNINSTALL_TITLE"
  wait_page "$UNINSTALL_FINISH_TEXT"
  keep_screen uninstall-finish
  press_keys Return
  wait_until "$STEP_TIMEOUT" x_untitled "$UNINSTALL_TITLE*" || fail "the uninstaller stays open"
  wait_until "$STEP_TIMEOUT" install_folder_gone ||
    fail "the folder is left, holding: $(listing "$INSTDIR")"
  reg_key_gone "$UNINSTALL_KEY" || fail "the Uninstall key is left"
  [[ ! -e "$MENU_LNK" && ! -e "$STARTUP_LNK" ]] || fail "a shortcut is left"
  wait_until "$STEP_TIMEOUT" no_temp_executables ||
    fail "after the uninstall the temporary folder holds: $(temp_executables)"
}
