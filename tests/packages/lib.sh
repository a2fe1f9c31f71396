# shellcheck shell=bash disable=SC2034  # its variables are read by the files that source it
# Helpers of the package tests: running Windows programs under Wine, reading Win32 windows
# (winspy.exe) and X windows, the sticker, shortcuts and the registry. Sourced by
# run-package-tests.sh after tests/lib/session.sh (waiting, geometry, titles, activation, input),
# tests/lib/scenario.sh (the steps log, failing) and tests/lib/sticker.sh (the sticker's shape,
# the settings file); the runner sets DISPLAY, the WINE* variables, OUT, HERE, SPY and, per
# scenario, SCENARIO and SCENARIO_DIR.

START_TIMEOUT=30 # a program's first window (Wine may still be bringing its services up)
STEP_TIMEOUT=15  # a window or page after an input event, an installer's run

# ---------------------------------------------------------------------------------------------
# Windows programs under Wine

# run_windows PROGRAM ARG...: runs a Windows program to its end (bounded), its output in the
# scenario's log; returns its exit code.
run_windows() {
  step "run $*"
  local rc=0
  timeout 60 wine "$@" >>"$SCENARIO_DIR/wine.log" 2>&1 || rc=$?
  step "exit code $rc"
  return "$rc"
}

# start_windows DIR PROGRAM ARG...: starts a Windows program in the background with DIR as its
# working folder; its pid goes to $SCENARIO_DIR/pids (the runner ends what is left) and PID.
start_windows() {
  local dir=$1
  shift
  step "start $* in $dir"
  (cd "$dir" && exec wine "$@") >>"$SCENARIO_DIR/wine.log" 2>&1 &
  PID=$!
  echo "$PID" >>"$SCENARIO_DIR/pids"
}

# Windows paths and the host's.
# A drive-letter path maps through the prefix's dosdevices links without asking Wine, which can
# fail to answer while its server is busy; anything else goes to winepath.
unix_path() {
  if [[ "$1" =~ ^([A-Za-z]):\\(.*)$ ]]; then
    local drive=${BASH_REMATCH[1],,} rest=${BASH_REMATCH[2]} path
    path="$WINEPREFIX/dosdevices/$drive:/${rest//\\//}"
    if [[ -e "$path" ]]; then
      printf '%s\n' "$path"
      return
    fi
  fi
  winepath -u "$1" 2>/dev/null
}
windows_path() { winepath -w "$1" 2>/dev/null; }

# ---------------------------------------------------------------------------------------------
# Win32 windows, as winspy.exe lists them (HWND, PARENT, CLASS, VISIBLE, CHECK, TEXT)

spy() { wine "$SPY" windows 2>/dev/null >"$SCENARIO_DIR/windows.txt"; }

# spy_control TEXT: sets CHECK to the state of the first visible control whose text begins with
# TEXT (- when it is no check box); fails when there is none.
spy_control() {
  spy || return 1
  local line
  # The text goes through the environment: awk -v would read its backslashes as escapes.
  line=$(TEXT=$1 awk -F'\t' '$4 == 1 && index($6, ENVIRON["TEXT"]) == 1 { print; exit }' \
    "$SCENARIO_DIR/windows.txt")
  [[ -n "$line" ]] || return 1
  CHECK=$(cut -f5 <<<"$line")
}

# True when a visible control's text begins with TEXT.
spy_shows() { spy_control "$1"; }

# spy_checked TEXT STATE: the visible check box TEXT is in STATE (0 or 1).
spy_checked() { spy_control "$1" && [[ "$CHECK" == "$2" ]]; }

# True when no window of the program's class exists (it ended or has not started).
no_program_class() {
  spy || return 1
  ! awk -F'\t' '$3 == "MorvaneSticker.Window" { found = 1 } END { exit !found }' \
    "$SCENARIO_DIR/windows.txt"
}

# ---------------------------------------------------------------------------------------------
# X windows and input

# x_titled PATTERN: sets FOUND to the mapped X window whose title matches the glob PATTERN.
x_titled() {
  local id
  for id in $(xdotool search --onlyvisible --name . 2>/dev/null); do
    # shellcheck disable=SC2053  # a pattern
    if [[ "$(window_title "$id")" == $1 ]]; then
      FOUND=$id
      return 0
    fi
  done
  return 1
}
x_untitled() { ! x_titled "$1"; }

# activate_titled TITLE: waits for the window and makes it the active one.
activate_titled() {
  wait_until "$STEP_TIMEOUT" x_titled "$1" || fail "no window titled '$1' within $STEP_TIMEOUT s"
  activate "$FOUND" || fail "the window titled '$1' did not become the active window"
}

# keep_screen NAME: the whole screen as OUT/screenshots/NAME.png.
keep_screen() { screenshot "$OUT/screenshots/$1.png"; }

# ---------------------------------------------------------------------------------------------
# The sticker (the Windows program): its X windows are named after the executable

program_windows() { xdotool search --onlyvisible --class '^morvane-sticker\.exe$' 2>/dev/null; }

OPTIONS_TITLE=" Program Option"

wait_sticker() {
  wait_until "$START_TIMEOUT" find_sticker || fail "no sticker within $START_TIMEOUT s ($1)"
}

# apply_options: the options dialog (opened by a first start or the options button) applies
# with Enter.
apply_options() {
  activate_titled "$OPTIONS_TITLE"
  press_keys Return
  wait_until "$STEP_TIMEOUT" x_untitled "$OPTIONS_TITLE" || fail "the options dialog stays open"
}

no_program_windows() { [[ -z "$(program_windows)" ]]; }

# click_sticker X: a click on the sticker at X of its 272 pixels at 96 DPI, on its buttons' row.
click_sticker() {
  find_sticker || fail "no sticker to click"
  click_at $((WX + WW * $1 / STICKER_W)) $((WY + WH * BUTTON_Y / STICKER_H))
}

# end_with_exit_button: the sticker's exit button ends the program: the process started as PID,
# or, with no PID (another program started it), all of the program's windows.
end_with_exit_button() {
  click_sticker "$EXIT_X"
  if [[ -n "${PID:-}" ]]; then
    wait_until "$STEP_TIMEOUT" process_ended "$PID" || fail "the program runs on after its exit button"
  else
    wait_until "$STEP_TIMEOUT" no_program_windows || fail "the program's windows stay after its exit button"
  fi
}

# ---------------------------------------------------------------------------------------------
# The settings file (tests/lib/sticker.sh writes and reads its bytes)

# expect_first_start_settings FILE SINCE: FILE holds today's settings as a first start applies
# them (today, topmost, English); SINCE is the date before the start, for a run over midnight.
expect_first_start_settings() {
  [[ -f "$1" ]] || fail "no settings file $1"
  local have
  have=$(file_hex "$1")
  [[ "$have" == "$(settings_hex "$2" -1 0)" || "$have" == "$(settings_hex "$(date +%F)" -1 0)" ]] ||
    fail "$1 holds $have, expected $(settings_hex "$(date +%F)" -1 0) (today, topmost, English)"
}

# ---------------------------------------------------------------------------------------------
# Shortcuts and the registry

# lnk_field FILE KEY: a field of a shortcut (target, workdir, arguments, icon, description).
lnk_field() { python3 "$HERE/lnk.py" "$1" | sed -n "s/^$2=//p"; }

# reg_value KEY NAME: a registry value's data as `reg query` prints it (DWORDs as 0x...).
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 *REG_[A-Z_]* *//p"
}
reg_key_exists() { wine reg query "$1" >/dev/null 2>&1; }
reg_key_gone() { ! reg_key_exists "$1"; }

# ---------------------------------------------------------------------------------------------
# The release notes

# changelog_section VERSION: the items of CHANGELOG.md's section of VERSION (without a suffix
# such as +dirty), as written.
changelog_section() {
  awk -v heading="## ${1%%+*} (" '
    index($0, heading) == 1 { inside = 1; next }
    /^## / { inside = 0 }
    inside && /^(- |  )/ { print }' "$SOURCE_DIR/CHANGELOG.md"
}

# icon_sizes FILE: the sizes in an icon file, one "WIDTHxHEIGHT png" or "WIDTHxHEIGHT bmp" a line,
# by the directory and the first bytes of each image.
icon_sizes() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
count = struct.unpack_from("<HHH", data)[2]
for i in range(count):
    width, height, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    kind = "png" if data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n" else "bmp"
    print(f"{width or 256}x{height or 256} {kind}")
PY
}

# png_size FILE: a PNG's WIDTHxHEIGHT, from its header.
png_size() {
  python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
    sys.exit(1)
print("%dx%d" % struct.unpack(">II", data[16:24]))
PY
}

# changelog_date VERSION: the date of CHANGELOG.md's section of VERSION (without a suffix).
changelog_date() {
  sed -n "s/^## ${1%%+*} (\([0-9-]*\))$/\1/p" "$SOURCE_DIR/CHANGELOG.md" | head -1
}
